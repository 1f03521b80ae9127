/*
 * Declares the parameters of the node type and builds them once into a list that the host reads.
 * The names, defaults, menus and ranges are objects at namespace scope because the templates are
 * given their addresses, and they are constructed in the order written, so whatever another one is
 * built from must stand above it. getNodeTemplates joins them into the list at its first call. The
 * attribution text ties the list to restoreAttribution: it is both the parameter's default and
 * what the callback writes back after an edit.
 */
#include "ROP_ZembraTemplates.h"

#include <GIF_CodingOptions.h>

#include <OP/OP_Node.h>
#include <PRM/PRM_Callback.h>
#include <PRM/PRM_ChoiceList.h>
#include <PRM/PRM_Default.h>
#include <PRM/PRM_Name.h>
#include <PRM/PRM_Range.h>
#include <PRM/PRM_SpareData.h>
#include <PRM/PRM_Template.h>
#include <UT/UT_String.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <string>

// A const at namespace scope would be local to this file; the extern declaration in the header
// gives it external linkage, so that include must stay. The default and the callback both read
// this one text and cannot drift apart.
const char *const ROP_ZEMBRA_ATTRIBUTION =
    "Zembra animated GIF output driver, by the Zembra developers.";

namespace {

// Extended string types of the kit: a node path, and a single-line field.
const PRM_TypeExtended nodePathType = static_cast<PRM_TypeExtended>(17);
const PRM_TypeExtended singleLineType = static_cast<PRM_TypeExtended>(4);

// Shared by the parameter's name and the callback's setString, so that the callback finds the
// parameter even if the token is changed here.
const char *const attributionToken = "rop_zembra_copyright";

// The first string is the token, by which scene files store a parameter, and the second is the
// label shown. Changing a token loses the values saved under the old one, while a label can change
// freely.
PRM_Name separatorName("rop_zembra_separator", "", 0);
PRM_Name cop2PathName("cop2_path", "COP2 Path", 0);
PRM_Name cop2PlaneName("cop2_plane", "COP2 Plane", 0);
PRM_Name ditherName("gif_dither", "Dither", 0);
PRM_Name outputFileName("output_file", "Output File", 0);
PRM_Name playbackName("gif_playback", "Playback", 0);
PRM_Name toleranceName("gif_tolerance", "Tolerance", 0);
PRM_Name cropName("gif_crop", "Crop Frames", 0);
PRM_Name coloursName("gif_colours", "Colours", 0);
PRM_Name methodName("gif_method", "Method", 0);
PRM_Name spaceName("rop_zembra_space", "", 0);
PRM_Name separator2Name("rop_zembra_separator2", "", 0);
PRM_Name attributionName(attributionToken, "", 0);

// A default carries a number and a string. The plane is a string parameter, so "C" is what counts
// here; the toggles, menus and the tolerance below use the number and leave the string null.
PRM_Default planeDefault(0, "C", CH_STRING_LITERAL);
PRM_Default ditherDefault(0, nullptr, CH_STRING_LITERAL);
PRM_Default attributionDefault(0, ROP_ZEMBRA_ATTRIBUTION, CH_STRING_LITERAL);
// Every default writes the file the node wrote before these parameters
// existed: no timing, exact unchanged pixels, whole frames, 256 colours, the
// classic coding. Each is 0, the value a node reads for a parameter it does
// not have.
PRM_Default playbackDefault(0, nullptr, CH_STRING_LITERAL);
PRM_Default toleranceDefault(0, nullptr, CH_STRING_LITERAL);
PRM_Default cropDefault(0, nullptr, CH_STRING_LITERAL);
PRM_Default coloursDefault(0, nullptr, CH_STRING_LITERAL);
PRM_Default methodDefault(0, nullptr, CH_STRING_LITERAL);

// In the order of GIF_CodingOptions::Playback, each by its name.
using Playback = GIF_CodingOptions::Playback;
// A menu parameter's number is the position of its item, so the default of 0 picks Playback::none.
// Moving an item would change what saved numbers mean; a new one goes before the empty item that
// ends the menu.
PRM_Item playbackItems[] = {
    PRM_Item(GIF_CodingOptions::playbackName(Playback::none), "Delay 0, Play Once"),
    PRM_Item(GIF_CodingOptions::playbackName(Playback::loop), "Scene Rate, Loop"),
    PRM_Item(GIF_CodingOptions::playbackName(Playback::once), "Scene Rate, Once"),
    PRM_Item(),
};
PRM_ChoiceList playbackMenu(PRM_CHOICELIST_SINGLE, playbackItems);

// In the order of GIF_CodingOptions::Method, each by its name.
using Method = GIF_CodingOptions::Method;
// As for the playback menu, the default of 0 picks the first item, here Method::classic.
PRM_Item methodItems[] = {
    PRM_Item(GIF_CodingOptions::methodName(Method::classic), "Classic"),
    PRM_Item(GIF_CodingOptions::methodName(Method::preview), "Preview"),
    PRM_Item(),
};
PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);

// Item n is the table of GIF_CodingOptions::depthOfColourItem(n), its
// entries' count its token and its label.
using ColourCounts = std::array<std::string, GIF_CodingOptions::colourItemCount>;
// Holds the strings whose characters colourItems points to. It is const and defined first, so the
// strings are complete before their addresses are taken and do not move afterwards.
const ColourCounts colourCounts = [] {
    ColourCounts counts;
    for (int32 item = 0; item < GIF_CodingOptions::colourItemCount; ++item)
        counts[std::size_t(item)] = std::to_string(
            GIF_CodingOptions::coloursOf(GIF_CodingOptions::depthOfColourItem(item)));
    return counts;
}();
// The last item, left empty, ends the menu.
const std::array<PRM_Item, GIF_CodingOptions::colourItemCount + 1> colourItems = [] {
    std::array<PRM_Item, GIF_CodingOptions::colourItemCount + 1> items;
    // The loop runs over the counts, one fewer than the items, so the last item keeps its default
    // construction.
    for (std::size_t item = 0; item < colourCounts.size(); ++item)
        items[item] = PRM_Item(colourCounts[item].c_str(), colourCounts[item].c_str());
    return items;
}();
PRM_ChoiceList coloursMenu(PRM_CHOICELIST_SINGLE, colourItems.data());

