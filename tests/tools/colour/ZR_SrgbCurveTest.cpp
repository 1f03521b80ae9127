#include "ZR_SrgbCurve.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Transfer {
    const char *caseName;
    float linear;
    float want;
};

void PrintTo(const Transfer &c, std::ostream *os) { *os << c.caseName; }

class SrgbTransfer : public testing::TestWithParam<Transfer> {};

// Expected values are the piecewise sRGB curve evaluated in double precision.
TEST_P(SrgbTransfer, FollowsThePiecewiseCurve)
{
    const Transfer &c = GetParam();
    const float have = ZR_srgbFromLinear(c.linear);
    EXPECT_NEAR(have, c.want, 2e-6f)
        << "linear " << c.linear << ": have " << have << ", want " << c.want;
}

INSTANTIATE_TEST_SUITE_P(
    Values, SrgbTransfer,
    testing::Values(Transfer{"Zero", 0.0f, 0.0f}, Transfer{"LinearSegment", 0.001f, 0.01292f},
                    Transfer{"AtTheKnee", 0.0031308f, 0.0404499f},
                    Transfer{"JustAboveTheKnee", 0.0031309f, 0.0404512f},
                    Transfer{"MiddleGrey", 0.18f, 0.4613561f}, Transfer{"Half", 0.5f, 0.7353570f},
                    Transfer{"One", 1.0f, 1.0f}, Transfer{"AboveOne", 2.0f, 1.3532560f},
                    Transfer{"Negative", -0.5f, -6.46f}),
    [](const testing::TestParamInfo<Transfer> &info) { return info.param.caseName; });

