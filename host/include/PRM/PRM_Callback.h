#pragma once

#include <SYS/SYS_Types.h>

class PRM_Template;

// A parameter callback: the node owning the parameter (an OP_Node, passed
// untyped), the index of the value, the host time and the parameter's
// template. The host ignores the result.
using PRM_CallbackFunc = int (*)(void *node, int index, fpreal time, const PRM_Template *tmpl);

class SYS_API PRM_Callback {
public:
    PRM_Callback() = default;
    PRM_Callback(PRM_CallbackFunc func) : myFunc(func) {}

    PRM_CallbackFunc getFunc() const { return myFunc; }
    explicit operator bool() const { return myFunc != nullptr; }

    // Runs the function; without one, does nothing and gives 0.
    int call(void *node, int index, fpreal time, const PRM_Template *tmpl) const;

private:
    PRM_CallbackFunc myFunc = nullptr;
};
