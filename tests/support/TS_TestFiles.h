#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A path for a test's file in the system's temporary folder, unique to this
// process and `name`. The file is not created.
std::string temporaryPath(const std::string &name);

// The whole file; false when it cannot be read.
bool readFileBytes(const std::string &path, std::vector<uint8_t> &bytes);

// Has gifsicle read and decode every frame of `path` into nothing: returns its
// exit status (0 when it accepted the file; -1 when it could not be run) and
// puts what it printed in `output`.
int runGifsicle(const std::string &path, std::string &output);
