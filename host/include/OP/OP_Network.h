#pragma once

#include <OP/OP_Node.h>

#include <memory>
#include <utility>
#include <vector>

// A node that holds other nodes and owns them.
class SYS_API OP_Network : public OP_Node {
public:
    OP_Network(OP_Network *parent, const char *name, OP_Operator *op = nullptr);
    ~OP_Network() override;

    OP_OpTypeId getOpTypeID() const override;

    // Takes ownership of a node made with this network as its parent. Refused
    // (null, and the node is destroyed) when the node has another parent or
    // its name is empty, contains '/', or is taken.
    OP_Node *adoptNode(OP_Node *node);

    // Makes a node through the operator's constructor callback and adopts it;
    // null when the callback gives none or adoption is refused.
    OP_Node *createNode(OP_Operator *op, const char *name);

    // Makes a T from (this network, name, extra arguments...) and adopts it.
    template <typename T, typename... Args>
    T *createChild(const char *name, Args &&...args)
    {
        return static_cast<T *>(adoptNode(new T(this, name, std::forward<Args>(args)...)));
    }

    // Destroys a child; false when the node is no child of this network.
    bool destroyNode(OP_Node *node);

    OP_Node *findChild(const char *name) const;
    int getNchildren() const { return static_cast<int>(myChildren.size()); }
    OP_Node *getChild(int i) const { return myChildren[i].get(); }

private:
    std::vector<std::unique_ptr<OP_Node>> myChildren;
};
