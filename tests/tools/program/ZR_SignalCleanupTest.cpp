#include "ZR_SignalCleanup.h"

#include "ZR_ExrTestFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

struct Name {
    const char *caseName;
    const char *name;
    bool isTemporary;
};

void PrintTo(const Name &c, std::ostream *os) { *os << c.caseName; }

class SignalCleanupName : public testing::TestWithParam<Name> {
};

TEST_P(SignalCleanupName, IsTheWritersTemporaryFile)
{
    EXPECT_EQ(ZR_isWriterTemporaryName(GetParam().name), GetParam().isTemporary);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SignalCleanupName,
    testing::Values(Name{"Temporary", ".shot.gif.zembra-0123abcd.tmp", true},
                    Name{"OneLetterTarget", ".a.zembra-ffffffff.tmp", true},
                    Name{"TargetItself", "shot.gif", false},
                    Name{"WithoutLeadingDot", "shot.gif.zembra-0123abcd.tmp", false},
                    Name{"NoTargetName", ".zembra-0123abcd.tmp", false},
                    Name{"UpperCaseDigits", ".shot.gif.zembra-0123ABCD.tmp", false},
                    Name{"SevenDigits", ".shot.gif.zembra-0123abc.tmp", false},
                    Name{"NineDigits", ".shot.gif.zembra-0123abcde.tmp", false},
                    Name{"OtherEnd", ".shot.gif.zembra-0123abcd.tmpx", false},
                    Name{"OtherMark", ".shot.gif.zebra-0123abcd.tmp", false}),
    [](const testing::TestParamInfo<Name> &info) { return info.param.caseName; });

// Only what this process holds open goes: another render's temporary file
// in the same folder, closed here, and the process's other files stay.
TEST(SignalCleanup, RemovesOnlyTheTemporaryFilesThisProcessHoldsOpen)
{
    ZR_TestFolder folder;
    const std::string ours = folder.file(".out.gif.zembra-00c0ffee.tmp");
    const std::string theirs = folder.file(".out.gif.zembra-0badf00d.tmp");
    const std::string other = folder.file("out.gif");
    std::ofstream(theirs) << "another render";
    std::FILE *held = std::fopen(ours.c_str(), "wb");
    std::FILE *heldOther = std::fopen(other.c_str(), "wb");
    ASSERT_TRUE(held && heldOther);

    ZR_removeOpenTemporaryFiles();
    EXPECT_FALSE(std::filesystem::exists(ours));
    EXPECT_TRUE(std::filesystem::exists(theirs));
    EXPECT_TRUE(std::filesystem::exists(other));
    std::fclose(held);
    std::fclose(heldOther);
}

}  // namespace
