/*
 * Checks the operator a loaded plugin registers, first through its parameter templates and then
 * through a node created from it. NodeType loads the plugin and takes the template array;
 * NodeTemplate compares one entry of it with one row of a table of expected values. NewNode builds
 * on the same fixture, adds a node to a scene, and its tests evaluate, edit and render that node.
 * The SetUp methods run from the base down, and a level stops when the one beneath it failed
 * fatally, because it would go on to use pointers that were not set.
 */
#include "LoadedPlugin.h"

#include <COP2/COP2_Node.h>
#include <HOST/HOST_RenderDriver.h>
#include <OP/OP_Network.h>
#include <OP/OP_TemplatePair.h>
#include <PRM/PRM_ChoiceList.h>
#include <PRM/PRM_Default.h>
#include <PRM/PRM_Name.h>
#include <PRM/PRM_Range.h>
#include <PRM/PRM_SpareData.h>
#include <PRM/PRM_Template.h>
#include <ROP/ROP_Node.h>
#include <ROP_ZembraRenderControl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Position of the attribution entry in the plugin's templates. It has to agree with the
// "Attribution" row of the table below, since the default text and the callback are both looked up
// through it.
const int attributionIndex = 12;

class NodeType : public LoadedPlugin {
protected:
    void SetUp() override
    {
        LoadedPlugin::SetUp();
        // An ASSERT in the base SetUp returns from that function alone, so control still arrives
        // here after a failure, and op must not be used then.
        if (HasFatalFailure())
            return;
        // The first pair of the chain is skipped. The plugin's own entries are in the next one,
        // which is why index 0 in the table is its separator and not one of the host's parameters.
        templates = op->getTemplatePair()->getNext()->getTemplates();
    }

    // The attribution text, as the attribution parameter's default gives it.
    std::string attribution() const
    {
        // A missing default record and a null string both give "", so a test that compares with
        // this text should first expect it not to be empty.
        const PRM_Default *d = templates[attributionIndex].getFactoryDefaults();
        return d && d->getString() ? d->getString() : "";
    }

    // Borrowed from the operator and set by SetUp; the fixture does not free it.
    const PRM_Template *templates = nullptr;
};

// Zero: the number 0 and no text.
enum class Default { None, Plane, Zero, Attribution };
// For OutputFile the table test expects just that spare data exists; its two entries are checked
// in a test of their own below.
enum class Spare { None, Cop2Path, OutputFile };

// One row of expected values. The last two members have initialisers, so a row may end at
// callback: the Dither row does, and so expects no menu and no range.
struct TemplateCase {
    const char *name;
    int index;
    PRM_Type type;
    int typeExtended;
    int size;
    const char *token;  // null for no name record
    const char *label;
    Default defaults;
    Spare spare;
    bool callback;
    // The menu's items as "token=label" joined by ";", or null for none.
    const char *menu = nullptr;
    // The upper bound of a range from 0, both restricted; 0 for no range.
    int rangeMax = 0;
};

