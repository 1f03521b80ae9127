#pragma once

class OP_Network;
class OP_Node;
class OP_Operator;
class OP_TemplatePair;
class OP_VariablePair;

// The host's standard driver parameters, chained with the node type's own.
// Built at the first call; the same pair on every call, never released.
OP_TemplatePair *getOperatorTemplatePair();

// The host's standard driver variables alone. Built at the first call; the
// same pair on every call, never released.
OP_VariablePair *getOperatorVariablePair();

// The operator's constructor callback: a new ROP_Zembra, which belongs to the
// host from then on.
OP_Node *constructNode(OP_Network *parent, const char *name, OP_Operator *op);
