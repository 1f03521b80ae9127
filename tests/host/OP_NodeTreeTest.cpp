/*
 * Checks the node tree of a HOST_Scene: full paths, path lookup, casts to compositing nodes, and
 * adding and destroying children. One fixture builds a small tree of networks, drivers and
 * compositing nodes, and the tests look nodes up in it by path or use the pointers it keeps.
 * Lookup is tested by turning the node found back into its full path. Adoption and destruction are
 * tested by what the parent network reports and still finds afterwards.
 */
#include <COP2/COP2_Node.h>
#include <HOST/HOST_Scene.h>
#include <OP/OP_Network.h>
#include <ROP/ROP_Node.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// /out/driver, /out/driver2, /img/comp/blur, /img/plain.
class NodeTree : public ::testing::Test {
protected:
    // Parents come first, since each node is made through its parent's createChild. Arguments
    // after the name go on to the node's constructor; the drivers get a null operator, so they
    // have no registered type behind them.
    NodeTree()
    {
        OP_Network *root = scene.getRoot();
        out = root->createChild<OP_Network>("out");
        img = root->createChild<OP_Network>("img");
        comp = img->createChild<OP_Network>("comp");
        driver = out->createChild<ROP_Node>("driver", nullptr);
        driver2 = out->createChild<ROP_Node>("driver2", nullptr);
        blur = comp->createChild<COP2_Node>("blur");
        plain = img->createChild<COP2_Node>("plain");
    }

    OP_Node *byPath(const char *path) { return scene.getRoot()->findNode(path); }

    HOST_Scene scene;
    // These point into the scene's tree and are not deleted here. A pointer stops being usable
    // once its node is destroyed.
    OP_Network *out;
    OP_Network *img;
    OP_Network *comp;
    ROP_Node *driver;
    ROP_Node *driver2;
    COP2_Node *blur;
    COP2_Node *plain;
};

TEST_F(NodeTree, FullPathsNameEveryAncestor)
{
    EXPECT_EQ(scene.getRoot()->getFullPath(), "/");
    EXPECT_EQ(out->getFullPath(), "/out");
    EXPECT_EQ(blur->getFullPath(), "/img/comp/blur");
    UT_String path;
    blur->getFullPath(path);
    ASSERT_NE(path.c_str(), nullptr);
    EXPECT_STREQ(path.c_str(), "/img/comp/blur");
}

struct FindCase {
    const char *name;
    const char *from;
    const char *path;
    const char *want;  // null: nothing found
};

void PrintTo(const FindCase &c, std::ostream *os) { *os << c.name; }

