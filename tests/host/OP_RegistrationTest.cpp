/*
 * Follows a driver type from its static parameter records to a working node. Names, defaults and
 * spare data feed the ownTemplates list, which is chained behind the common driver parameters with
 * OP_TemplatePair. An OP_Operator carries that chain, and createNode builds the node's parameters
 * from it. The early tests check each record by itself; the NodeFromOperator tests check the
 * result, including which duplicate wins and when callbacks run. The records are linked by
 * pointer, so they have to outlive what refers to them.
 */
#include <CH/CH_LocalVariable.h>
#include <HOST/HOST_Scene.h>
#include <OP/OP_Operator.h>
#include <OP/OP_OperatorTable.h>
#include <OP/OP_TemplatePair.h>
#include <PRM/PRM_Default.h>
#include <PRM/PRM_Name.h>
#include <PRM/PRM_SpareData.h>
#include <PRM/PRM_Template.h>
#include <ROP/ROP_Node.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CallbackCall {
    void *node;
    int index;
    fpreal time;
    const PRM_Template *tmpl;
};
// At namespace scope because the callback is a plain function with no state of its own. It keeps
// its contents between tests, so the fixture empties it.
std::vector<CallbackCall> callbackCalls;

int recordCallback(void *node, int index, fpreal time, const PRM_Template *tmpl)
{
    callbackCalls.push_back({node, index, time, tmpl});
    // An unusual value, so a test can tell that userSetString hands back the callback's own
    // result.
    return 7;
}

PRM_Name pathName("cop2_path", "COP2 Path");
PRM_Name planeName("cop2_plane", "COP2 Plane");
PRM_Name ditherName("gif_dither", "Dither");
PRM_Name fileName("output_file", "Output File");
PRM_Name separatorName("own_separator", "");
// Repeats the token of a parameter in the common driver list on purpose, to show what happens to a
// duplicate.
PRM_Name shadowName("prerender", "Shadowed");
PRM_Default planeDefault(0, "C");
PRM_Default ditherDefault(0);
PRM_Default shadowDefault(0, "never seen");
PRM_SpareData fileSpare(PRM_SpareArgs({{PRM_SpareData::getFileChooserModeToken(),
                                        PRM_SpareData::getFileChooserModeValRead()},
                                       {PRM_SpareData::getFileChooserPatternToken(), "*.gif"}}));

// Tests refer to entries by index, 1 for the path and 2 for the plane, so new entries must not
// shift these. The closing terminator marks the end for code that walks the list; it is not
// counted, which gives six templates. The separator counts even though its vector size is 0.
PRM_Template ownTemplates[] = {
    PRM_Template(PRM_SEPARATOR, 0, &separatorName),
    PRM_Template(PRM_STRING, static_cast<PRM_TypeExtended>(17), 1, &pathName, nullptr, nullptr,
                 nullptr, PRM_Callback(), &PRM_SpareData::cop2Path),
    PRM_Template(PRM_STRING, 1, &planeName, &planeDefault, nullptr, nullptr, recordCallback),
    PRM_Template(PRM_TOGGLE, 1, &ditherName, &ditherDefault),
    PRM_Template(PRM_FILE, 1, &fileName, nullptr, nullptr, nullptr, PRM_Callback(), &fileSpare),
    PRM_Template(PRM_STRING, 1, &shadowName, &shadowDefault),
    PRM_Template(PRM_LIST_TERMINATOR, 1, nullptr),
};

OP_Node *constructDriver(OP_Network *parent, const char *name, OP_Operator *op)
{
    return new ROP_Node(parent, name, op);
}

