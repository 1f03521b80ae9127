#pragma once

#include <OP/OP_OpTypeId.h>
#include <OP/OP_Parameters.h>
#include <SYS/SYS_Types.h>

#include <string>

class COP2_Node;
class OP_Network;
class OP_Operator;

// A node of the tree under "/". A node knows its parent network but belongs to
// it only once the network has adopted it (OP_Network::adoptNode or
// createNode); from then on the network destroys it.
class SYS_API OP_Node : public OP_Parameters {
public:
    // A node made from an operator gets every parameter of the operator's
    // chained template lists, each holding its default.
    OP_Node(OP_Network *parent, const char *name, OP_Operator *op);
    ~OP_Node() override;

    OP_Node(const OP_Node &) = delete;
    OP_Node &operator=(const OP_Node &) = delete;

    virtual OP_OpTypeId getOpTypeID() const;
    virtual COP2_Node *castToCOP2Node();

    virtual bool updateParmsFlags();

    const std::string &getName() const { return myName; }
    OP_Network *getParent() const { return myParent; }
    OP_Operator *getOperator() const { return myOperator; }
    void getFullPath(UT_String &path) const override;
    std::string getFullPath() const;

    // The node at the path, or null. An absolute path starts at the root of
    // this node's tree; any other path starts at this node. "." is the node
    // itself, ".." its parent; empty components are skipped.
    OP_Node *findNode(const char *path) const;
    // The compositing node at the path, or null when there is none there or
    // the host cannot reach it. The flag is accepted and not used.
    COP2_Node *getCOP2Node(const char *path, int addExtraInput) const;

    // Sets a parameter the way a user does on the parameter page: the value
    // is stored at index 0, then the parameter's callback, if its template
    // has one, runs with this node, index 0, the time and the template. The
    // callback's result is returned, 0 without one.
    int userSetString(const char *token, const char *value, fpreal time);
    int userSetInt(const char *token, exint value, fpreal time);

private:
    int runCallback(const char *token, fpreal time);

    OP_Network *myParent;
    std::string myName;
    OP_Operator *myOperator;
};
