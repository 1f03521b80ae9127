/*
 * Owns child nodes and finds them by name. Both creation paths end in adoptNode, which takes
 * ownership; destroyNode deletes a child, so pointers to it die there.
 */
#include <OP/OP_Network.h>
#include <OP/OP_Operator.h>

#include <algorithm>

OP_Network::OP_Network(OP_Network *parent, const char *name, OP_Operator *op)
    : OP_Node(parent, name, op)
{
}

OP_Network::~OP_Network() = default;

OP_OpTypeId OP_Network::getOpTypeID() const { return OP_NETWORK_OPTYPE_ID; }

OP_Node *OP_Network::adoptNode(OP_Node *node)
{
    if (!node)
        return nullptr;
    // Ownership is taken before the checks, so a refused node is deleted on return and the
    // caller's pointer is no longer valid.
    std::unique_ptr<OP_Node> owned(node);
    const std::string &name = node->getName();
    // Path lookup splits at '/', skips empty and "." parts, climbs on ".." and takes the first
    // child with a name, so a child breaking these rules could not be reached by path.
    if (node->getParent() != this || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string::npos || findChild(name.c_str()))
        return nullptr;
    myChildren.push_back(std::move(owned));
    return node;
}

OP_Node *OP_Network::createNode(OP_Operator *op, const char *name)
{
    if (!op || !op->getConstructor())
        return nullptr;
    // The constructor must make this network the parent, or adoptNode refuses the node.
    return adoptNode(op->getConstructor()(this, name, op));
}

bool OP_Network::destroyNode(OP_Node *node)
{
    const auto it = std::find_if(myChildren.begin(), myChildren.end(),
                                 [node](const auto &child) { return child.get() == node; });
    if (it == myChildren.end())
        return false;
    myChildren.erase(it);
    return true;
}

OP_Node *OP_Network::findChild(const char *name) const
{
    if (!name)
        return nullptr;
    for (const auto &child : myChildren) {
        if (child->getName() == name)
            return child.get();
    }
    return nullptr;
}
