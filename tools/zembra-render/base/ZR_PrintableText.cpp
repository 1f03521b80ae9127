/*
 * Escapes and quotes text for one-line messages; the quoting and listing functions all pass their
 * text through ZR_printable.
 */
#include "ZR_PrintableText.h"

#include <cstdio>

std::string ZR_printable(const std::string &text, size_t maxBytes)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // The limit counts bytes of the input, not of the result, where one byte may become four
        // characters. Text of exactly maxBytes ends without the dots.
        if (i == maxBytes)
            return result + "...";
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\')
            result += "\\\\";
        else if (c >= 0x20 && c < 0x7f)
            result += char(c);
        else {
            // Room for the backslash, the x, two hex digits and the terminating null: a newline
            // becomes \x0a.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(c));
            result += escaped;
        }
    }
    return result;
}

std::string ZR_quoted(const std::string &text) { return "\"" + ZR_printable(text) + "\""; }

std::string ZR_quotedPath(const std::string &path)
{
    return "\"" + ZR_printable(path, 4096) + "\"";
}

std::string ZR_printableList(const std::vector<std::string> &names, size_t maxNames)
{
    if (names.empty())
        return "none";
    std::string list;
    for (size_t i = 0; i < names.size() && i < maxNames; ++i)
        list += (i == 0 ? "\"" : ", \"") + ZR_printable(names[i]) + "\"";
    if (names.size() > maxNames)
        list += " and " + std::to_string(names.size() - maxNames) + " more";
    return list;
}
