#pragma once

#include <CH/CH_StringMeaning.h>
#include <SYS/SYS_Types.h>

// A parameter's default: a number for numeric parameters, a text (or none)
// for string parameters. The text is borrowed.
class SYS_API PRM_Default {
public:
    PRM_Default(fpreal number = 0, const char *text = nullptr,
                CH_StringMeaning meaning = CH_STRING_LITERAL);

    fpreal getFloat() const { return myNumber; }
    const char *getString() const { return myText; }
    CH_StringMeaning getStringMeaning() const { return myMeaning; }

private:
    fpreal myNumber;
    const char *myText;
    CH_StringMeaning myMeaning;
};
