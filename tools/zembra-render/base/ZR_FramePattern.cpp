#include "ZR_FramePattern.h"

#include "ZR_PrintableText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Frame digits for a variable name: 1 for F, n for Fn (n from 2 to 9), 0 for
// any other name.
int frameDigitsOf(const std::string &name)
{
    if (name == "F")
        return 1;
    if (name.size() == 2 && name[0] == 'F' && name[1] >= '2' && name[1] <= '9')
        return name[1] - '0';
    return 0;
}

// The length of a "#" run, "%d" or "%0Nd" at pattern[at], with the digits
// it pads to; 0 when none starts there.
size_t sequenceNotation(const std::string &pattern, size_t at, int &digits)
{
    if (pattern[at] == '#') {
        size_t end = at;
        while (end < pattern.size() && pattern[end] == '#')
            ++end;
        const size_t run = end - at;
        digits = run == 1 ? 4 : int(std::min<size_t>(run, 99));
        return run;
    }
    if (pattern[at] != '%')
        return 0;
    if (pattern.compare(at, 2, "%d") == 0) {
        digits = 1;
        return 2;
    }
    if (at + 3 < pattern.size() && pattern[at + 1] == '0' && pattern[at + 2] >= '1' &&
        pattern[at + 2] <= '9' && pattern[at + 3] == 'd') {
        digits = pattern[at + 2] - '0';
        return 4;
    }
    return 0;
}

}  // namespace

bool ZR_FramePattern::parse(const std::string &pattern, ZR_FramePattern &result,
                            std::string &message)
{
    const std::string quoted = ZR_quotedPath(pattern);
    if (pattern.empty()) {
        message = "bad frame pattern \"\": the file name is empty";
        return false;
    }

    ZR_FramePattern parsed;
    parsed.patternText = pattern;
    Piece piece;
    size_t i = 0;
    while (i < pattern.size()) {
        if (const size_t taken = sequenceNotation(pattern, i, piece.frameDigits)) {
            if (piece.frameDigits > 9) {
                message = "bad frame pattern " + quoted + ": more than 9 \"#\" in a row";
                return false;
            }
            parsed.pieces.push_back(piece);
            piece = Piece();
            i += taken;
            continue;
        }
        if (pattern[i] != '$') {
            piece.literal += pattern[i++];
            continue;
        }

        std::string name;
        size_t next = i + 1;
        if (next < pattern.size() && pattern[next] == '{') {
            const size_t close = pattern.find('}', next + 1);
            if (close == std::string::npos) {
                message = "bad frame pattern " + quoted + ": \"${\" without \"}\"";
                return false;
            }
            name = pattern.substr(next + 1, close - next - 1);
            next = close + 1;
        } else if (next < pattern.size() && isNameStart(pattern[next])) {
            // Names run as far as they can, as in the host: $F4x is the
            // variable F4x, not $F4 followed by x.
            size_t end = next;
            while (end < pattern.size() && isNameChar(pattern[end]))
                ++end;
            name = pattern.substr(next, end - next);
            next = end;
        } else {
            message = "bad frame pattern " + quoted + ": \"$\" without a variable name after it";
            return false;
        }

        const int digits = frameDigitsOf(name);
        if (digits == 0) {
            message = "bad frame pattern " + quoted + ": unknown variable \"$" +
                      ZR_printable(name) + "\" (use $F, or $F2 to $F9 for padded numbers)";
            return false;
        }
        piece.frameDigits = digits;
        parsed.pieces.push_back(piece);
        piece = Piece();
        i = next;
    }
    if (!piece.literal.empty())
        parsed.pieces.push_back(piece);

    result = parsed;
    return true;
}

bool ZR_FramePattern::hasFrameVariable() const
{
    for (const Piece &piece : pieces)
        if (piece.frameDigits != 0)
            return true;
    return false;
}

std::string ZR_FramePattern::expand(int frame) const
{
    std::string name;
    for (const Piece &piece : pieces) {
        name += piece.literal;
        if (piece.frameDigits != 0) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%0*d", piece.frameDigits, frame);
            name += digits;
        }
    }
    return name;
}

bool ZR_FramePattern::frameOf(const std::string &name, int &frame) const
{
    // The first frame number in the name decides; the name must then be
    // exactly what that frame expands to, which settles padding, a second
    // variable and literal digits next to the number.
    // Digits may also start the literal that follows ("${F}0"), so every
    // length of the run is tried, longest first.
    size_t at = 0;
    for (const Piece &piece : pieces) {
        if (name.compare(at, piece.literal.size(), piece.literal) != 0)
            return false;
        at += piece.literal.size();
        if (piece.frameDigits == 0)
            continue;
        size_t end = at;
        if (end < name.size() && name[end] == '-')
            ++end;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9')
            ++end;
        for (; end > at; --end) {
            int number = 0;
            const auto [stop, error] = std::from_chars(name.data() + at, name.data() + end, number);
            if (error == std::errc() && stop == name.data() + end && expand(number) == name) {
                frame = number;
                return true;
            }
        }
        return false;
    }
    return false;
}
