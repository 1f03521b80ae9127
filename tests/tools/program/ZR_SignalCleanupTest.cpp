#include "ZR_SignalCleanup.h"

#include "GIF_Limits.h"
#include "ZR_ExrTestFile.h"

#include <ROP_ZembraFrameStore.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Only what this process holds open goes: another render's temporary file
// in the same folder, closed here, and the process's other files stay.
TEST(SignalCleanup, RemovesOnlyTheTemporaryFilesThisProcessHoldsOpen)
{
    ZR_TestFolder folder;
    const std::string ours = folder.file(GIF_TemporaryName::of("out.gif", 0x00c0ffeeu));
    const std::string theirs = folder.file(GIF_TemporaryName::of("out.gif", 0x0badf00du));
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

// The driver's frame store, where it cannot make its file without a name,
// names it for a moment as its own: a stop in that moment removes it too.
TEST(SignalCleanup, RemovesTheFrameFileOfTheDriverWhileItHasAName)
{
    ZR_TestFolder folder;
    const std::string frames = folder.file(ROP_ZembraFrameStore::namedFileName(0x00c0ffeeu));
    std::FILE *held = std::fopen(frames.c_str(), "wb");
    ASSERT_TRUE(held);

    ZR_removeOpenTemporaryFiles();
    EXPECT_FALSE(std::filesystem::exists(frames));
    std::fclose(held);
}

}  // namespace
