/*
 * Holds text with a flag that tells a null string from an empty one.
 */
#include <UT/UT_String.h>

UT_String::UT_String(const char *text) : myText(text ? text : ""), myHasText(text != nullptr) {}

UT_String::UT_String(const std::string &text) : myText(text), myHasText(true) {}

UT_String::~UT_String() = default;

void UT_String::clear()
{
    myText.clear();
    myHasText = false;
}