// Both ends are restricted, which makes them hard limits for what a user enters and not just the
// ends of the slider.
PRM_Range toleranceRange(PRM_RANGE_RESTRICTED, 0, PRM_RANGE_RESTRICTED,
                         GIF_CodingOptions::largestTolerance);

// The chooser opens in read mode, although the node writes the file.
PRM_SpareData outputFileSpare(PRM_SpareArgs{
    {PRM_SpareData::getFileChooserModeToken(), PRM_SpareData::getFileChooserModeValRead()},
    {PRM_SpareData::getFileChooserPatternToken(), "*.gif"},
});

// Null until the first call of getNodeTemplates, which takes a non-null value to mean that the
// list is complete.
PRM_Template *nodeTemplates = nullptr;

}  // namespace

// Fills the list by index, in the order in which the parameters appear. Each entry borrows the
// objects defined above by address, which works because they last as long as the library is
// loaded.
PRM_Template *getNodeTemplates()
{
    if (nodeTemplates)
        return nodeTemplates;

    // Thirteen parameters take places 0 to 12 and the terminator takes 13. Adding a parameter
    // means raising this size and renumbering the entries after it, the terminator included.
    nodeTemplates = new PRM_Template[14];
    PRM_Template *t = nodeTemplates;
    t[0] = PRM_Template(PRM_SEPARATOR, 0, &separatorName, nullptr, nullptr, nullptr, PRM_Callback(),
                        nullptr, 1, nullptr, nullptr);
    // An extended type adds an argument after the parameter type, so the 1 that follows it is the
    // number of values, as in the entries without one.
    t[1] = PRM_Template(PRM_STRING, nodePathType, 1, &cop2PathName, nullptr, nullptr, nullptr,
                        PRM_Callback(), &PRM_SpareData::cop2Path, 1, nullptr, nullptr);
    t[2] = PRM_Template(PRM_STRING, 1, &cop2PlaneName, &planeDefault, nullptr, nullptr,
                        PRM_Callback(), nullptr, 1, nullptr, nullptr);
    t[3] = PRM_Template(PRM_TOGGLE, 1, &ditherName, &ditherDefault, nullptr, nullptr,
                        PRM_Callback(), nullptr, 1, nullptr, nullptr);
    t[4] = PRM_Template(PRM_FILE, 1, &outputFileName, nullptr, nullptr, nullptr, PRM_Callback(),
                        &outputFileSpare, 1, nullptr, nullptr);
    t[5] = PRM_Template(PRM_ORD, 1, &playbackName, &playbackDefault, &playbackMenu, nullptr,
                        PRM_Callback(), nullptr, 1, nullptr, nullptr);
    t[6] = PRM_Template(PRM_INT, 1, &toleranceName, &toleranceDefault, nullptr, &toleranceRange,
                        PRM_Callback(), nullptr, 1, nullptr, nullptr);
    t[7] = PRM_Template(PRM_TOGGLE, 1, &cropName, &cropDefault, nullptr, nullptr, PRM_Callback(),
                        nullptr, 1, nullptr, nullptr);
    t[8] = PRM_Template(PRM_ORD, 1, &coloursName, &coloursDefault, &coloursMenu, nullptr,
                        PRM_Callback(), nullptr, 1, nullptr, nullptr);
    t[9] = PRM_Template(PRM_ORD, 1, &methodName, &methodDefault, &methodMenu, nullptr,
                        PRM_Callback(), nullptr, 1, nullptr, nullptr);
    // A label of no values with an empty name, there only to leave room above the second
    // separator.
    t[10] = PRM_Template(PRM_LABEL, 0, &spaceName, nullptr, nullptr, nullptr, PRM_Callback(),
                         nullptr, 1, nullptr, nullptr);
    t[11] = PRM_Template(PRM_SEPARATOR, 0, &separator2Name, nullptr, nullptr, nullptr,
                         PRM_Callback(), nullptr, 1, nullptr, nullptr);
    // The default fills the field on a new node, and the callback runs when the field is changed
    // and puts the same text back.
    t[12] = PRM_Template(PRM_STRING_E, singleLineType, 1, &attributionName, &attributionDefault,
                         nullptr, nullptr, PRM_Callback(restoreAttribution), nullptr, 1, nullptr,
                         nullptr);
    // The host is given no count and reads entries until it meets this one, so it must stay last.
    t[13] = PRM_Template(PRM_LIST_TERMINATOR, 1, nullptr, nullptr, nullptr, nullptr, PRM_Callback(),
                         nullptr, 1, nullptr, nullptr);
    return nodeTemplates;
}

int restoreAttribution(void *node, int, fpreal time, const PRM_Template *)
{
    if (!node)
        return 0;
    UT_String value(ROP_ZEMBRA_ATTRIBUTION);
    // The pointer arrives untyped and must be that of an OP_Node. The text is set as a literal, so
    // it is not evaluated as an expression, at component 0, the only one the parameter has.
    static_cast<OP_Node *>(node)->setString(value, CH_STRING_LITERAL, attributionToken, 0, time);
    return 0;
}
