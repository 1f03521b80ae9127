/*
 * Gives nodes their place in the tree and their parameter callbacks. Paths are built by climbing
 * to the root and resolved by walking down through networks, while the userSet methods store a
 * value and then run the parameter's callback, as an edit by the user would.
 */
#include <COP2/COP2_Node.h>
#include <OP/OP_Network.h>
#include <OP/OP_Node.h>
#include <OP/OP_Operator.h>
#include <PRM/PRM_Template.h>

#include <string>

OP_Node::OP_Node(OP_Network *parent, const char *name, OP_Operator *op)
    : myParent(parent), myName(name ? name : ""), myOperator(op)
{
    if (op)
        createParms(op->getTemplatePair());
}

OP_Node::~OP_Node() = default;

OP_OpTypeId OP_Node::getOpTypeID() const { return OP_NETWORK_OPTYPE_ID; }

COP2_Node *OP_Node::castToCOP2Node() { return nullptr; }

bool OP_Node::updateParmsFlags() { return false; }

void OP_Node::getFullPath(UT_String &path) const { path = UT_String(getFullPath()); }

std::string OP_Node::getFullPath() const
{
    // The root is "/" whatever its name. As that already ends in a slash, none is added below it:
    // "/" and "out" give "/out", and a child "a" of that gives "/out/a".
    if (!myParent)
        return "/";
    std::string path = myParent->getFullPath();
    if (path.back() != '/')
        path += '/';
    return path + myName;
}

OP_Node *OP_Node::findNode(const char *path) const
{
    if (!path || !*path)
        return nullptr;
    const OP_Node *node = this;
    const std::string text(path);
    std::size_t pos = 0;
    if (text[0] == '/') {
        while (node->myParent)
            node = node->myParent;
    }
    // For "/obj/a" the parts are "", "obj" and "a"; the empty one is skipped, and pos ends at 7,
    // past the size of 6. Doubled and trailing slashes are skipped the same way.
    while (node && pos <= text.size()) {
        std::size_t end = text.find('/', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Climbing above the root gives null and ends the loop, so "/.." finds nothing.
            node = node->myParent;
            continue;
        }
        const auto *network = dynamic_cast<const OP_Network *>(node);
        node = network ? network->findChild(part.c_str()) : nullptr;
    }
    return const_cast<OP_Node *>(node);
}

COP2_Node *OP_Node::getCOP2Node(const char *path, int) const
{
    OP_Node *node = findNode(path);
    COP2_Node *cop = node ? node->castToCOP2Node() : nullptr;
    // A node of another kind and a compositing node that is not reachable both give null, just
    // like a path that leads nowhere.
    return cop && cop->isReachable() ? cop : nullptr;
}

int OP_Node::runCallback(const char *token, fpreal time)
{
    const PRM_Template *tmpl = getParmTemplate(token);
    if (!tmpl)
        return 0;
    // The node travels as an untyped OP_Node pointer, so a callback must cast it back to OP_Node
    // before going to a derived class.
    return tmpl->getCallback().call(this, 0, time, tmpl);
}

int OP_Node::userSetString(const char *token, const char *value, fpreal time)
{
    // The value is stored first so that the callback reads the new one.
    setString(UT_String(value), CH_STRING_LITERAL, token, 0, time);
    return runCallback(token, time);
}

int OP_Node::userSetInt(const char *token, exint value, fpreal time)
{
    setInt(token, 0, time, value);
    return runCallback(token, time);
}
