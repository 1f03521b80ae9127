/*
 * Implements the small records that parameter templates refer to: names, defaults, menu items,
 * ranges, callbacks and spare data. Most just carry their constructor arguments, while
 * PRM_SpareData copies its pairs into strings of its own and searches them by token.
 */
#include <PRM/PRM_Callback.h>
#include <PRM/PRM_ChoiceList.h>
#include <PRM/PRM_Default.h>
#include <PRM/PRM_Name.h>
#include <PRM/PRM_Range.h>
#include <PRM/PRM_SpareData.h>

PRM_Name::PRM_Name() : myToken(nullptr), myLabel(nullptr), myFlags(0) {}

PRM_Name::PRM_Name(const char *token, const char *label, int flags)
    : myToken(token), myLabel(label), myFlags(flags)
{
}

PRM_Default::PRM_Default(fpreal number, const char *text, CH_StringMeaning meaning)
    : myNumber(number), myText(text), myMeaning(meaning)
{
}

PRM_Item::PRM_Item(const char *token, const char *label) : myToken(token), myLabel(label) {}

PRM_ChoiceList::PRM_ChoiceList(PRM_ChoiceListType type, const PRM_Item *items)
    : myType(type), myItems(items)
{
}

// The item array must end with an item whose token is null; two items and that terminator count as
// 2, and a null array as 0.
int PRM_ChoiceList::getCount() const
{
    int count = 0;
    while (myItems && myItems[count].getToken())
        ++count;
    return count;
}

PRM_Range::PRM_Range(PRM_RangeFlag minFlag, fpreal minimum, PRM_RangeFlag maxFlag, fpreal maximum)
    : myMinFlag(minFlag), myMin(minimum), myMaxFlag(maxFlag), myMax(maximum)
{
}

int PRM_Callback::call(void *node, int index, fpreal time, const PRM_Template *tmpl) const
{
    return myFunc ? myFunc(node, index, time, tmpl) : 0;
}

PRM_SpareData::PRM_SpareData() = default;

PRM_SpareData::PRM_SpareData(const PRM_SpareArgs &pairs)
{
    // Null strings become empty ones, since a std::string cannot be built from null.
    for (const auto &pair : pairs)
        myPairs.emplace_back(pair.myFirst ? pair.myFirst : "", pair.mySecond ? pair.mySecond : "");
}

PRM_SpareData::~PRM_SpareData() = default;

const char *PRM_SpareData::getValue(const char *token) const
{
    if (!token)
        return nullptr;
    // The first pair with the token wins if it occurs twice. The returned text belongs to this
    // object and lives no longer than it does.
    for (const auto &pair : myPairs) {
        if (pair.first == token)
            return pair.second.c_str();
    }
    return nullptr;
}

const char *PRM_SpareData::getFileChooserModeToken() { return "file_chooser_mode"; }
const char *PRM_SpareData::getFileChooserModeValRead() { return "read"; }
const char *PRM_SpareData::getFileChooserPatternToken() { return "file_chooser_pattern"; }
const char *PRM_SpareData::getNodeFilterToken() { return "node_filter"; }
const char *PRM_SpareData::getNodeFilterValCop2() { return "cop2"; }

// This object is built during static initialization, so static initializers in other source files
// cannot count on it being ready. The token functions it calls return literals and need no such
// order.
PRM_SpareData PRM_SpareData::cop2Path(PRM_SpareArgs({{PRM_SpareData::getNodeFilterToken(),
                                                      PRM_SpareData::getNodeFilterValCop2()}}));
