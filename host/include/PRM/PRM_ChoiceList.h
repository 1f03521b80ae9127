#pragma once

#include <SYS/SYS_Visibility.h>

// One entry of a menu: the token that names it and the label shown. A list of
// items ends with an item that has no token.
class SYS_API PRM_Item {
public:
    PRM_Item(const char *token = nullptr, const char *label = nullptr);

    const char *getToken() const { return myToken; }
    const char *getLabel() const { return myLabel; }

private:
    const char *myToken;
    const char *myLabel;
};

// How a menu is chosen from. The stand-in keeps the code.
enum PRM_ChoiceListType : int { PRM_CHOICELIST_SINGLE = 1 };

// A parameter's menu: its items are borrowed. An ordinal parameter with a
// menu holds the index of the item chosen.
class SYS_API PRM_ChoiceList {
public:
    PRM_ChoiceList(PRM_ChoiceListType type, const PRM_Item *items);

    PRM_ChoiceListType getType() const { return myType; }
    const PRM_Item *getItems() const { return myItems; }
    // The number of items before the one without a token.
    int getCount() const;

private:
    PRM_ChoiceListType myType;
    const PRM_Item *myItems;
};
