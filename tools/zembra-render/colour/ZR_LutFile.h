#pragma once

#include <cstdint>
#include <string>

// The largest file an OpenColorIO file transform may load: the library
// takes 3D LUTs of at most 129 x 129 x 129 entries, 2.1 million lines of
// three values, under 200 MB even as text at full precision; its 1D LUTs
// (at most a million entries) and colour corrections are smaller. A larger
// file is no LUT the library can use, and it would read it whole first.
constexpr uint64_t ZR_maxLutBytes = uint64_t(256) << 20;

// True when the library may read the file at path, or when it cannot be
// looked at (the library then says why it cannot read it). Otherwise false,
// with why, for a message that names the file first: "which is not a
// regular file" (a device such as /dev/zero, a FIFO, a folder, or a
// symbolic link to one) or "which is N bytes, more than the 268435456 a LUT
// may take".
bool ZR_checkLutFile(const std::string &path, std::string &message);
