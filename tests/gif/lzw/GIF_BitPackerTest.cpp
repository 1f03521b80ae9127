/*
 * Feeds the same random codes to two packers, one through putCode and one bit by bit through
 * putBit and flushSubBlock, and compares their state after each code and their files at the end. A
 * last test checks that a failed write shows in good().
 */
#include "lzw/GIF_BitPacker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> contentsOf(std::FILE *file)
{
    // The write position is the file's length, and the rewind is also what allows reading after
    // writing.
    std::fflush(file);
    std::vector<uint8_t> bytes(size_t(std::ftell(file)));
    std::rewind(file);
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    return bytes;
}

struct PackCase {
    const char *name;
    int minWidth;
    int maxWidth;
    int codes;
};

void PrintTo(const PackCase &c, std::ostream *os) { *os << c.name; }

class PackerAgainstBits : public testing::TestWithParam<PackCase> {};

// putCode packs whole bytes at a time; the result must be that of adding the
// same bits one by one with a sub-block test after each bit.
TEST_P(PackerAgainstBits, SameBytesAndSubBlocksAsBitByBit)
{
    const PackCase &c = GetParam();
    std::mt19937 random(7);
    std::FILE *wide = std::tmpfile();
    std::FILE *narrow = std::tmpfile();
    ASSERT_TRUE(wide != nullptr && narrow != nullptr);
    GIF_BitPacker packer;
    GIF_BitPacker bits;
    for (int i = 0; i < c.codes; ++i) {
        const int width = c.minWidth + int(random() % uint32_t(c.maxWidth - c.minWidth + 1));
        // The code keeps random bits above its width, so putCode must leave them out. It runs
        // before the loop, which shifts the code away.
        uint32_t code = random();
        packer.putCode(wide, code, width);
        for (int b = 0; b < width; ++b) {
            bits.putBit(code);
            code >>= 1;
            if (bits.subBlockLength == 255)
                bits.flushSubBlock(narrow);
        }
        ASSERT_EQ(packer.bitIndex, bits.bitIndex) << "after code " << i;
        ASSERT_EQ(packer.currentByte, bits.currentByte) << "after code " << i;
        ASSERT_EQ(packer.subBlockLength, bits.subBlockLength) << "after code " << i;
    }
    // Neither packer flushes its unfinished sub-block, so the files hold full ones only; the state
    // checks above cover the rest.
    EXPECT_EQ(contentsOf(wide), contentsOf(narrow));
    EXPECT_TRUE(packer.good());
    std::fclose(wide);
    std::fclose(narrow);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, PackerAgainstBits,
    testing::Values(PackCase{"NineBits", 9, 9, 5000}, PackCase{"ThreeToTwelve", 3, 12, 20000},
                    PackCase{"ZeroToThirtyTwo", 0, 32, 5000}, PackCase{"SingleBits", 1, 1, 20000}),
    [](const testing::TestParamInfo<PackCase> &info) { return info.param.name; });

TEST(BitPacker, ReportsFailedSubBlockWrite)
{
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    GIF_BitPacker packer;
    // The 255th byte completes a sub-block and so triggers the write that fails.
    for (int i = 0; i < 300; ++i)
        packer.putCode(full, 0xAB, 8);
    EXPECT_FALSE(packer.good());
    std::fclose(full);
}

}  // namespace
