/*
 * Checks conversion between 16-bit half floats and float in both directions. Widening is a lookup
 * in fpreal16::_toFloat, indexed by the half's bit pattern; narrowing is PXL_Raster::floatToHalf.
 * Chosen values tie the table to the IEEE format, loops over all 65536 patterns check NaNs and the
 * round trip, and further cases fix how narrowing rounds.
 */
#include <PXL/PXL_Raster.h>
#include <SYS/SYS_Types.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct HalfCase {
    const char *name;
    uint16 bits;
    float value;
};

void PrintTo(const HalfCase &c, std::ostream *os) { *os << c.name; }

class HalfTable : public ::testing::TestWithParam<HalfCase> {};

TEST_P(HalfTable, GivesTheIeeeValue)
{
    const HalfCase &c = GetParam();
    // The bits are the index. For 0x3555 the exponent field is 13 and the mantissa 341, so the
    // value is 2^(13-15) × (1 + 341/1024) = 0.333251953125.
    const float have = fpreal16::_toFloat[c.bits];
    EXPECT_EQ(have, c.value) << "bits 0x" << std::hex << c.bits << ": have " << have << ", want "
                             << c.value;
    // Needed because -0.0f == 0.0f holds, so the comparison above can't tell the two zeros apart.
    EXPECT_EQ(std::signbit(have), std::signbit(c.value)) << "sign of 0x" << std::hex << c.bits;
}

INSTANTIATE_TEST_SUITE_P(
    Values, HalfTable,
    ::testing::Values(
        HalfCase{"Zero", 0x0000, 0.0f}, HalfCase{"NegativeZero", 0x8000, -0.0f},
        HalfCase{"One", 0x3c00, 1.0f}, HalfCase{"Half", 0x3800, 0.5f},
        HalfCase{"MinusTwo", 0xc000, -2.0f}, HalfCase{"OneThird", 0x3555, 0.333251953125f},
        HalfCase{"Largest", 0x7bff, 65504.0f}, HalfCase{"SmallestNormal", 0x0400, 6.103515625e-05f},
        HalfCase{"SmallestSubnormal", 0x0001, 5.9604644775390625e-08f},
        HalfCase{"LargestSubnormal", 0x03ff, 6.097555160522461e-05f},
        HalfCase{"Infinity", 0x7c00, std::numeric_limits<float>::infinity()},
        HalfCase{"NegativeInfinity", 0xfc00, -std::numeric_limits<float>::infinity()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HalfTable, NanForEveryAllOnesExponentWithAMantissa)
{
    // The counter is wider than 16 bits because a uint16 would wrap to 0 and never reach 0x10000.
    for (uint32 bits = 0; bits < 0x10000u; ++bits) {
        // 0x7c00 masks the exponent and 0x3ff the mantissa: 0x7c00 itself is infinity, and 0x7c01
        // is the first NaN.
        const bool nan = (bits & 0x7c00u) == 0x7c00u && (bits & 0x3ffu) != 0;
        ASSERT_EQ(std::isnan(fpreal16::_toFloat[bits]), nan) << "bits 0x" << std::hex << bits;
    }
}

// Each finite half converted to float and back must give its own bits; this
// checks the table and the raster's narrowing against each other.
TEST(HalfTable, EveryValueNarrowsBackToItsBits)
{
    for (uint32 bits = 0; bits < 0x10000u; ++bits) {
        const float value = fpreal16::_toFloat[bits];
        // NaNs are left out of the round trip. Infinities are not, so 0x7c00 and 0xfc00 must also
        // come back unchanged, as must negative zero, 0x8000.
        if (std::isnan(value))
            continue;
        ASSERT_EQ(PXL_Raster::floatToHalf(value), bits)
            << "bits 0x" << std::hex << bits << " value " << value;
    }
}

struct NarrowCase {
    const char *name;
    float value;
    uint16 bits;
};

void PrintTo(const NarrowCase &c, std::ostream *os) { *os << c.name; }

class HalfNarrowing : public ::testing::TestWithParam<NarrowCase> {};

// Halves from 1 to 2 are 1/1024 apart, so 1 + 1/2048 lies midway between 0x3c00 and 0x3c01 and
// goes to the even 0x3c00, while 1 + 3/2048 goes up to 0x3c02. The largest half is 65504 and the
// next step would be 65536; their midpoint 65520 becomes infinity, and 65519 stays at 0x7bff.
TEST_P(HalfNarrowing, RoundsToNearestEven)
{
    const NarrowCase &c = GetParam();
    EXPECT_EQ(PXL_Raster::floatToHalf(c.value), c.bits)
        << "value " << c.value << ": want 0x" << std::hex << c.bits;
}

INSTANTIATE_TEST_SUITE_P(
    Values, HalfNarrowing,
    ::testing::Values(NarrowCase{"TieBelowOneGoesDown", 1.0f + 1.0f / 2048.0f, 0x3c00},
                      NarrowCase{"TieAboveOddGoesUp", 1.0f + 3.0f / 2048.0f, 0x3c02},
                      NarrowCase{"OverflowToInfinity", 65520.0f, 0x7c00},
                      NarrowCase{"JustBelowOverflow", 65519.0f, 0x7bff},
                      NarrowCase{"UnderflowToZero", 1e-9f, 0x0000},
                      NarrowCase{"SubnormalTieToEven", 1.5f * 5.9604644775390625e-08f, 0x0002}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