TEST(Template, BothConstructorsKeepEveryArgument)
{
    const PRM_Template &path = ownTemplates[1];
    EXPECT_EQ(path.getType(), PRM_STRING);
    EXPECT_EQ(path.getTypeExtended(), 17);
    EXPECT_EQ(path.getVectorSize(), 1);
    // Checks the address, not the text: the template refers to the caller's PRM_Name and doesn't
    // copy it.
    EXPECT_EQ(path.getNamePtr(), &pathName);
    EXPECT_STREQ(path.getToken(), "cop2_path");
    EXPECT_EQ(path.getFactoryDefaults(), nullptr);
    EXPECT_EQ(path.getSparePtr(), &PRM_SpareData::cop2Path);
    EXPECT_EQ(path.getParmGroup(), 1);
    EXPECT_EQ(path.getHelpText(), nullptr);
    EXPECT_EQ(path.getConditionalBasePtr(), nullptr);
    EXPECT_FALSE(path.getCallback());

    const PRM_Template &plane = ownTemplates[2];
    // The constructor without an extended type has to fill in PRM_TYPE_NONE.
    EXPECT_EQ(plane.getTypeExtended(), PRM_TYPE_NONE);
    EXPECT_EQ(plane.getFactoryDefaults(), &planeDefault);
    EXPECT_EQ(plane.getCallback().getFunc(), &recordCallback);
}

TEST(Template, DefaultConstructedIsAnEmptyTerminatorAndAssignmentCopies)
{
    PRM_Template list[2];
    EXPECT_TRUE(list[0].isTerminator());
    EXPECT_EQ(list[0].getVectorSize(), 0);
    EXPECT_EQ(list[0].getNamePtr(), nullptr);
    // Overwriting the first terminator leaves list[1] as the end marker, so the count becomes 1.
    list[0] = ownTemplates[2];
    EXPECT_EQ(list[0].getNamePtr(), &planeName);
    EXPECT_EQ(list[0].getCallback().getFunc(), &recordCallback);
    EXPECT_EQ(PRM_Template::countTemplates(list), 1);
    EXPECT_EQ(PRM_Template::countTemplates(ownTemplates), 6);
}

TEST(Records, NameAndDefaultKeepTheirTexts)
{
    EXPECT_STREQ(separatorName.getLabel(), "");
    EXPECT_EQ(separatorName.getFlags(), 0);
    EXPECT_STREQ(planeDefault.getString(), "C");
    // A default built from a number alone has a null text, not an empty one; code that reads it
    // has to allow for null.
    EXPECT_EQ(ditherDefault.getString(), nullptr);
    EXPECT_EQ(ditherDefault.getFloat(), 0);
    EXPECT_EQ(ditherDefault.getStringMeaning(), CH_STRING_LITERAL);
}

TEST(SpareData, KeepsPairsInTheOrderGiven)
{
    ASSERT_EQ(fileSpare.entries(), 2);
    EXPECT_STREQ(fileSpare.getToken(0), PRM_SpareData::getFileChooserModeToken());
    EXPECT_STREQ(fileSpare.getValue(0), PRM_SpareData::getFileChooserModeValRead());
    EXPECT_STREQ(fileSpare.getToken(1), PRM_SpareData::getFileChooserPatternToken());
    EXPECT_STREQ(fileSpare.getValue(PRM_SpareData::getFileChooserPatternToken()), "*.gif");
    // An unknown token gives null, so callers can tell it from a token with an empty value.
    EXPECT_EQ(fileSpare.getValue("no_such_token"), nullptr);
    EXPECT_STRNE(PRM_SpareData::getFileChooserModeToken(),
                 PRM_SpareData::getFileChooserPatternToken());
}

TEST(SpareData, Cop2PathRestrictsToCompositingNodes)
{
    EXPECT_STREQ(PRM_SpareData::cop2Path.getValue(PRM_SpareData::getNodeFilterToken()),
                 PRM_SpareData::getNodeFilterValCop2());
}

