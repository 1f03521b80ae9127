/*
 * Checks how a file name pattern is parsed, expanded to the name of a frame and matched back from
 * a name to its frame number. Three tables drive the parameterised tests: patterns that expand,
 * patterns that parse must refuse with a message, and names that frameOf must accept or reject.
 * Each test parses its pattern first, and where a pattern is meant to be good the test stops if
 * that fails, since the later calls need a parsed pattern. A new case is normally one more row in
 * the table it belongs to.
 */
#include "ZR_FramePattern.h"

#include <gtest/gtest.h>

namespace {

struct Expansion {
    // Ends the name of the generated test, so GoogleTest needs it to be unique within its table
    // and made of letters, digits and underscores.
    const char *caseName;
    const char *pattern;
    int frame;
    const char *want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failure would show the struct as raw bytes.
void PrintTo(const Expansion &c, std::ostream *os) { *os << c.caseName; }

class FramePatternExpansion : public testing::TestWithParam<Expansion> {};

TEST_P(FramePatternExpansion, NamesTheFrameAsTheHostDoes)
{
    const Expansion &c = GetParam();
    ZR_FramePattern pattern;
    std::string message;
    ASSERT_TRUE(ZR_FramePattern::parse(c.pattern, pattern, message)) << message;
    EXPECT_EQ(pattern.expand(c.frame), c.want)
        << "pattern \"" << c.pattern << "\", frame " << c.frame;
}

// The padding is a least width, not a fixed one: $F4 gives 0007 for 7 but 12345 in full. A minus
// sign counts towards it, so -3 becomes -003. One # stands for four digits, while two or three
// stand for as many as there are. Of the percent forms, %d and %04d are replaced, but %4d, without
// its zero, stays as literal text. Braces end the variable's name where the text after it would
// run on: ${F}0 for frame 9 gives 90.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FramePatternExpansion,
    testing::Values(Expansion{"Unpadded", "shot.$F.exr", 7, "shot.7.exr"},
                    Expansion{"UnpaddedLarge", "shot.$F.exr", 1234, "shot.1234.exr"},
                    Expansion{"PaddedFour", "shot.$F4.exr", 7, "shot.0007.exr"},
                    Expansion{"PaddedFourLonger", "shot.$F4.exr", 12345, "shot.12345.exr"},
                    Expansion{"PaddedTwo", "f$F2.exr", 3, "f03.exr"},
                    Expansion{"PaddedNine", "$F9", 42, "000000042"},
                    Expansion{"ZeroFrame", "$F4.exr", 0, "0000.exr"},
                    Expansion{"NegativePadded", "$F4.exr", -3, "-003.exr"},
                    Expansion{"NegativeUnpadded", "$F.exr", -3, "-3.exr"},
                    Expansion{"Braces", "shot${F4}b.exr", 9, "shot0009b.exr"},
                    Expansion{"BracesUnpadded", "shot${F}0.exr", 9, "shot90.exr"},
                    Expansion{"TwoVariables", "$F/img.$F3.exr", 5, "5/img.005.exr"},
                    Expansion{"OnlyVariable", "$F", 48, "48"},
                    Expansion{"NoVariable", "still.exr", 12, "still.exr"},
                    Expansion{"DirectoryPath", "/tmp/render v2/beauty.$F4.exr", 1,
                              "/tmp/render v2/beauty.0001.exr"},
                    Expansion{"HashIsFourDigits", "shot.#.exr", 7, "shot.0007.exr"},
                    Expansion{"TwoHashes", "shot.##.exr", 7, "shot.07.exr"},
                    Expansion{"ThreeHashes", "shot.###.exr", 1001, "shot.1001.exr"},
                    Expansion{"PrintfPadded", "shot.%04d.exr", 7, "shot.0007.exr"},
                    Expansion{"PrintfUnpadded", "shot.%d.exr", 1001, "shot.1001.exr"},
                    Expansion{"OtherPercentIsLiteral", "50%off.%4d.%x.exr", 3, "50%off.%4d.%x.exr"},
                    Expansion{"PercentAtEnd", "shot.%", 3, "shot.%"}),
    [](const testing::TestParamInfo<Expansion> &info) { return info.param.caseName; });

TEST(FramePattern, TellsWhetherTheNameDependsOnTheFrame)
{
    ZR_FramePattern pattern;
    std::string message;
    ASSERT_TRUE(ZR_FramePattern::parse("a.$F4.exr", pattern, message));
    EXPECT_TRUE(pattern.hasFrameVariable());
    // The same object is parsed into again, so this also checks that the variable of the first
    // pattern does not linger.
    ASSERT_TRUE(ZR_FramePattern::parse("a.exr", pattern, message));
    EXPECT_FALSE(pattern.hasFrameVariable());
}

struct BadPattern {
    const char *caseName;
    const char *pattern;
    // A part of the message, not the whole, so the wording around it may change without touching
    // the table.
    const char *wantInMessage;
};

void PrintTo(const BadPattern &c, std::ostream *os) { *os << c.caseName; }

class FramePatternRefusal : public testing::TestWithParam<BadPattern> {};

TEST_P(FramePatternRefusal, NamesWhatIsWrong)
{
    const BadPattern &c = GetParam();
    ZR_FramePattern pattern;
    std::string message;
    EXPECT_FALSE(ZR_FramePattern::parse(c.pattern, pattern, message));
    EXPECT_NE(message.find(c.wantInMessage), std::string::npos)
        << "have \"" << message << "\", want it to contain \"" << c.wantInMessage << "\"";
    // The message must stay on one line, whatever the pattern held.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// A variable's name takes in all the letters and digits that follow the dollar, so $F10 is refused
// as a whole and not read as $F1 followed by 0. Paddings of 0 and 10 lie just outside what is
// accepted, and ten # in a row exceed the same limit of 9. Empty braces count as a variable with
// an empty name, which is why their message differs from that of a lone dollar.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FramePatternRefusal,
    testing::Values(BadPattern{"Empty", "", "the file name is empty"},
                    BadPattern{"UnknownVariable", "shot.$HIP.exr", "unknown variable \"$HIP\""},
                    BadPattern{"NameRunsOn", "shot.$F4x.exr", "unknown variable \"$F4x\""},
                    BadPattern{"PaddingZero", "shot.$F0.exr", "unknown variable \"$F0\""},
                    BadPattern{"PaddingTen", "shot.$F10.exr", "unknown variable \"$F10\""},
                    BadPattern{"FloatFrame", "shot.$FF.exr", "unknown variable \"$FF\""},
                    BadPattern{"LoneDollar", "shot.$.exr", "\"$\" without a variable name"},
                    BadPattern{"DollarAtEnd", "shot$", "\"$\" without a variable name"},
                    BadPattern{"UnclosedBrace", "shot.${F4.exr", "\"${\" without \"}\""},
                    BadPattern{"EmptyBraces", "shot.${}.exr", "unknown variable \"$\""},
                    BadPattern{"TenHashes", "shot.##########.exr", "more than 9 \"#\" in a row"}),
    [](const testing::TestParamInfo<BadPattern> &info) { return info.param.caseName; });

struct FrameName {
    const char *caseName;
    const char *pattern;
    const char *name;
    // -999 when the name is no frame of the pattern.
    int want;
};

void PrintTo(const FrameName &c, std::ostream *os) { *os << c.caseName; }

class FramePatternFrameOf : public testing::TestWithParam<FrameName> {};

TEST_P(FramePatternFrameOf, TakesOnlyTheNameTheFrameExpandsTo)
{
    const FrameName &c = GetParam();
    ZR_FramePattern pattern;
    std::string message;
    ASSERT_TRUE(ZR_FramePattern::parse(c.pattern, pattern, message)) << message;
    // Starts at the value that marks a refusal, so the second check below also proves that a
    // refused name leaves frame untouched. No row can therefore use -999 as a real frame.
    int frame = -999;
    EXPECT_EQ(pattern.frameOf(c.name, frame), c.want != -999);
    EXPECT_EQ(frame, c.want);
}

// A name counts only if expanding the found frame gives that same name: shot.07.exr fails for $F4
// because frame 7 is written 0007. In shot90.exr the last 0 belongs to the pattern shot${F}0.exr,
// so the frame is 9, not 90. Two variables must agree on one frame, and 99999999999 is refused as
// it does not fit an int. A pattern without a variable yields no frame even for its own name.
INSTANTIATE_TEST_SUITE_P(
    Names, FramePatternFrameOf,
    testing::Values(FrameName{"Padded", "shot.$F4.exr", "shot.1001.exr", 1001},
                    FrameName{"PaddedSmall", "shot.$F4.exr", "shot.0007.exr", 7},
                    FrameName{"PaddedLonger", "shot.$F4.exr", "shot.12345.exr", 12345},
                    FrameName{"ShortPadding", "shot.$F4.exr", "shot.07.exr", -999},
                    FrameName{"ExtraPadding", "shot.$F4.exr", "shot.00007.exr", -999},
                    FrameName{"UnpaddedRefusesZeros", "shot.$F.exr", "shot.07.exr", -999},
                    FrameName{"Negative", "shot.$F4.exr", "shot.-003.exr", -3},
                    FrameName{"OtherEnding", "shot.$F4.exr", "shot.0001.png", -999},
                    FrameName{"OtherStart", "shot.$F4.exr", "shoot.0001.exr", -999},
                    FrameName{"NoDigits", "shot.$F4.exr", "shot..exr", -999},
                    FrameName{"DigitsRunOnIntoTheName", "shot${F}0.exr", "shot90.exr", 9},
                    FrameName{"TwoVariablesAgree", "$F/img.$F3.exr", "5/img.005.exr", 5},
                    FrameName{"TwoVariablesDisagree", "$F/img.$F3.exr", "5/img.006.exr", -999},
                    FrameName{"Hash", "plate.#.tif", "plate.0012.tif", 12},
                    FrameName{"Printf", "plate.%03d.png", "plate.012.png", 12},
                    FrameName{"TooLargeForAFrame", "shot.$F.exr", "shot.99999999999.exr", -999},
                    FrameName{"NoVariable", "still.exr", "still.exr", -999}),
    [](const testing::TestParamInfo<FrameName> &info) { return info.param.caseName; });

}  // namespace
