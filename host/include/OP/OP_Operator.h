#pragma once

#include <SYS/SYS_Visibility.h>

#include <string>

class OP_Network;
class OP_Node;
class OP_Operator;
class OP_TemplatePair;
class OP_VariablePair;

// Makes a node of the operator's type in the parent network.
using OP_Constructor = OP_Node *(*)(OP_Network *parent, const char *name, OP_Operator *op);

// One node type: its names, how to make its nodes, its parameters, local
// variables, inputs and outputs. The texts are copied; the pairs and the
// input labels are borrowed.
class SYS_API OP_Operator {
public:
    OP_Operator(const char *name, const char *label, OP_Constructor construct,
                OP_TemplatePair *templatePair, unsigned minInputs, unsigned maxInputs,
                OP_VariablePair *variablePair, unsigned flags, const char **inputLabels,
                int maxOutputs, const char *tabSubmenuPath);
    virtual ~OP_Operator();

    OP_Operator(const OP_Operator &) = delete;
    OP_Operator &operator=(const OP_Operator &) = delete;

    const std::string &getName() const { return myName; }
    const std::string &getLabel() const { return myLabel; }
    OP_Constructor getConstructor() const { return myConstructor; }
    OP_TemplatePair *getTemplatePair() const { return myTemplatePair; }
    unsigned getMinInputs() const { return myMinInputs; }
    unsigned getMaxInputs() const { return myMaxInputs; }
    OP_VariablePair *getVariablePair() const { return myVariablePair; }
    unsigned getFlags() const { return myFlags; }
    const char **getInputLabels() const { return myInputLabels; }
    int getMaxOutputs() const { return myMaxOutputs; }
    // Null when none was given.
    const char *getTabSubmenuPath() const;

private:
    std::string myName;
    std::string myLabel;
    OP_Constructor myConstructor;
    OP_TemplatePair *myTemplatePair;
    unsigned myMinInputs;
    unsigned myMaxInputs;
    OP_VariablePair *myVariablePair;
    unsigned myFlags;
    const char **myInputLabels;
    int myMaxOutputs;
    bool myHasTabSubmenuPath;
    std::string myTabSubmenuPath;
};
