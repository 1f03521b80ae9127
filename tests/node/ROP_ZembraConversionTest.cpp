/*
 * Checks how one pixel becomes four bytes and how a whole raster becomes a kept frame. The
 * parameterised suites call convertPixel directly with floats, halves and packing codes and
 * compare the entire byte vector, so a missing or extra byte fails as well as a wrong one. The
 * Conversion tests go through convertRaster on a node in a scene. There the canvas size and the
 * kept frames live in the node and carry over from one call to the next, so the order of calls
 * within a test matters.
 */
#include "KeptFrame.h"
#include "RasterMaker.h"

#include <HOST/HOST_Scene.h>
#include <PXL/PXL_Raster.h>
#include <ROP_Zembra.h>
#include <ROP_ZembraConversion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

// Bytes print as numbers because std::to_string promotes a uint8 to an integer, where streaming it
// directly would print a character. {64, 0, 0, 255} gives "(64,0,0,255)" and an empty vector gives
// "()".
std::string show(const Bytes &bytes)
{
    std::string text = "(";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text += (i ? "," : "") + std::to_string(bytes[i]);
    return text + ")";
}

Bytes convertFloat(float v)
{
    Bytes bytes;
    ROP_ZembraConversion::convertPixel(&v, PXL_PACK_SINGLE, PXL_FLOAT32, bytes);
    return bytes;
}

struct ValueCase {
    const char *name;
    float value;
    // The expected red byte alone; the test adds green 0, blue 0 and alpha 255, which a
    // single-component pixel gets whatever its value.
    uint8 byte;
};

// GoogleTest finds this overload through the argument's type and uses it to print the parameter;
// without it the struct would be shown as raw bytes, pointer included.
void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

class FloatComponent : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FloatComponent, BecomesFloorOfTimes256Saturated)
{
    const ValueCase &c = GetParam();
    const Bytes have = convertFloat(c.value);
    const Bytes want = {c.byte, 0, 0, 255};
    EXPECT_EQ(have, want) << "value " << c.value << ": have " << show(have) << ", want "
                          << show(want);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatComponent,
    ::testing::Values(ValueCase{"MinusOne", -1.0f, 0}, ValueCase{"Zero", 0.0f, 0},
                      ValueCase{"OneIn512", 1.0f / 512, 0}, ValueCase{"OneIn256", 1.0f / 256, 1},
                      ValueCase{"Half", 0.5f, 128}, ValueCase{"JustBelowOne", 0.999f, 255},
                      ValueCase{"One", 1.0f, 255}, ValueCase{"SevenAndAHalf", 7.5f, 255},
                      ValueCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
                      ValueCase{"Infinity", std::numeric_limits<float>::infinity(), 255},
                      ValueCase{"NegativeInfinity", -std::numeric_limits<float>::infinity(), 0},
                      ValueCase{"LargestBelowOne", std::nextafter(1.0f, 0.0f), 255}),
    [](const auto &info) { return std::string(info.param.name); });

struct HalfCase {
    const char *name;
    // An IEEE half: one sign bit, five exponent bits with a bias of 15, ten fraction bits. 0x1c00
    // has exponent 7, so it is 2^(7 - 15) = 1/256 and maps to byte 1; 0x3bff is 1 - 2^-11, which
    // scales to 255.875 and maps to 255.
    uint16 bits;
    uint8 byte;
};

void PrintTo(const HalfCase &c, std::ostream *os) { *os << c.name; }

class HalfComponent : public ::testing::TestWithParam<HalfCase> {};

TEST_P(HalfComponent, IsLookedUpThenMappedLikeAFloat)
{
    const HalfCase &c = GetParam();
    Bytes have;
    ROP_ZembraConversion::convertPixel(&c.bits, PXL_PACK_SINGLE, PXL_FLOAT16, have);
    const Bytes want = {c.byte, 0, 0, 255};
    // std::hex stays set on the stream, but show returns finished text, so the byte lists remain
    // decimal.
    EXPECT_EQ(have, want) << "half 0x" << std::hex << c.bits << ": have " << show(have) << ", want "
                          << show(want);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HalfComponent,
    ::testing::Values(HalfCase{"Half", 0x3800, 128}, HalfCase{"One", 0x3c00, 255},
                      HalfCase{"OneIn256", 0x1c00, 1}, HalfCase{"LargestBelowOne", 0x3bff, 255},
                      HalfCase{"SmallestSubnormal", 0x0001, 0}, HalfCase{"MinusOne", 0xbc00, 0},
                      HalfCase{"Infinity", 0x7c00, 255}, HalfCase{"NegativeInfinity", 0xfc00, 0},
                      HalfCase{"NaN", 0x7e00, 0}, HalfCase{"Largest", 0x7bff, 255}),
    [](const auto &info) { return std::string(info.param.name); });

