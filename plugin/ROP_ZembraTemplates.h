#pragma once

#include <SYS/SYS_Types.h>

class PRM_Template;

// The line the attribution parameter always holds.
extern const char *const ROP_ZEMBRA_ATTRIBUTION;

// The node type's own parameters, after the host's standard driver ones:
// thirteen templates ending in the list terminator. Built at the first call and
// never released; every call returns the same list.
PRM_Template *getNodeTemplates();

// Callback of the attribution parameter: writes the attribution back over
// whatever was entered. Does nothing without a node. Always 0.
int restoreAttribution(void *node, int index, fpreal time, const PRM_Template *tmpl);