TEST(Operator, KeepsItsElevenArguments)
{
    OP_TemplatePair inner(ownTemplates);
    // The base list comes first and links to inner, so the type's own parameters follow the common
    // ones.
    OP_TemplatePair outer(ROP_Node::getROPbaseTemplate(), &inner);
    OP_VariablePair variables(ROP_Node::myVariableList);
    // Closed by a null entry. The operator hands back this very array below, so the array must
    // live as long as the operator does.
    const char *labels[] = {"first", nullptr};
    OP_Operator op("zembra", "Zembra", constructDriver, &outer, 0, 2, &variables, 2, labels, 1,
                   "Render");
    EXPECT_EQ(op.getName(), "zembra");
    EXPECT_EQ(op.getLabel(), "Zembra");
    EXPECT_EQ(op.getConstructor(), &constructDriver);
    EXPECT_EQ(op.getTemplatePair(), &outer);
    EXPECT_EQ(op.getTemplatePair()->getNext(), &inner);
    EXPECT_EQ(op.getTemplatePair()->getNext()->getNext(), nullptr);
    EXPECT_EQ(op.getMinInputs(), 0u);
    EXPECT_EQ(op.getMaxInputs(), 2u);
    EXPECT_EQ(op.getVariablePair(), &variables);
    EXPECT_EQ(op.getVariablePair()->getVariables(), ROP_Node::myVariableList);
    EXPECT_EQ(op.getFlags(), 2u);
    EXPECT_EQ(op.getInputLabels(), labels);
    EXPECT_EQ(op.getMaxOutputs(), 1);
    EXPECT_STREQ(op.getTabSubmenuPath(), "Render");
    OP_Operator plain("p", "P", constructDriver, &outer, 0, 0, &variables, 0, nullptr, 1, nullptr);
    EXPECT_EQ(plain.getTabSubmenuPath(), nullptr);
}

TEST(OperatorTable, RefusesARepeatedNameAndSaysWhy)
{
    OP_OperatorTable table("Driver");
    auto make = [] {
        return new OP_Operator("zembra", "Zembra", constructDriver, nullptr, 0, 0, nullptr, 0,
                               nullptr, 1, nullptr);
    };
    std::ostringstream err;
    OP_Operator *first = make();
    // Success must write nothing to the stream, so that any text there means a refusal.
    EXPECT_TRUE(table.addOperator(first, &err));
    EXPECT_EQ(err.str(), "");
    OP_Operator *second = make();
    EXPECT_FALSE(table.addOperator(second, &err));
    EXPECT_NE(err.str().find("\"zembra\""), std::string::npos) << err.str();
    // The stream is optional: with null the refusal is reported by the return value alone.
    EXPECT_FALSE(table.addOperator(make(), nullptr));
    EXPECT_EQ(table.getNumOperators(), 1);
    EXPECT_EQ(table.getOperator("zembra"), first);
    // Refused operators are still listed as offered, in the order of the calls: first, second, and
    // the unnamed third. Only the first is registered under the name.
    ASSERT_EQ(table.getOffered().size(), 3u);
    EXPECT_EQ(table.getOffered()[1], second);
}

TEST(BaseTemplate, HoldsTheFrameRangeAndTheFourScripts)
{
    const PRM_Template *base = ROP_Node::getROPbaseTemplate();
    std::vector<std::string> tokens;
    // The list carries no length; its terminator is what ends this loop.
    for (int i = 0; !base[i].isTerminator(); ++i)
        tokens.push_back(base[i].getToken());
    EXPECT_EQ(tokens,
              (std::vector<std::string>{"f", "prerender", "preframe", "postframe", "postrender"}));
    // Repeated calls return the same list, so template pairs can share it.
    EXPECT_EQ(ROP_Node::getROPbaseTemplate(), base);
    EXPECT_NE(ROP_Node::myVariableList[0].myName, nullptr);
}

