#pragma once

#include <string>

// The file that writing output replaces: the end of its chain of symbolic
// links, followed by their text as the driver's writer follows them (a
// relative link from the folder of the link), so that the renderer's checks
// and its staged file look at the very path the new file goes to. A chain
// longer than 40 links ends where it was given up on.
std::string ZR_outputTarget(const std::string &output);
