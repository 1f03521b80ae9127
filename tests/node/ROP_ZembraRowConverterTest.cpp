/*
 * Turns lists of component bit patterns into pixels, converts them and compares the resulting four
 * bytes per pixel with those of a plain per-pixel conversion. One suite fills whole rasters
 * through rasterOf, runs them through the node and reads the kept frame back; the other drives the
 * row converter directly, over rows whose pixels have gaps between them. Both store patterns
 * through storeComponent and wrap around the list when a row outlasts it. On a mismatch in the
 * first suite, firstDifference names the pixel and its stored bits.
 */
#include "KeptFrame.h"

#include <HOST/HOST_Scene.h>
#include <PXL/PXL_Raster.h>
#include <ROP_Zembra.h>
#include <ROP_ZembraConversion.h>
#include <ROP_ZembraRowConverter.h>
#include <reference/ROP_ZembraConversion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// The row conversion against the plain per-pixel form: every half, float
// values at and around each place where the mapping changes its answer, and
// random bit patterns, in every packing and at row widths below, at and
// beyond one vector step.

namespace {

using Bytes = std::vector<uint8>;

// Copies the representation rather than the value, so the sign of zero and the low bits survive;
// 1.0f gives 0x3f800000. Going through memcpy keeps clear of the aliasing rules a pointer cast
// would break.
uint32 floatBits(float v)
{
    uint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float fromBits(uint32 bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Component patterns, as the bits a raster stores.
struct ValueSet {
    const char *name;
    int format;
    std::vector<uint32> (*patterns)();
};

std::vector<uint32> everyHalf()
{
    std::vector<uint32> bits(1u << 16);
    for (uint32 b = 0; b < bits.size(); ++b)
        bits[b] = b;
    return bits;
}

std::vector<uint32> floatEdges()
{
    const float inf = std::numeric_limits<float>::infinity();
    // Kept as integers because a signalling NaN that passes through a float variable may come out
    // quiet on some machines.
    std::vector<uint32> bits = {
        // NaNs: quiet and signalling, with payloads, both signs.
        0x7fc00000u, 0x7fc00001u, 0x7fffffffu, 0x7f800001u, 0x7fbfffffu, 0xffc00000u, 0xff800001u,
        0xffffffffu,
        // Zeros, subnormals and the normals next to them.
        0x00000000u, 0x80000000u, 0x00000001u, 0x00000002u, 0x007fffffu, 0x80000001u, 0x807fffffu,
        0x00800000u, 0x80800000u,
        // Huge and infinite.
        floatBits(std::numeric_limits<float>::max()), floatBits(-std::numeric_limits<float>::max()),
        floatBits(0x1p100f), floatBits(0x1p120f), floatBits(-0x1p120f), floatBits(inf),
        floatBits(-inf), floatBits(256.0f), floatBits(255.0f), floatBits(2.0f), floatBits(-1.0f)};
    // Every 1/256 step from 0 to 1 and the floats on either side of it, where
    // the byte goes up by one; 1 and its neighbours among them.
    for (int k = 0; k <= 256; ++k) {
        // Exact, since dividing by a power of two loses no bits here. For k = 128 the loop adds
        // 0x3effffff, 0x3f000000 and 0x3f000001 with their negatives; for k = 0 the neighbours are
        // the smallest subnormals of either sign.
        const float step = static_cast<float>(k) / 256.0f;
        for (float v : {std::nextafter(step, -inf), step, std::nextafter(step, inf)}) {
            bits.push_back(floatBits(v));
            bits.push_back(floatBits(-v));
        }
    }
    // Just below 1 by a few units in the last place.
    float below = 1.0f;
    for (int i = 0; i < 8; ++i) {
        below = std::nextafter(below, 0.0f);
        bits.push_back(floatBits(below));
    }
    return bits;
}

std::vector<uint32> randomFloats()
{
    // The standard fixes the output of this generator for a given seed, so every run tests the
    // same 65536 patterns and a failure can be repeated.
    std::mt19937 random(20261222u);
    std::vector<uint32> bits(1u << 16);
    for (uint32 &b : bits)
        b = static_cast<uint32>(random());
    return bits;
}

void PrintTo(const ValueSet &v, std::ostream *os) { *os << v.name; }

const ValueSet valueSets[] = {
    {"EveryHalf", PXL_FLOAT16, everyHalf},
    {"FloatEdges", PXL_FLOAT32, floatEdges},
    {"RandomFloatBits", PXL_FLOAT32, randomFloats},
};

struct PackingCase {
    const char *name;
    int packing;
};

void PrintTo(const PackingCase &c, std::ostream *os) { *os << c.name; }

const PackingCase packings[] = {
    {"Single", PXL_PACK_SINGLE}, {"Dual", PXL_PACK_DUAL}, {"DualSplit", PXL_PACK_DUAL_SPLIT},
    {"Rgb", PXL_PACK_RGB},       {"Rgba", PXL_PACK_RGBA}, {"Unknown", 7}};

void storeComponent(uint8 *at, int format, uint32 bits)
{
    if (format == PXL_FLOAT16) {
        // Narrowed before the copy, so the right two bytes are stored whatever the byte order. Any
        // format other than PXL_FLOAT16 takes four bytes.
        const auto half = static_cast<uint16>(bits);
        std::memcpy(at, &half, sizeof half);
    } else {
        std::memcpy(at, &bits, sizeof bits);
    }
}

// A raster of the given width holding every pattern at least once, in
// storage order, as many rows as that takes; the last row wraps around.
std::unique_ptr<PXL_Raster> rasterOf(const std::vector<uint32> &patterns, int format, int packing,
                                     int width)
{
    const std::size_t perRow = static_cast<std::size_t>(width) *
                               static_cast<std::size_t>(PXL_Raster::componentsPerPixel(packing));
    // Rounds up, so the last pattern always gets a place. With 65536 patterns, width 37 and four
    // components, a row takes 148, which gives 443 rows and 65564 places; the last 28 repeat the
    // first patterns.
    const int height = static_cast<int>((patterns.size() + perRow - 1) / perRow);
    auto raster = std::make_unique<PXL_Raster>(width, height, format, packing);
    auto *at = static_cast<uint8 *>(raster->getPixels());
    const std::size_t size = static_cast<std::size_t>(PXL_Raster::bytesPerComponent(format));
    for (std::size_t i = 0; i < perRow * static_cast<std::size_t>(height); ++i)
        storeComponent(at + i * size, format, patterns[i % patterns.size()]);
    return raster;
}

std::string showPixel(const Bytes &bytes, std::size_t offset)
{
    std::ostringstream text;
    text << "(" << int(bytes[offset]) << "," << int(bytes[offset + 1]) << ","
         << int(bytes[offset + 2]) << "," << int(bytes[offset + 3]) << ")";
    return text.str();
}

std::string showComponents(const PXL_Raster &raster, int x, int y)
{
    const int size = raster.getBytesPerComponent();
    const auto *at = static_cast<const uint8 *>(raster.getPixel(x, y, 0));
    std::ostringstream text;
    text << std::hex << std::setfill('0');
    for (int c = 0; c < raster.getComponentsPerPixel(); ++c) {
        // Cleared first because a half fills only two of the four bytes. On a little-endian
        // machine those are the low ones, so a half of 1 shows as 0x3c00.
        uint32 bits = 0;
        std::memcpy(&bits, at + c * size, static_cast<std::size_t>(size));
        text << (c ? " " : "") << "0x" << std::setw(2 * size) << bits;
        if (size == 4)
            text << " (" << std::setprecision(9) << fromBits(bits) << ")";
    }
    return text.str();
}

// Where the frames first differ, with the raster's bits there, or "".
std::string firstDifference(const PXL_Raster &raster, const Bytes &have, const Bytes &want)
{
    if (have.size() != want.size())
        return "have " + std::to_string(have.size()) + " bytes, want " +
               std::to_string(want.size());
    const int width = raster.getXres();
    for (std::size_t offset = 0; offset < have.size(); offset += 4) {
        if (std::memcmp(&have[offset], &want[offset], 4) == 0)
            continue;
        const auto pixel = static_cast<int>(offset / 4);
        const int x = pixel % width;
        // Frames start with the top row and rasters with the bottom one, so the row is flipped.
        // With width 3 and two rows, offset 16 is pixel 4: x is 1, frame row 1, raster y 0.
        const int y = raster.getYres() - 1 - pixel / width;
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "), components " +
               showComponents(raster, x, y) + ": have " + showPixel(have, offset) + ", want " +
               showPixel(want, offset);
    }
    return "";
}

class RowConversion : public ::testing::TestWithParam<std::tuple<ValueSet, PackingCase, int>> {
protected:
    RowConversion() : node(scene.getRoot()->createChild<ROP_Zembra>("zembra1", nullptr)) {}

    // Declared before node, because members are initialised in this order and node is created
    // inside the scene. The fixture never deletes node itself.
    HOST_Scene scene;
    ROP_Zembra *node;
};

TEST_P(RowConversion, MatchesThePlainFormPixelForPixel)
{
    const ValueSet &values = std::get<0>(GetParam());
    const PackingCase &packing = std::get<1>(GetParam());
    const int width = std::get<2>(GetParam());
    const auto raster = rasterOf(values.patterns(), values.format, packing.packing, width);

    ASSERT_TRUE(node->convertRaster(raster.get()));
    ASSERT_EQ(node->frames.count(), 1u);
    const std::string difference =
        firstDifference(*raster, keptFrame(*node, 0), reference::convertRaster(*raster));
    EXPECT_EQ(difference, "");
}

// Three value sets, six packings and three widths give 54 cases. Names join the parts with
// underscores, as in EveryHalf_Rgb_37, since GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Rasters, RowConversion,
                         ::testing::Combine(::testing::ValuesIn(valueSets),
                                            ::testing::ValuesIn(packings),
                                            // One pixel, fewer components than a vector step, and
                                            // vector steps with a rest.
                                            ::testing::Values(1, 3, 37)),
                         [](const auto &test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::get<1>(test.param).name + "_" +
                                    std::to_string(std::get<2>(test.param));
                         });

struct SpacingCase {
    const char *name;
    int packing;
    int format;
    std::ptrdiff_t pixelStep;
};

void PrintTo(const SpacingCase &c, std::ostream *os) { *os << c.name; }

class SpacedPixels : public ::testing::TestWithParam<SpacingCase> {};

// Pixels further apart than their components, as a host may lay out a
// padded raster, still give the plain form's bytes.
TEST_P(SpacedPixels, MatchThePlainForm)
{
    const SpacingCase &c = GetParam();
    const std::vector<uint32> patterns = c.format == PXL_FLOAT16 ? everyHalf() : floatEdges();
    const int width = 41;
    const std::size_t size = static_cast<std::size_t>(PXL_Raster::bytesPerComponent(c.format));
    const int components = PXL_Raster::componentsPerPixel(c.packing);
    Bytes storage(static_cast<std::size_t>(c.pixelStep) * width);
    // One converter serves all rows, so anything it carried over from an earlier row could show up
    // as a mismatch.
    ROP_ZembraRowConverter converter(c.packing, c.format);
    Bytes have(static_cast<std::size_t>(width) * 4);
    // Runs on across rows and equals start at the top of each one. Three half components make 123
    // patterns a row, so 533 rows cover 65536 and the last wraps to the first 23.
    std::size_t next = 0;
    for (std::size_t start = 0; start < patterns.size();
         start += static_cast<std::size_t>(width * components)) {
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < components; ++i)
                storeComponent(&storage[static_cast<std::size_t>(x * c.pixelStep) +
                                        size * static_cast<std::size_t>(i)],
                               c.format, patterns[next++ % patterns.size()]);
        converter.convertRow(storage.data(), c.pixelStep, width, have.data());
        Bytes want;
        for (int x = 0; x < width; ++x)
            ROP_ZembraConversion::convertPixel(&storage[static_cast<std::size_t>(x * c.pixelStep)],
                                               c.packing, c.format, want);
        ASSERT_EQ(have, want) << "pixels from pattern " << start;
    }
}

// RGB floats use 12 of 16 bytes, a single float 4 of 8, RGB halves 6 of 8 and RGBA halves 8 of 12.
// storeComponent never writes the gaps, so they keep the zeros that storage began with.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SpacedPixels,
    ::testing::Values(SpacingCase{"RgbFloatInSixteenBytes", PXL_PACK_RGB, PXL_FLOAT32, 16},
                      SpacingCase{"SingleFloatInEightBytes", PXL_PACK_SINGLE, PXL_FLOAT32, 8},
                      SpacingCase{"RgbHalfInEightBytes", PXL_PACK_RGB, PXL_FLOAT16, 8},
                      SpacingCase{"RgbaHalfInTwelveBytes", PXL_PACK_RGBA, PXL_FLOAT16, 12}),
    [](const auto &test) { return std::string(test.param.name); });

}  // namespace