// Flattens a menu so that one comparison covers its count, order, tokens and labels: two items
// give "classic=Classic;preview=Preview". A menu without items gives "", which a row can tell
// apart from having no menu, written as null.
std::string menuOf(const PRM_ChoiceList &menu)
{
    std::string items;
    for (int i = 0; i < menu.getCount(); ++i) {
        if (i > 0)
            items += ";";
        items += std::string(menu.getItems()[i].getToken()) + "=" + menu.getItems()[i].getLabel();
    }
    return items;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TemplateCase. Without it a failing case would print the struct as raw bytes.
void PrintTo(const TemplateCase &c, std::ostream *os) { *os << c.name; }

// The parameter interface is added here and not to NodeType, so that plain TEST_F tests can use
// NodeType without a row.
class NodeTemplate : public NodeType, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(NodeTemplate, IsMadeFromItsRow)
{
    const TemplateCase &c = GetParam();
    const PRM_Template &t = templates[c.index];
    EXPECT_EQ(t.getType(), c.type);
    EXPECT_EQ(t.getTypeExtended(), c.typeExtended);
    EXPECT_EQ(t.getVectorSize(), c.size);
    // The pointer checks in this test are ASSERTs because the lines after them dereference the
    // pointer, while the value checks are EXPECTs so that one run reports all the differences of
    // an entry.
    if (c.token) {
        ASSERT_NE(t.getNamePtr(), nullptr);
        EXPECT_STREQ(t.getNamePtr()->getToken(), c.token);
        ASSERT_NE(t.getNamePtr()->getLabel(), nullptr) << "an empty label is a text";
        EXPECT_STREQ(t.getNamePtr()->getLabel(), c.label);
        EXPECT_EQ(t.getNamePtr()->getFlags(), 0);
    } else {
        EXPECT_EQ(t.getNamePtr(), nullptr);
    }

    const PRM_Default *d = t.getFactoryDefaults();
    if (c.defaults == Default::None) {
        EXPECT_EQ(d, nullptr);
    } else {
        ASSERT_NE(d, nullptr);
        // Holds for text defaults too: their number part stays 0 beside the string.
        EXPECT_EQ(d->getFloat(), 0);
        EXPECT_EQ(d->getStringMeaning(), CH_STRING_LITERAL);
        switch (c.defaults) {
        case Default::Plane:
            EXPECT_STREQ(d->getString(), "C");
            break;
        case Default::Zero:
            EXPECT_EQ(d->getString(), nullptr);
            break;
        // Reached by Attribution alone, as None was handled above. The wording is left open; the
        // text must exist, not be empty and fit on one line.
        default: {
            ASSERT_NE(d->getString(), nullptr);
            const std::string text = d->getString();
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
        }
        }
    }

    switch (c.spare) {
    case Spare::None:
        EXPECT_EQ(t.getSparePtr(), nullptr);
        break;
    case Spare::Cop2Path:
        // Compares addresses: the entry must point at the host's shared object, and a copy with
        // equal contents would fail.
        EXPECT_EQ(t.getSparePtr(), &PRM_SpareData::cop2Path);
        break;
    case Spare::OutputFile:
        EXPECT_NE(t.getSparePtr(), nullptr);
        break;
    }

    EXPECT_EQ(static_cast<bool>(t.getCallback()), c.callback);
    if (c.menu) {
        ASSERT_NE(t.getChoiceListPtr(), nullptr);
        EXPECT_EQ(t.getChoiceListPtr()->getType(), PRM_CHOICELIST_SINGLE);
        // The left side is a std::string, so the texts are compared and not the pointers.
        EXPECT_EQ(menuOf(*t.getChoiceListPtr()), c.menu);
    } else {
        EXPECT_EQ(t.getChoiceListPtr(), nullptr);
    }
    // Since 0 stands for no range, a row cannot describe a range that ends at 0. Tolerance is the
    // one row with a range, 0 to 255.
    if (c.rangeMax != 0) {
        ASSERT_NE(t.getRangePtr(), nullptr);
        EXPECT_EQ(t.getRangePtr()->getMinFlag(), PRM_RANGE_RESTRICTED);
        EXPECT_EQ(t.getRangePtr()->getMin(), 0);
        EXPECT_EQ(t.getRangePtr()->getMaxFlag(), PRM_RANGE_RESTRICTED);
        EXPECT_EQ(t.getRangePtr()->getMax(), c.rangeMax);
    } else {
        EXPECT_EQ(t.getRangePtr(), nullptr);
    }
    EXPECT_EQ(t.getParmGroup(), 1);
    EXPECT_EQ(t.getHelpText(), nullptr);
    EXPECT_EQ(t.getConditionalBasePtr(), nullptr);
}

// The rows follow the template array from 0 to its terminator at 13, the last entry that may be
// read. A parameter inserted in the plugin shifts the later indices, attributionIndex and the 4
// used for the file chooser included. The names become test names, so they must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Entries, NodeTemplate,
    ::testing::Values(
        TemplateCase{"Separator", 0, PRM_SEPARATOR, 0, 0, "rop_zembra_separator", "", Default::None,
                     Spare::None, false},
        TemplateCase{"Cop2Path", 1, PRM_STRING, 17, 1, "cop2_path", "COP2 Path", Default::None,
                     Spare::Cop2Path, false},
        TemplateCase{"Cop2Plane", 2, PRM_STRING, 0, 1, "cop2_plane", "COP2 Plane", Default::Plane,
                     Spare::None, false},
        TemplateCase{"Dither", 3, PRM_TOGGLE, 0, 1, "gif_dither", "Dither", Default::Zero,
                     Spare::None, false},
        TemplateCase{"OutputFile", 4, PRM_FILE, 0, 1, "output_file", "Output File", Default::None,
                     Spare::OutputFile, false},
        TemplateCase{"Playback", 5, PRM_ORD, 0, 1, "gif_playback", "Playback", Default::Zero,
                     Spare::None, false,
                     "none=Delay 0, Play Once;loop=Scene Rate, Loop;once=Scene Rate, Once"},
        TemplateCase{"Tolerance", 6, PRM_INT, 0, 1, "gif_tolerance", "Tolerance", Default::Zero,
                     Spare::None, false, nullptr, 255},
        TemplateCase{"Crop", 7, PRM_TOGGLE, 0, 1, "gif_crop", "Crop Frames", Default::Zero,
                     Spare::None, false},
        TemplateCase{"Colours", 8, PRM_ORD, 0, 1, "gif_colours", "Colours", Default::Zero,
                     Spare::None, false, "256=256;128=128;64=64;32=32;16=16;8=8;4=4"},
        TemplateCase{"Method", 9, PRM_ORD, 0, 1, "gif_method", "Method", Default::Zero, Spare::None,
                     false, "classic=Classic;preview=Preview"},
        TemplateCase{"Space", 10, PRM_LABEL, 0, 0, "rop_zembra_space", "", Default::None,
                     Spare::None, false},
        TemplateCase{"SecondSeparator", 11, PRM_SEPARATOR, 0, 0, "rop_zembra_separator2", "",
                     Default::None, Spare::None, false},
        TemplateCase{"Attribution", 12, PRM_STRING_E, 4, 1, "rop_zembra_copyright", "",
                     Default::Attribution, Spare::None, true},
        TemplateCase{"Terminator", 13, PRM_LIST_TERMINATOR, 0, 1, nullptr, "", Default::None,
                     Spare::None, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NodeType, OutputFileChooserFiltersGifsInReadMode)
{
    const PRM_SpareData *spare = templates[4].getSparePtr();
    ASSERT_NE(spare, nullptr);
    // Fatal on a mismatch, because entries 0 and 1 are read next. The order of the two pairs is
    // part of what is expected.
    ASSERT_EQ(spare->entries(), 2);
    EXPECT_STREQ(spare->getToken(0), PRM_SpareData::getFileChooserModeToken());
    EXPECT_STREQ(spare->getValue(0), PRM_SpareData::getFileChooserModeValRead());
    EXPECT_STREQ(spare->getToken(1), PRM_SpareData::getFileChooserPatternToken());
    EXPECT_STREQ(spare->getValue(1), "*.gif");
}

// Puts a node of the plugin's operator, named "zembra1", into a network "out" below the scene's
// root. The ASSERT in SetUp is fatal, so a test body does not run without a node.
class NewNode : public NodeType {
protected:
    void SetUp() override
    {
        NodeType::SetUp();
        if (HasFatalFailure())
            return;
        out = scene.getRoot()->createChild<OP_Network>("out");
        node = out->createNode(op, "zembra1");
        ASSERT_NE(node, nullptr);
    }

    // The value at time 0, "(no text)" when it holds none.
    std::string text(const char *token) const
    {
        // Keeps a null text apart from an empty one, which the tests of parameters without a
        // default rely on.
        UT_String value;
        node->evalString(value, token, 0, 0);
        return value.c_str() ? value.c_str() : "(no text)";
    }

    OP_Network *out = nullptr;
    OP_Node *node = nullptr;
};

TEST_F(NewNode, IsADriverOfTheOperator)
{
    EXPECT_NE(dynamic_cast<ROP_Node *>(node), nullptr);
    EXPECT_EQ(node->getOperator(), op);
    EXPECT_EQ(node->getName(), "zembra1");
    EXPECT_EQ(node->getParent(), out);
}

// The program that made the node reaches its controls across the module
// boundary, though the module exports no symbol of them, and the count of
// frames encoded comes back through them.
TEST_F(NewNode, TakesTheRenderControlsOfTheProgramThatMadeIt)
{
    auto *driver = dynamic_cast<ROP_Node *>(node);
    ASSERT_NE(driver, nullptr);
    // A cast across to a second base of the same object, which needs the run-time type information
    // of plugin and program to agree on the class.
    auto *control = dynamic_cast<ROP_ZembraRenderControl *>(driver);
    ASSERT_NE(control, nullptr);

    // The names "img" and "comp1" make up the path "/img/comp1" given to cop2_path below; change
    // them together.
    COP2_Node *comp =
        scene.getRoot()->createChild<OP_Network>("img")->createChild<COP2_Node>("comp1");
    // Supplies a new 4 by 3 raster of constant 0.5 whenever the plane is asked for, whatever the
    // time.
    comp->setPlane("C", [](fpreal) {
        auto raster = std::make_unique<PXL_Raster>(4, 3, PXL_FLOAT32, PXL_PACK_RGBA);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c)
                    raster->setComponent(x, y, c, 0.5f);
        return raster;
    });
    node->userSetString("cop2_path", "/img/comp1", 0);
    node->userSetString("output_file", "/dev/null", 0);
    int64 encoded = 0;
    control->setThreadCount(1);
    control->setFramesEncodedCallback([&encoded](int64 frames) { encoded = frames; });
    HOST_RenderDriver renderer(scene);
    // Frames 1 to 3 inclusive, hence the count of 3 expected from the callback.
    EXPECT_TRUE(renderer.render(*driver, 1, 3).completed());
    EXPECT_EQ(encoded, 3);
    // The callback holds a reference to the local variable encoded, so it is taken away before
    // that variable goes out of scope.
    control->setFramesEncodedCallback(nullptr);
}

TEST_F(NewNode, HasTheHostsParametersThenItsOwnWithTheirDefaults)
{
    std::vector<std::string> tokens;
    for (int i = 0; i < node->getNumParms(); ++i)
        tokens.push_back(node->getParmToken(i));
    // The host's five come first, then template entries 0 to 12 in their order, 18 in all; the
    // terminator does not become a parameter.
    EXPECT_EQ(tokens, (std::vector<std::string>{"f", "prerender", "preframe", "postframe",
                                                "postrender", "rop_zembra_separator", "cop2_path",
                                                "cop2_plane", "gif_dither", "output_file",
                                                "gif_playback", "gif_tolerance", "gif_crop",
                                                "gif_colours", "gif_method", "rop_zembra_space",
                                                "rop_zembra_separator2", "rop_zembra_copyright"}));
    EXPECT_EQ(text("cop2_plane"), "C");
    EXPECT_EQ(node->evalInt("gif_dither", 0, 0), 0);
    EXPECT_EQ(node->evalInt("gif_playback", 0, 0), 0) << "delay 0, play once";
    EXPECT_EQ(node->evalInt("gif_tolerance", 0, 0), 0);
    EXPECT_EQ(node->evalInt("gif_crop", 0, 0), 0);
    EXPECT_EQ(node->evalInt("gif_colours", 0, 0), 0) << "256 colours";
    EXPECT_EQ(node->evalInt("gif_method", 0, 0), 0) << "classic";
    // Without this check a missing default would go unnoticed, as the next line could then compare
    // "" with "".
    EXPECT_FALSE(attribution().empty());
    EXPECT_EQ(text("rop_zembra_copyright"), attribution());
    // Both path entries have no default record in the table, and so they evaluate to a null text
    // and not to "".
    EXPECT_EQ(text("cop2_path"), "(no text)");
    EXPECT_EQ(text("output_file"), "(no text)");
}

TEST_F(NewNode, AttributionComesBackAfterAUserChangesIt)
{
    // The edit is made at time 2.5 but text() reads at time 0, so the attribution must be back
    // there as well. The second edit does the same with an empty text.
    EXPECT_EQ(node->userSetString("rop_zembra_copyright", "someone else", 2.5), 0);
    EXPECT_EQ(text("rop_zembra_copyright"), attribution());
    EXPECT_EQ(node->userSetString("rop_zembra_copyright", "", 0), 0);
    EXPECT_EQ(text("rop_zembra_copyright"), attribution());
}

TEST_F(NewNode, AttributionCallbackWithoutANodeDoesNothing)
{
    // Set with setString and not userSetString, so that the changed text stays in place for the
    // callback to find.
    node->setString(UT_String("someone else"), CH_STRING_LITERAL, "rop_zembra_copyright", 0, 0);
    const PRM_CallbackFunc restore = templates[attributionIndex].getCallback().getFunc();
    ASSERT_NE(restore, nullptr);
    // Calls the function directly with a null first argument. It must return 0 and leave the
    // node's text as it was, which the last line confirms.
    EXPECT_EQ(restore(nullptr, 0, 0, &templates[attributionIndex]), 0);
    EXPECT_EQ(text("rop_zembra_copyright"), "someone else");
}

}  // namespace
