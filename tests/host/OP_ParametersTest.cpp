/*
 * Checks how a ROP_Node with no operator stores parameters, collects errors and records script
 * runs. Each fixture test starts with a new scene and a node under its root. Values go in through
 * the setters and come back through evalString and evalInt. The last test covers UT_String alone,
 * because the others rely on its null pointer to tell no text from empty text.
 */
#include <HOST/HOST_Scene.h>
#include <ROP/ROP_Node.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Parameters : public ::testing::Test {
protected:
    Parameters() : node(scene.getRoot()->createChild<ROP_Node>("driver", nullptr)) {}

    std::string text(const char *token, fpreal time = 0)
    {
        UT_String value;
        node->evalString(value, token, 0, time);
        // Building a std::string from null is undefined, so no text becomes a marker that also
        // differs from the empty string.
        return value.c_str() ? value.c_str() : "(no text)";
    }

    // Declared before node: members are initialised in declaration order, and node's initialiser
    // uses scene.
    HOST_Scene scene;
    ROP_Node *node;
};

TEST_F(Parameters, MissingTokenGivesNoTextAndZero)
{
    EXPECT_EQ(text("nothing"), "(no text)");
    EXPECT_EQ(node->evalInt("nothing", 0, 0), 0);
    node->setString(UT_String("x"), CH_STRING_LITERAL, "one", 0, 0);
    UT_String value;
    node->evalString(value, "one", 1, 0);
    EXPECT_EQ(value.c_str(), nullptr) << "an index the parameter lacks";
}

TEST_F(Parameters, StringKeepsWhetherItHasText)
{
    node->setString(UT_String(), CH_STRING_LITERAL, "none", 0, 0);
    node->setString(UT_String(""), CH_STRING_LITERAL, "empty", 0, 0);
    node->setString(UT_String("/img/comp1"), CH_STRING_LITERAL, "path", 0, 0);
    EXPECT_EQ(text("none"), "(no text)");
    EXPECT_EQ(text("empty"), "");
    EXPECT_EQ(text("path"), "/img/comp1");
}

TEST_F(Parameters, FunctionsOfTimeAreEvaluatedAtTheTimeAsked)
{
    std::vector<fpreal> asked;
    node->setStringFunction("plane", [&asked](fpreal t) {
        asked.push_back(t);
        return t < 1 ? std::string("C") : std::string("A");
    });
    node->setIntFunction("dither", [](fpreal t) { return static_cast<exint>(t * 24); });
    EXPECT_EQ(text("plane", 0.5), "C");
    EXPECT_EQ(text("plane", 2.0), "A");
    // One entry per evaluation: setting the function does not call it, and the result for 0.5 is
    // not reused at 2.0.
    EXPECT_EQ(asked, (std::vector<fpreal>{0.5, 2.0}));
    EXPECT_EQ(node->evalInt("dither", 0, 2.0), 48);
}

TEST_F(Parameters, TextAndIntegerReadEachOther)
{
    node->setString(UT_String("42"), CH_STRING_LITERAL, "count", 0, 0);
    node->setInt("number", 0, 0, -7);
    EXPECT_EQ(node->evalInt("count", 0, 0), 42);
    EXPECT_EQ(text("number"), "-7");
}

TEST_F(Parameters, ErrorGivesTheHighestSeverityAttached)
{
    EXPECT_EQ(node->error(), UT_ERROR_NONE);
    node->appendError(UT_ERROR_WARNING, 1, "w");
    EXPECT_EQ(node->error(), UT_ERROR_WARNING);
    // The most severe record sits between a warning and a message, so returning the first or the
    // last one would fail.
    node->addError(23, "Zembra: something");
    node->appendError(UT_ERROR_MESSAGE, 2, "m");
    EXPECT_EQ(node->error(), UT_ERROR_ABORT);
    ASSERT_EQ(node->getErrors().size(), 3u);
    EXPECT_EQ(node->getErrors()[1].severity, 4);
    EXPECT_EQ(node->getErrors()[1].code, 23);
    EXPECT_EQ(node->getErrors()[1].message, "Zembra: something");
    node->clearErrors();
    EXPECT_EQ(node->error(), UT_ERROR_NONE);
}

TEST_F(Parameters, UnsetScriptsSucceedAndEveryRunIsRecorded)
{
    EXPECT_TRUE(node->executePreRenderScript(0));
    // Passes at 0.5 and fails at 1.5; the failed run must still be listed below, as must the runs
    // that have no hook.
    node->setScriptHook(ROP_PRE_FRAME_SCRIPT, [](fpreal t) { return t < 1; });
    EXPECT_TRUE(node->executePreFrameScript(0.5));
    EXPECT_FALSE(node->executePreFrameScript(1.5));
    EXPECT_TRUE(node->executePostFrameScript(1.5));
    EXPECT_TRUE(node->executePostRenderScript(2));
    const std::vector<ROP_ScriptRun> want = {{ROP_PRE_RENDER_SCRIPT, 0},
                                             {ROP_PRE_FRAME_SCRIPT, 0.5},
                                             {ROP_PRE_FRAME_SCRIPT, 1.5},
                                             {ROP_POST_FRAME_SCRIPT, 1.5},
                                             {ROP_POST_RENDER_SCRIPT, 2}};
    EXPECT_EQ(node->getScriptRuns(), want);
}

TEST(UTString, BuiltEmptyHoldsNoText)
{
    const UT_String none;
    EXPECT_EQ(none.c_str(), nullptr);
    EXPECT_FALSE(none.isstring());
    const UT_String empty("");
    ASSERT_NE(empty.c_str(), nullptr);
    // isstring() is false for empty text as well as for no text, so only c_str() tells the two
    // apart.
    EXPECT_FALSE(empty.isstring());
    const UT_String fromNull(static_cast<const char *>(nullptr));
    EXPECT_EQ(fromNull.c_str(), nullptr);
    EXPECT_TRUE(UT_String("C").isstring());
}

}  // namespace
