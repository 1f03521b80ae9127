/*
 * Describes one parameter, and lets an array of such descriptions be walked without a separate
 * length. The name, defaults, choices, range and spare data are held by pointer, so they must
 * outlive the template.
 */
#include <PRM/PRM_Name.h>
#include <PRM/PRM_Template.h>

// A template built this way closes a list, as the last entry of baseTemplates does.
PRM_Template::PRM_Template()
    : myType(PRM_LIST_TERMINATOR), myTypeExtended(PRM_TYPE_NONE), myVectorSize(0), myName(nullptr),
      myDefaults(nullptr), myChoices(nullptr), myRange(nullptr), mySpare(nullptr), myGroup(1),
      myHelp(nullptr), myConditional(nullptr)
{
}

// Delegates to the constructor below with PRM_TYPE_NONE, so the members are set in one place.
PRM_Template::PRM_Template(PRM_Type type, int vectorSize, const PRM_Name *name,
                           const PRM_Default *defaults, const PRM_ChoiceList *choices,
                           const PRM_Range *range, PRM_Callback callback,
                           const PRM_SpareData *spare, int group, const char *help,
                           const PRM_ConditionalBase *conditional)
    : PRM_Template(type, PRM_TYPE_NONE, vectorSize, name, defaults, choices, range, callback, spare,
                   group, help, conditional)
{
}

PRM_Template::PRM_Template(PRM_Type type, PRM_TypeExtended typeExtended, int vectorSize,
                           const PRM_Name *name, const PRM_Default *defaults,
                           const PRM_ChoiceList *choices, const PRM_Range *range,
                           PRM_Callback callback, const PRM_SpareData *spare, int group,
                           const char *help, const PRM_ConditionalBase *conditional)
    : myType(type), myTypeExtended(typeExtended), myVectorSize(vectorSize), myName(name),
      myDefaults(defaults), myChoices(choices), myRange(range), myCallback(callback),
      mySpare(spare), myGroup(group), myHelp(help), myConditional(conditional)
{
}

// An unnamed template has a null token, which makes createParms skip it.
const char *PRM_Template::getToken() const { return myName ? myName->getToken() : nullptr; }

// The terminator is not counted: baseTemplates gives 5 for its six entries. A null list gives 0,
// and a list without a terminator would be read past its end.
int PRM_Template::countTemplates(const PRM_Template *list)
{
    int count = 0;
    while (list && !list[count].isTerminator())
        ++count;
    return count;
}
