/*
 * Builds the template and variable pairs once, on first request, keeps them in file-level
 * pointers, and constructs the nodes.
 */
#include "ROP_ZembraOperator.h"

#include "ROP_ZembraTemplates.h"

#include <OP/OP_TemplatePair.h>
#include <ROP/ROP_Node.h>
#include <ROP_Zembra.h>

namespace {

OP_TemplatePair *templatePair = nullptr;
OP_VariablePair *variablePair = nullptr;

}  // namespace

OP_TemplatePair *getOperatorTemplatePair()
{
    if (!templatePair) {
        // The node's own templates form an inner pair, which the outer pair chains to the base
        // driver's.
        OP_TemplatePair *own = new OP_TemplatePair(getNodeTemplates(), nullptr);
        templatePair = new OP_TemplatePair(ROP_Node::getROPbaseTemplate(), own);
    }
    return templatePair;
}

OP_VariablePair *getOperatorVariablePair()
{
    if (!variablePair)
        variablePair = new OP_VariablePair(ROP_Node::myVariableList, nullptr);
    return variablePair;
}

OP_Node *constructNode(OP_Network *parent, const char *name, OP_Operator *op)
{
    return new ROP_Zembra(parent, name, op);
}
