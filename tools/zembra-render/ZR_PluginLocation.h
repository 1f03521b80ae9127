#ifndef ZR_PLUGINLOCATION_H
#define ZR_PLUGINLOCATION_H

#include <string>

// The plug-in that zembra-render loads when it is not told which: the module
// built with it while the program runs from its build folder, and the
// installed module once it runs from where `cmake --install` put it, so that
// neither picks up a stale copy of the other.
std::string ZR_defaultPluginPath();

#endif
