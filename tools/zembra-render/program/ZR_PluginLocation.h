#pragma once

#include <string>

// The plug-in that zembra-render loads when it is not told which, found from
// the program's own file: the installed module, where `cmake --install`
// puts it relative to the installed program, when it is there; otherwise
// the module built with the program, at its place relative to the program
// in the build tree (wherever the tree has moved). When neither is there,
// the installed module's path, so that the message names what is missing.
std::string ZR_defaultPluginPath();
