#pragma once

#include <SYS/SYS_Visibility.h>

struct CH_LocalVariable;
class PRM_Template;

// A template list and the pair that continues the chain, or none. Lists of
// earlier pairs come first in a node's parameters.
class SYS_API OP_TemplatePair {
public:
    OP_TemplatePair(PRM_Template *templates, OP_TemplatePair *next = nullptr);

    PRM_Template *getTemplates() const { return myTemplates; }
    OP_TemplatePair *getNext() const { return myNext; }

private:
    PRM_Template *myTemplates;
    OP_TemplatePair *myNext;
};

// A list of local variables and the pair that continues the chain, or none.
class SYS_API OP_VariablePair {
public:
    OP_VariablePair(CH_LocalVariable *variables, OP_VariablePair *next = nullptr);

    CH_LocalVariable *getVariables() const { return myVariables; }
    OP_VariablePair *getNext() const { return myNext; }

private:
    CH_LocalVariable *myVariables;
    OP_VariablePair *myNext;
};