struct PackingCase {
    const char *name;
    // A plain int, so that the table can also hold 7, a code that must yield black with full
    // alpha.
    int packing;
    Bytes want;
};

void PrintTo(const PackingCase &c, std::ostream *os) { *os << c.name; }

// Pairs a packing with a data format, so that the six packings run as both floats and halves,
// twelve tests in all.
class Packing : public ::testing::TestWithParam<std::tuple<PackingCase, int>> {};

// Components 0.25, 0.5, 0.75, 0.125 are 64, 128, 192 and 32 as bytes.
TEST_P(Packing, ReadsItsComponentsAndFillsTheRest)
{
    const PackingCase &c = std::get<0>(GetParam());
    const int format = std::get<1>(GetParam());
    const float values[4] = {0.25f, 0.5f, 0.75f, 0.125f};
    // Room for four floats. Halves fill only the first 8 bytes and leave the rest unset, so a half
    // pixel must be read with a stride of 2.
    unsigned char pixel[16];
    for (int i = 0; i < 4; ++i) {
        if (format == PXL_FLOAT16) {
            const uint16 bits = PXL_Raster::floatToHalf(values[i]);
            std::memcpy(pixel + 2 * i, &bits, 2);
        } else {
            std::memcpy(pixel + 4 * i, &values[i], 4);
        }
    }
    Bytes have;
    ROP_ZembraConversion::convertPixel(pixel, c.packing, format, have);
    EXPECT_EQ(have, c.want) << "packing " << c.packing << ": have " << show(have) << ", want "
                            << show(c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Packing,
    ::testing::Combine(::testing::Values(PackingCase{"Single", 0, {64, 0, 0, 255}},
                                         PackingCase{"Dual", 1, {64, 128, 0, 255}},
                                         PackingCase{"DualSplit", 2, {0, 0, 0, 255}},
                                         PackingCase{"Rgb", 3, {64, 128, 192, 255}},
                                         PackingCase{"Rgba", 4, {64, 128, 192, 32}},
                                         PackingCase{"Unknown", 7, {0, 0, 0, 255}}),
                       ::testing::Values(PXL_FLOAT32, PXL_FLOAT16)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == PXL_FLOAT16 ? "Half" : "Float");
    });

class Conversion : public ::testing::Test {
protected:
    Conversion() : node(scene.getRoot()->createChild<ROP_Zembra>("zembra1", nullptr)) {}

    // Must stay declared before node: members are initialised in declaration order, and the
    // constructor asks the scene for the node's parent.
    HOST_Scene scene;
    ROP_Zembra *node;
};

TEST_F(Conversion, FrameStartsWithTheRastersLastRow)
{
    // Pixel (x, y) holds (2y + x + 1) / 8 in red: bytes 32 to 192.
    auto raster = makeRaster(2, 3, PXL_FLOAT32, PXL_PACK_SINGLE, [](int x, int y, int) {
        return static_cast<float>(2 * y + x + 1) / 8;
    });
    ASSERT_TRUE(node->convertRaster(raster.get()));
    ASSERT_EQ(node->frames.count(), 1u);
    // The first pixel of the frame is raster pixel (0, 2): (2 * 2 + 0 + 1) / 8 = 0.625, times 256
    // is 160.
    const Bytes want = {160, 0, 0, 255, 192, 0, 0, 255,   // raster row 2
                        96,  0, 0, 255, 128, 0, 0, 255,   // raster row 1
                        32,  0, 0, 255, 64,  0, 0, 255};  // raster row 0
    EXPECT_EQ(keptFrame(*node, 0), want) << "have " << show(keptFrame(*node, 0));
    EXPECT_EQ(node->width, 2);
    EXPECT_EQ(node->height, 3);
}

