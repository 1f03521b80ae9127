#pragma once

#include <PRM/PRM_Callback.h>
#include <PRM/PRM_Type.h>
#include <SYS/SYS_Visibility.h>

class PRM_ChoiceList;
class PRM_ConditionalBase;
class PRM_Default;
class PRM_Name;
class PRM_Range;
class PRM_SpareData;

// One parameter's description. Lists of templates are arrays ending in an
// entry of type PRM_LIST_TERMINATOR. Every record a template points at is
// borrowed. A default pointer, when set, points at one PRM_Default per value
// of the parameter (vector size of them, at least one).
class SYS_API PRM_Template {
public:
    // A terminator of size 0 with nothing attached.
    PRM_Template();
    PRM_Template(PRM_Type type, int vectorSize, const PRM_Name *name,
                 const PRM_Default *defaults = nullptr, const PRM_ChoiceList *choices = nullptr,
                 const PRM_Range *range = nullptr, PRM_Callback callback = PRM_Callback(),
                 const PRM_SpareData *spare = nullptr, int group = 1, const char *help = nullptr,
                 const PRM_ConditionalBase *conditional = nullptr);
    PRM_Template(PRM_Type type, PRM_TypeExtended typeExtended, int vectorSize, const PRM_Name *name,
                 const PRM_Default *defaults = nullptr, const PRM_ChoiceList *choices = nullptr,
                 const PRM_Range *range = nullptr, PRM_Callback callback = PRM_Callback(),
                 const PRM_SpareData *spare = nullptr, int group = 1, const char *help = nullptr,
                 const PRM_ConditionalBase *conditional = nullptr);

    PRM_Type getType() const { return myType; }
    PRM_TypeExtended getTypeExtended() const { return myTypeExtended; }
    int getVectorSize() const { return myVectorSize; }
    const PRM_Name *getNamePtr() const { return myName; }
    // The name record's token, or null without one.
    const char *getToken() const;
    const PRM_Default *getFactoryDefaults() const { return myDefaults; }
    const PRM_ChoiceList *getChoiceListPtr() const { return myChoices; }
    const PRM_Range *getRangePtr() const { return myRange; }
    const PRM_Callback &getCallback() const { return myCallback; }
    const PRM_SpareData *getSparePtr() const { return mySpare; }
    int getParmGroup() const { return myGroup; }
    const char *getHelpText() const { return myHelp; }
    const PRM_ConditionalBase *getConditionalBasePtr() const { return myConditional; }

    bool isTerminator() const { return myType == PRM_LIST_TERMINATOR; }
    // The number of entries of a list before its terminator.
    static int countTemplates(const PRM_Template *list);

private:
    PRM_Type myType;
    PRM_TypeExtended myTypeExtended;
    int myVectorSize;
    const PRM_Name *myName;
    const PRM_Default *myDefaults;
    const PRM_ChoiceList *myChoices;
    const PRM_Range *myRange;
    PRM_Callback myCallback;
    const PRM_SpareData *mySpare;
    int myGroup;
    const char *myHelp;
    const PRM_ConditionalBase *myConditional;
};
