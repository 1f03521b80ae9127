#pragma once

#include <string>
#include <vector>

// A file name with the host's frame variables in it, as a user types it into
// a file parameter: $F is the frame number as rendered, $F2 ... $F9 the same
// zero-padded to that many digits (a minus sign counts as a digit, as in
// printf), and ${F}, ${F4} the same with braces, for a name that goes on
// with letters or digits right after the variable. The usual sequence
// notations are read as well: "#" is the frame number padded to four
// digits, a run of two or more "#" padded to as many digits as there are
// "#" ("##" two, "###" three), and "%d", "%0Nd" (N from 1 to 9) are the
// printf forms; any other "%" is part of the name. A name without variables
// names the same file for every frame.
class ZR_FramePattern {
public:
    // False, with a one-line message naming what is wrong, when the pattern
    // is empty, holds a variable other than F, F2 ... F9, a '$' with no name
    // after it, or a '{' without its '}'.
    static bool parse(const std::string &pattern, ZR_FramePattern &result, std::string &message);

    const std::string &text() const { return patternText; }

    // True when the file name depends on the frame.
    bool hasFrameVariable() const;

    std::string expand(int frame) const;

    // The frame whose name is exactly name, as expand gives it (so
    // "shot.01.exr" is no frame of "shot.$F4.exr"). False when there is
    // none, or when the pattern has no frame variable.
    bool frameOf(const std::string &name, int &frame) const;

private:
    struct Piece {
        std::string literal;
        // 0: the piece is only its literal; otherwise the frame number
        // follows the literal, padded to this many digits (1: unpadded).
        int frameDigits = 0;
    };

    std::string patternText;
    std::vector<Piece> pieces;
};