TEST_F(Conversion, FirstRasterFixesTheCanvas)
{
    // The temporary raster is gone at the end of this statement, so what the node keeps cannot
    // depend on it.
    EXPECT_TRUE(node->convertRaster(makeSolid(640, 480).get()));
    EXPECT_FALSE(node->convertRaster(makeSolid(320, 240).get()));
    // One differing side is enough for a refusal, while the next call shows that another data
    // format and packing are accepted as long as the size matches.
    EXPECT_FALSE(node->convertRaster(makeSolid(640, 479).get()));
    EXPECT_TRUE(node->convertRaster(makeSolid(640, 480, 0.25f, PXL_FLOAT16, PXL_PACK_RGB).get()));
    ASSERT_EQ(node->frames.count(), 2u);
    EXPECT_EQ(keptFrame(*node, 1).size(), 640u * 480 * 4);
    EXPECT_EQ(node->width, 640);
    EXPECT_EQ(node->height, 480);
}

struct RefusalCase {
    const char *name;
    // A function instead of a raster, because GoogleTest copies its parameters and a unique_ptr
    // cannot be copied.
    std::function<std::unique_ptr<PXL_Raster>()> raster;
    int32 width;  // canvas after the refusal, from 0 × 0
    int32 height;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// Conversion is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RefusedRaster : public Conversion, public ::testing::WithParamInterface<RefusalCase> {};

// The canvas is set before the later checks refuse the raster: 0 × 7 leaves height 7 behind, and
// the 8-bit raster leaves 3 × 2. A null raster or one without storage is turned away earlier and
// leaves 0 × 0.
TEST_P(RefusedRaster, AppendsNothingAndSetsOnlyTheCanvasSidesThatWereZero)
{
    const RefusalCase &c = GetParam();
    const auto raster = c.raster();
    EXPECT_FALSE(node->convertRaster(raster.get()));
    EXPECT_TRUE(node->frames.empty());
    EXPECT_EQ(node->width, c.width);
    EXPECT_EQ(node->height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, RefusedRaster,
    ::testing::Values(
        RefusalCase{"Null", [] { return std::unique_ptr<PXL_Raster>(); }, 0, 0},
        RefusalCase{
            "WithoutStorage",
            [] { return std::make_unique<PXL_Raster>(4, 4, PXL_FLOAT32, PXL_PACK_RGBA, nullptr); },
            0, 0},
        RefusalCase{"ZeroWidth", [] { return makeSolid(0, 7); }, 0, 7},
        RefusalCase{"ZeroHeight", [] { return makeSolid(5, 0); }, 5, 0},
        RefusalCase{"EightBit", [] { return makeSolid(3, 2, 0.5f, PXL_INT8, PXL_PACK_RGBA); }, 3,
                    2},
        RefusalCase{"TooLargeToAllocate",
                    [] {
                        // Claims 2^31 - 1 square over a few bytes; the frame it
                        // would need does not fit in memory, so no pixel is read.
                        static float few[4];
                        // At four bytes a pixel the frame would take 4 * (2^31 - 1)^2 = 2^64 -
                        // 2^34 + 4 bytes. That still fits an unsigned 64-bit count, so the size
                        // does not wrap round to a small one.
                        const int side = std::numeric_limits<int32>::max();
                        return std::make_unique<PXL_Raster>(side, side, PXL_FLOAT32, PXL_PACK_RGBA,
                                                            few);
                    },
                    std::numeric_limits<int32>::max(), std::numeric_limits<int32>::max()}),
    [](const auto &info) { return std::string(info.param.name); });

// Counterpart to the refusals from 0 × 0: with 4 × 2 already set, the height 9 of the refused
// raster must not replace the 2.
TEST_F(Conversion, RefusedRasterLeavesASetCanvasAlone)
{
    ASSERT_TRUE(node->convertRaster(makeSolid(4, 2).get()));
    EXPECT_FALSE(node->convertRaster(makeSolid(0, 9).get()));
    EXPECT_EQ(node->width, 4);
    EXPECT_EQ(node->height, 2);
    EXPECT_EQ(node->frames.count(), 1u);
}

}  // namespace
