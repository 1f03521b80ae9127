/*
 * Checks the names given to temporary files: a dot, the target's name, a fixed mark, eight
 * lowercase hexadecimal digits and a closing .tmp. The parameterised cases put good and broken
 * spellings to matches(). The later tests build names with of() and ask matchesTarget() whether a
 * name belongs to a given target.
 */
#include "GIF_Limits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char *caseName;
    const char *name;
    bool isTemporary;
};

class TemporaryNameForm : public testing::TestWithParam<NameCase> {};

}  // namespace

TEST_P(TemporaryNameForm, TellsTheWritersTemporaryFiles)
{
    EXPECT_EQ(GIF_TemporaryName::matches(GetParam().name), GetParam().isTemporary);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNameForm,
    testing::Values(NameCase{"Temporary", ".shot.gif.zembra-0123abcd.tmp", true},
                    NameCase{"OneLetterTarget", ".a.zembra-ffffffff.tmp", true},
                    NameCase{"TargetItself", "shot.gif", false},
                    NameCase{"WithoutLeadingDot", "shot.gif.zembra-0123abcd.tmp", false},
                    NameCase{"NoTargetName", ".zembra-0123abcd.tmp", false},
                    NameCase{"UpperCaseDigits", ".shot.gif.zembra-0123ABCD.tmp", false},
                    NameCase{"SevenDigits", ".shot.gif.zembra-0123abc.tmp", false},
                    NameCase{"NineDigits", ".shot.gif.zembra-0123abcde.tmp", false},
                    NameCase{"OtherEnd", ".shot.gif.zembra-0123abcd.tmpx", false},
                    NameCase{"OtherMark", ".shot.gif.zebra-0123abcd.tmp", false}),
    [](const testing::TestParamInfo<NameCase> &info) { return info.param.caseName; });

TEST(TemporaryName, SpellsTheDrawInEightLowercaseDigits)
{
    EXPECT_EQ(GIF_TemporaryName::of("shot.gif", 0x00c0ffeeu), ".shot.gif.zembra-00c0ffee.tmp");
    EXPECT_TRUE(GIF_TemporaryName::matchesTarget(".shot.gif.zembra-00c0ffee.tmp", "shot.gif"));
    // Both refusals involve names with a common ending: hot.gif ends shot.gif, and shot.gif ends
    // ashot.gif. A comparison from the end alone would accept them.
    EXPECT_FALSE(GIF_TemporaryName::matchesTarget(".shot.gif.zembra-00c0ffee.tmp", "hot.gif"));
    EXPECT_FALSE(GIF_TemporaryName::matchesTarget(".ashot.gif.zembra-00c0ffee.tmp", "shot.gif"));
}

// A name that long would not fit a file system's 255 bytes once marked.
TEST(TemporaryName, KeepsOnlyTheStartOfALongTargetName)
{
    // The dot, mark, digits and ending add 1 + 8 + 8 + 4 = 21 bytes, so 250 would become 271.
    const std::string target(250, 'n');
    const std::string name = GIF_TemporaryName::of(target, 0xffffffffu);
    EXPECT_EQ(name, "." + target.substr(0, GIF_keptNameBytes) + ".zembra-ffffffff.tmp");
    EXPECT_LE(name.size(), 255u);
    // The full target must still match, although the name holds only its start.
    EXPECT_TRUE(GIF_TemporaryName::matchesTarget(name, target));
}
