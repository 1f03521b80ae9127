/*
 * Loads small plug-in libraries through HOST_PluginLoader and checks both outcomes. An accepted
 * library is listed with its version details, registers its operator in the scene's driver table,
 * and makes nodes that render. A refused one gives null and a message, and the tables stay empty.
 * The library paths are macros such as GOOD_PLUGIN, which the build has to define. Fixtures are
 * built afresh for each test, so the counts start from nothing.
 */
#include <HOST/HOST_PluginLoader.h>
#include <HOST/HOST_RenderDriver.h>
#include <HOST/HOST_Scene.h>
#include <OP/OP_Operator.h>
#include <ROP/ROP_Node.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class Loader : public ::testing::Test {
protected:
    Loader() : loader(scene.getDriverTable()) {}

    // Must stay above loader: members are built in declaration order, and the loader's constructor
    // is given this scene's driver table.
    HOST_Scene scene;
    HOST_PluginLoader loader;
    std::string message;
};

TEST_F(Loader, AcceptsAGoodLibraryAndLetsItRegister)
{
    const HOST_Plugin *plugin = loader.load(GOOD_PLUGIN, &message);
    ASSERT_NE(plugin, nullptr) << message;
    EXPECT_EQ(plugin->kitVersion, "15.5");
    EXPECT_EQ(plugin->buildTag, "test plugin tag");
    EXPECT_EQ(plugin->compiler, 1900);
    EXPECT_EQ(loader.getPlugins().size(), 1u);

    OP_Operator *op = scene.getDriverTable()->getOperator("test_driver");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getLabel(), "Test Driver");
}

// The library is built with hidden visibility; a node it makes must still be
// a ROP_Node to the host, sharing the kit's vtables and type information.
TEST_F(Loader, NodesOfALoadedTypeAreDriversTheHostCanRender)
{
    ASSERT_NE(loader.load(GOOD_PLUGIN, &message), nullptr) << message;
    OP_Network *out = scene.getRoot()->createChild<OP_Network>("out");
    OP_Node *node = out->createNode(scene.getDriverTable()->getOperator("test_driver"), "t1");
    ASSERT_NE(node, nullptr);
    auto *driver = dynamic_cast<ROP_Node *>(node);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(node->evalInt("f", 1, 0), 240) << "the host's driver parameters";
    // Frames 1 to 4 make four onRenderFrame calls, each adding one to frames_seen from its default
    // 0, hence the 4 below.
    EXPECT_TRUE(HOST_RenderDriver(scene).render(*driver, 1, 4).completed());
    EXPECT_EQ(node->evalInt("frames_seen", 0, 0), 4);
}

struct RefusalCase {
    const char *name;
    const char *path;
    std::vector<std::string> mentions;
};

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the same namespace as
// the type; failures then print the case name.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// Loader already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LoaderRefusal : public Loader, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoaderRefusal, NamesWhatIsWrong)
{
    const RefusalCase &c = GetParam();
    EXPECT_EQ(loader.load(c.path, &message), nullptr);
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
    // With a start position of 0, rfind can match only at index 0, which makes this a starts-with
    // check.
    EXPECT_EQ(message.rfind(c.path, 0), 0u) << "starts with the library: " << message;
    for (const std::string &mention : c.mentions)
        EXPECT_NE(message.find(mention), std::string::npos)
            << "have \"" << message << "\", want it to mention \"" << mention << "\"";
    EXPECT_EQ(scene.getDriverTable()->getNumOperators(), 0);
    EXPECT_TRUE(loader.getPlugins().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LoaderRefusal,
    ::testing::Values(
        RefusalCase{"LacksTagInfo", NO_ENTRY_PLUGIN, {"HoudiniGetTagInfo"}},
        RefusalCase{"WrongKitVersion", WRONG_VERSION_PLUGIN, {"\"15.0\"", "\"15.5\""}},
        RefusalCase{"NoSuchFile", "/nonexistent/ROP_Nothing.so", {"cannot be opened"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Loader, RefusesAnEmptyPath)
{
    EXPECT_EQ(loader.load("", &message), nullptr);
    EXPECT_FALSE(message.empty());
}

}  // namespace