class NodeFromOperator : public ::testing::Test {
protected:
    NodeFromOperator()
        : inner(ownTemplates), outer(ROP_Node::getROPbaseTemplate(), &inner),
          variables(ROP_Node::myVariableList),
          op(new OP_Operator("zembra", "Zembra", constructDriver, &outer, 0, 0, &variables, 2,
                             nullptr, 1, nullptr))
    {
        scene.getDriverTable()->addOperator(op);
        out = scene.getRoot()->createChild<OP_Network>("out");
        node = out->createNode(op, "zembra1");
        // Done last, so that calls left by an earlier test or made while building the node don't
        // count.
        callbackCalls.clear();
    }

    std::string text(const char *token)
    {
        UT_String value;
        node->evalString(value, token, 0, 0);
        // Keeps a null text apart from an empty one; the default checks depend on the difference.
        return value.c_str() ? value.c_str() : "(no text)";
    }

    // The pairs and variables are declared before the scene because the operator points at them.
    // Members are destroyed in reverse order, so they outlast the scene and its driver table.
    OP_TemplatePair inner;
    OP_TemplatePair outer;
    OP_VariablePair variables;
    HOST_Scene scene;
    OP_Operator *op;
    OP_Network *out;
    OP_Node *node;
};

TEST_F(NodeFromOperator, HasEveryParameterOfTheChainWithItsDefault)
{
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getOperator(), op);
    std::vector<std::string> tokens;
    // Five base parameters and five own ones are expected. The own list has six entries, but its
    // second "prerender" is dropped, while the separator stays as a parameter.
    for (int i = 0; i < node->getNumParms(); ++i)
        tokens.push_back(node->getParmToken(i));
    EXPECT_EQ(tokens, (std::vector<std::string>{"f", "prerender", "preframe", "postframe",
                                                "postrender", "own_separator", "cop2_path",
                                                "cop2_plane", "gif_dither", "output_file"}));
    EXPECT_EQ(node->evalInt("f", 0, 0), 1);
    EXPECT_EQ(node->evalInt("f", 1, 0), 240);
    EXPECT_EQ(node->evalInt("f", 2, 0), 1);
    EXPECT_EQ(text("prerender"), "") << "the earlier list's parameter wins";
    EXPECT_EQ(text("cop2_plane"), "C");
    EXPECT_EQ(node->evalInt("gif_dither", 0, 0), 0);
    // A string parameter without a default reads as null, unlike "prerender", whose default is an
    // empty text.
    EXPECT_EQ(text("cop2_path"), "(no text)");
    EXPECT_EQ(text("output_file"), "(no text)");
    // The node refers to the entry in ownTemplates itself, which is also the pointer a callback
    // receives.
    EXPECT_EQ(node->getParmTemplate("cop2_plane"), &ownTemplates[2]);
}

TEST_F(NodeFromOperator, UserSettingRunsTheCallbackScriptSettingDoesNot)
{
    node->setString(UT_String("A"), CH_STRING_LITERAL, "cop2_plane", 0, 0.5);
    EXPECT_TRUE(callbackCalls.empty());
    // Stores the value, then calls the callback with the node, the index and the time 1.25, and
    // returns its 7.
    EXPECT_EQ(node->userSetString("cop2_plane", "Pz", 1.25), 7);
    EXPECT_EQ(text("cop2_plane"), "Pz");
    ASSERT_EQ(callbackCalls.size(), 1u);
    EXPECT_EQ(callbackCalls[0].node, static_cast<void *>(node));
    EXPECT_EQ(callbackCalls[0].index, 0);
    EXPECT_EQ(callbackCalls[0].time, 1.25);
    EXPECT_EQ(callbackCalls[0].tmpl, &ownTemplates[2]);
    // Without a callback the result is 0, but the value is still stored, as the next check shows.
    EXPECT_EQ(node->userSetInt("gif_dither", 1, 0), 0) << "no callback";
    EXPECT_EQ(node->evalInt("gif_dither", 0, 0), 1);
    EXPECT_EQ(callbackCalls.size(), 1u);
}

}  // namespace
