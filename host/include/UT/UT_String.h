#pragma once

#include <SYS/SYS_Visibility.h>

#include <string>

// The host's string. A string built empty holds no text at all: c_str() is
// then null, which callers must allow for. A string built from a text, even an
// empty one, holds a copy of it.
class SYS_API UT_String {
public:
    UT_String() = default;
    UT_String(const char *text);
    UT_String(const std::string &text);
    UT_String(const UT_String &other) = default;
    UT_String(UT_String &&other) noexcept = default;
    UT_String &operator=(const UT_String &other) = default;
    UT_String &operator=(UT_String &&other) noexcept = default;
    ~UT_String();

    // Null when the string holds no text.
    const char *c_str() const { return myHasText ? myText.c_str() : nullptr; }
    const char *buffer() const { return c_str(); }
    operator const char *() const { return c_str(); }

    // True when the string holds a text of at least one character.
    bool isstring() const { return myHasText && !myText.empty(); }
    bool hasText() const { return myHasText; }
    int length() const { return static_cast<int>(myText.size()); }
    std::string toStdString() const { return myText; }

    // Drops the text, so the string holds none.
    void clear();

private:
    std::string myText;
    bool myHasText = false;
};