class FindNode : public NodeTree, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindNode, TakesRelativePathsFromTheNodeItIsCalledOn)
{
    const FindCase &c = GetParam();
    // The starting node is itself found by an absolute path, so a broken absolute lookup stops the
    // case here instead of blaming the relative one.
    OP_Node *from = byPath(c.from);
    ASSERT_NE(from, nullptr) << c.from;
    // From /out/driver, "../../img/comp/blur" climbs to /out, then to the root, then goes down by
    // name. Empty and "." components are skipped, so "/img//comp/./blur/" still reaches blur, but
    // a wholly empty path finds nothing. Climbing above the root gives null; it does not stay at
    // the root.
    OP_Node *found = from->findNode(c.path);
    // Comparing texts makes a failure readable, and "(none)" can't be mistaken for a full path, as
    // those start with a slash.
    const std::string have = found ? found->getFullPath() : "(none)";
    EXPECT_EQ(have, c.want ? c.want : "(none)") << "findNode(\"" << c.path << "\") on " << c.from;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FindNode,
    ::testing::Values(FindCase{"Absolute", "/out/driver", "/img/comp/blur", "/img/comp/blur"},
                      FindCase{"Root", "/out/driver", "/", "/"},
                      FindCase{"Parent", "/out/driver", "..", "/out"},
                      FindCase{"Sibling", "/out/driver", "../driver2", "/out/driver2"},
                      FindCase{"UpAndDown", "/out/driver", "../../img/comp/blur", "/img/comp/blur"},
                      FindCase{"ChildAndGrandchild", "/img", "comp/blur", "/img/comp/blur"},
                      FindCase{"Self", "/img", ".", "/img"},
                      FindCase{"EmptyComponents", "/out", "/img//comp/./blur/", "/img/comp/blur"},
                      FindCase{"AboveRoot", "/out/driver", "../../..", nullptr},
                      FindCase{"Missing", "/out/driver", "/img/comp/sharpen", nullptr},
                      FindCase{"ThroughALeaf", "/out", "driver/x", nullptr},
                      FindCase{"Empty", "/out/driver", "", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NodeTree, NullPathFindsNothing) { EXPECT_EQ(driver->findNode(nullptr), nullptr); }

TEST_F(NodeTree, GetCop2NodeGivesOnlyReachableCompositingNodes)
{
    EXPECT_EQ(driver->getCOP2Node("/img/comp/blur", 1), blur);
    EXPECT_EQ(driver->getCOP2Node("/out/driver2", 1), nullptr);
    // A network that contains compositing nodes is not one itself, so it is refused like the
    // driver above.
    EXPECT_EQ(driver->getCOP2Node("/img/comp", 1), nullptr);
    // Reachability affects getCOP2Node but not findNode, which goes on finding the node.
    blur->setReachable(false);
    EXPECT_EQ(driver->getCOP2Node("/img/comp/blur", 1), nullptr);
    EXPECT_EQ(driver->findNode("/img/comp/blur"), blur) << "an unreachable node stays in the tree";
}

TEST_F(NodeTree, TypeIdsAndCasts)
{
    EXPECT_EQ(blur->getOpTypeID(), 8);
    EXPECT_EQ(blur->castToCOP2Node(), blur);
    EXPECT_NE(driver->getOpTypeID(), 8);
    // The cast reports a wrong type as null, so a caller can test the result without checking the
    // type id first.
    EXPECT_EQ(driver->castToCOP2Node(), nullptr);
    EXPECT_EQ(comp->castToCOP2Node(), nullptr);
}

struct AdoptCase {
    const char *name;
    const char *nodeName;
};

void PrintTo(const AdoptCase &c, std::ostream *os) { *os << c.name; }

class RefusedAdoption : public NodeTree, public ::testing::WithParamInterface<AdoptCase> {};

// The names cover one already used by the fixture's driver, an empty one, and two that path lookup
// would read as something else: "a/b" as two steps and ".." as the parent.
TEST_P(RefusedAdoption, DestroysTheNode)
{
    const int before = out->getNchildren();
    // No pointer to the new node is kept here, so adoptNode has to dispose of a node it refuses.
    EXPECT_EQ(out->adoptNode(new ROP_Node(out, GetParam().nodeName, nullptr)), nullptr);
    EXPECT_EQ(out->getNchildren(), before);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedAdoption,
                         ::testing::Values(AdoptCase{"Taken", "driver"}, AdoptCase{"Empty", ""},
                                           AdoptCase{"Slash", "a/b"}, AdoptCase{"DotDot", ".."}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NodeTree, AdoptionRefusesANodeOfAnotherParent)
{
    // The node was constructed with img as its parent but is offered to out. Naming a parent in
    // the constructor doesn't link the node into it, which is why img doesn't find it either.
    EXPECT_EQ(out->adoptNode(new ROP_Node(img, "stray", nullptr)), nullptr);
    EXPECT_EQ(out->findChild("stray"), nullptr);
    EXPECT_EQ(img->findChild("stray"), nullptr);
}

TEST_F(NodeTree, DestroyNodeRemovesOnlyChildren)
{
    // blur belongs to comp, not to out, so the call must fail and leave it alone.
    EXPECT_FALSE(out->destroyNode(blur));
    EXPECT_TRUE(out->destroyNode(driver2));
    // Looked up by path because the driver2 member must not be used once its node is destroyed.
    EXPECT_EQ(byPath("/out/driver2"), nullptr);
}

TEST(HostScene, OnlyOneAtATime)
{
    HOST_Scene scene;
    // The first scene is still alive at this point. A test built on a fixture that holds a scene
    // therefore can't create another one.
    EXPECT_THROW(HOST_Scene second, std::logic_error);
}

}  // namespace