TEST(SrgbTransferSpecial, KeepsNaNAndInfinity)
{
    EXPECT_TRUE(std::isnan(ZR_srgbFromLinear(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(ZR_srgbFromLinear(std::numeric_limits<float>::infinity()),
              std::numeric_limits<float>::infinity());
}

}  // namespace

namespace {

// Sanitizer builds check every sixteenth float of the exhaustive ranges.
#if defined(__SANITIZE_ADDRESS__)
const uint32_t floatStride = 16;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const uint32_t floatStride = 16;
#else
const uint32_t floatStride = 1;
#endif
#else
const uint32_t floatStride = 1;
#endif

uint32_t bitsOf(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string showFloat(float v)
{
    std::ostringstream text;
    text << std::setprecision(9) << v << " (0x" << std::hex << bitsOf(v) << ")";
    return text.str();
}

// Runs the values through the many-value form in place and returns the
// first one whose bits differ from the single-value form, or "".
std::string firstDifference(std::vector<float> values)
{
    const std::vector<float> linear = values;
    ZR_srgbFromLinearFloats(reinterpret_cast<uint8_t *>(values.data()), values.size(),
                            sizeof(float));
    for (size_t i = 0; i < values.size(); ++i) {
        const float want = ZR_srgbFromLinear(linear[i]);
        if (bitsOf(values[i]) != bitsOf(want))
            return "linear " + showFloat(linear[i]) + ": have " + showFloat(values[i]) + ", want " +
                   showFloat(want);
    }
    return "";
}

// Every stride-th float from first up to last, both included, fed through
// in blocks.
std::string firstDifferenceIn(uint32_t first, uint32_t last, uint32_t stride)
{
    const size_t block = 1 << 16;
    std::vector<float> values;
    values.reserve(block);
    for (uint64_t bits = first; bits <= last; bits += stride) {
        values.push_back(floatOf(uint32_t(bits)));
        if (values.size() == block || bits + stride > last) {
            const std::string difference = firstDifference(values);
            if (!difference.empty())
                return difference;
            values.clear();
        }
    }
    return "";
}

struct FloatRange {
    const char *caseName;
    float first;
    float last;
    uint32_t stride;
};

void PrintTo(const FloatRange &c, std::ostream *os) { *os << c.caseName; }

class SrgbTransferMany : public testing::TestWithParam<FloatRange> {};

TEST_P(SrgbTransferMany, GivesTheSingleValueBits)
{
    const FloatRange &c = GetParam();
    EXPECT_EQ(firstDifferenceIn(bitsOf(c.first), bitsOf(c.last), c.stride * floatStride), "");
}

// Every float from just below the knee to 2, where a picture's values lie;
// a sample of every binade below the knee and above 2, up to the largest
// float, and of the negative values.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SrgbTransferMany,
    testing::Values(FloatRange{"NearZeroUpToTheKnee", 0.0f, 0.0032f, 97},
                    FloatRange{"KneeToOne", 0.0031f, 1.0f, 1},
                    FloatRange{"OneToTwo", 1.0f, 2.0f, 1},
                    FloatRange{"TwoToLargest", 2.0f, std::numeric_limits<float>::max(), 257},
                    FloatRange{"NegativeDownToMinusTwo", -0.0f, -2.0f, 127}),
    [](const testing::TestParamInfo<FloatRange> &test) { return test.param.caseName; });

struct EdgeValues {
    const char *caseName;
    std::vector<uint32_t> bits;
};

void PrintTo(const EdgeValues &c, std::ostream *os) { *os << c.caseName; }

class SrgbTransferEdges : public testing::TestWithParam<EdgeValues> {};

// Each value in every lane of a vector and in the rest after the vectors:
// the lanes next to it must not change its answer.
TEST_P(SrgbTransferEdges, GiveTheSingleValueBitsInEveryLane)
{
    const EdgeValues &c = GetParam();
    const float fillers[] = {0.5f, 0.001f, std::numeric_limits<float>::quiet_NaN()};
    for (uint32_t bits : c.bits)
        for (float filler : fillers)
            for (size_t lane = 0; lane < 7; ++lane) {
                std::vector<float> values(7, filler);
                values[lane] = floatOf(bits);
                EXPECT_EQ(firstDifference(values), "") << "in lane " << lane;
            }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SrgbTransferEdges,
    testing::Values(EdgeValues{"NaNs",
                               {0x7fc00000u, 0x7fc00001u, 0x7f800001u, 0x7fbfffffu, 0x7fffffffu,
                                0xffc00000u, 0xff800001u, 0xffffffffu}},
                    EdgeValues{"Infinities", {0x7f800000u, 0xff800000u}},
                    EdgeValues{"ZerosAndSubnormals",
                               {0x00000000u, 0x80000000u, 0x00000001u, 0x007fffffu, 0x80000001u,
                                0x807fffffu, 0x00800000u}},
                    EdgeValues{"AroundTheKnee",
                               {bitsOf(0.0031308f) - 1, bitsOf(0.0031308f), bitsOf(0.0031308f) + 1,
                                bitsOf(0.0031308f) + 2}},
                    EdgeValues{
                        "AroundOne",
                        {bitsOf(1.0f) - 2, bitsOf(1.0f) - 1, bitsOf(1.0f), bitsOf(1.0f) + 1}},
                    EdgeValues{"Huge",
                               {bitsOf(std::numeric_limits<float>::max()),
                                bitsOf(std::numeric_limits<float>::max()) - 1, bitsOf(0x1p127f),
                                bitsOf(0x1p64f), bitsOf(-0x1p127f)}}),
    [](const testing::TestParamInfo<EdgeValues> &test) { return test.param.caseName; });

// Values three floats apart are transferred; the ones between them are
// left.
TEST(SrgbTransferSpaced, TouchesOnlyEveryStepthValue)
{
    std::vector<float> values(3 * 41);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) / 64.0f;
    std::vector<float> have = values;
    ZR_srgbFromLinearFloats(reinterpret_cast<uint8_t *>(have.data()), 41, 3 * sizeof(float));
    for (size_t i = 0; i < values.size(); ++i) {
        const float want = i % 3 == 0 ? ZR_srgbFromLinear(values[i]) : values[i];
        EXPECT_EQ(bitsOf(have[i]), bitsOf(want)) << "value " << i;
    }
}

// The half nearest to the transfer of the half's value, as the file reader
// stored it before there was a table.
uint16_t plainHalf(uint16_t bits)
{
    Imath::half h;
    h.setBits(bits);
    return Imath::half(ZR_srgbFromLinear(float(h))).bits();
}

TEST(SrgbTransferHalves, GiveTheNearestHalfForEveryHalf)
{
    for (size_t step : {size_t(1), size_t(3)}) {
        std::vector<uint16_t> bits(size_t(1 << 16) * step);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = uint16_t(i / step);
        ZR_srgbFromLinearHalves(reinterpret_cast<uint8_t *>(bits.data()), 1 << 16,
                                step * sizeof(uint16_t));
        for (size_t i = 0; i < bits.size(); ++i) {
            const auto linear = uint16_t(i / step);
            const uint16_t want = i % step == 0 ? plainHalf(linear) : linear;
            ASSERT_EQ(bits[i], want) << "half 0x" << std::hex << linear << ", step " << step;
        }
    }
}

// Hand-worked: 0.5 is the half 0x3800; the curve gives 0.735357 there, whose
// nearest half is 0x39e2, (1 + 482/1024) / 2 = 0.7353516, the next ones
// 2^-11 away.
TEST(SrgbTransferHalves, MapsHalfToItsWorkedHalf)
{
    uint16_t bits = 0x3800;
    ZR_srgbFromLinearHalves(reinterpret_cast<uint8_t *>(&bits), 1, 2);
    EXPECT_EQ(bits, 0x39e2);
}

}  // namespace
