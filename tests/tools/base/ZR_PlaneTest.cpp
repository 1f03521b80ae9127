/*
 * Checks the memory layout of an image plane, the sizes it refuses and its reuse for another
 * frame. The layout table ties each component count and type to the codes and pixel size the plane
 * must report, and the other tests look at raw bytes, at byte counts near and past the limits, and
 * at what reset keeps or clears.
 */
#include "ZR_Plane.h"

#include "GIF_Limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

struct Layout {
    const char *caseName;
    int components;
    ZR_ComponentType type;
    int wantPacking;
    int wantFormat;
    size_t wantPixelBytes;
};

void PrintTo(const Layout &c, std::ostream *os) { *os << c.caseName; }

class PlaneLayout : public testing::TestWithParam<Layout> {};

TEST_P(PlaneLayout, UsesTheHostsCodes)
{
    const Layout &c = GetParam();
    const ZR_Plane image("p", 3, 2, c.components, c.type);
    EXPECT_EQ(image.packing(), c.wantPacking);
    EXPECT_EQ(image.dataFormat(), c.wantFormat);
    EXPECT_EQ(image.pixelBytes(), c.wantPixelBytes);
    // The plane is 3 x 2, so six pixels with no padding between rows; pixel (1, 1) then lies one
    // row of three plus one, four pixels, after the first.
    EXPECT_EQ(image.bytes().size(), 6 * c.wantPixelBytes);
    EXPECT_EQ(image.pixel(1, 1) - image.pixel(0, 0), std::ptrdiff_t(4 * c.wantPixelBytes));
}

// The packing code is not simply the component count less one: 1, 2, 3 and 4 components give 0, 1,
// 3 and 4.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PlaneLayout,
    testing::Values(Layout{"OneFloat", 1, ZR_ComponentType::Float32, 0, 3, 4},
                    Layout{"TwoFloat", 2, ZR_ComponentType::Float32, 1, 3, 8},
                    Layout{"ThreeFloat", 3, ZR_ComponentType::Float32, 3, 3, 12},
                    Layout{"FourFloat", 4, ZR_ComponentType::Float32, 4, 3, 16},
                    Layout{"OneHalf", 1, ZR_ComponentType::Half, 0, 4, 2},
                    Layout{"ThreeHalf", 3, ZR_ComponentType::Half, 3, 4, 6},
                    Layout{"FourHalf", 4, ZR_ComponentType::Half, 4, 4, 8}),
    [](const testing::TestParamInfo<Layout> &info) { return info.param.caseName; });

TEST(Plane, HalfComponentsAreIeeeHalves)
{
    ZR_Plane image("p", 1, 1, 2, ZR_ComponentType::Half);
    image.setComponent(0, 0, 0, 0.5f);
    image.setComponent(0, 0, 1, 1.0f);
    const uint8_t *pixel = image.pixel(0, 0);
    // Joined low byte first, so the test expects little-endian storage. A half keeps its exponent,
    // biased by 15, above 10 fraction bits: 0.5 is 14 << 10 = 0x3800 and 1.0 is 15 << 10 = 0x3c00.
    EXPECT_EQ(pixel[0] | pixel[1] << 8, 0x3800);
    EXPECT_EQ(pixel[2] | pixel[3] << 8, 0x3c00);
    EXPECT_EQ(image.component(0, 0, 0), 0.5f);
}

// Sizes whose byte count wraps or cannot be held are refused before any
// memory is taken; the plane must never be smaller than its pixels.
TEST(Plane, SizeThatWrapsIsRefused)
{
    // At 12 bytes a pixel this comes to 2^65 + 82516 bytes, which 64-bit arithmetic would wrap to
    // a harmless-looking 82516.
    EXPECT_THROW(ZR_Plane("p", 2147426893, 1431693603, 3, ZR_ComponentType::Float32),
                 std::length_error);
    EXPECT_THROW(ZR_Plane("p", INT32_MAX, INT32_MAX, 4, ZR_ComponentType::Float32),
                 std::length_error);
    EXPECT_THROW(ZR_Plane("p", -1, 2, 1, ZR_ComponentType::Half), std::length_error);
    EXPECT_THROW(ZR_Plane("p", 1, 1, 5, ZR_ComponentType::Half), std::length_error);
    size_t bytes = 0;
    // byteCount works out the size without making a plane, so the largest canvas can be checked
    // without taking its memory.
    EXPECT_TRUE(ZR_Plane::byteCount(GIF_maxCanvasSide, GIF_maxCanvasSide, 4,
                                    ZR_ComponentType::Float32, bytes));
    EXPECT_EQ(bytes, size_t(GIF_maxCanvasSide) * size_t(GIF_maxCanvasSide) * 16);
}

// A plane reset for another frame is the plane the constructor makes, in the
// storage it had when that is large enough; a size refused leaves it as it
// was.
TEST(Plane, ResetIsAFreshPlaneInTheSameStorage)
{
    ZR_Plane image("C", 4, 3, 3, ZR_ComponentType::Float32);
    image.setComponent(3, 2, 2, 7.0f);
    image.setSceneLinear(true);
    const uint8_t *storage = image.pixel(0, 0);

    // Needs 5 * 2 * 4 = 40 bytes where the first plane had 4 * 3 * 12 = 144, so the storage must
    // not move.
    image.reset("A", 5, 2, 2, ZR_ComponentType::Half);
    EXPECT_EQ(image.pixel(0, 0), storage);
    EXPECT_EQ(image.name(), "A");
    EXPECT_EQ(image.width(), 5);
    EXPECT_EQ(image.height(), 2);
    EXPECT_EQ(image.components(), 2);
    EXPECT_EQ(image.type(), ZR_ComponentType::Half);
    EXPECT_FALSE(image.sceneLinear());
    EXPECT_EQ(image.bytes(), std::vector<uint8_t>(5 * 2 * 2 * 2, 0));

    EXPECT_THROW(image.reset("B", -1, 2, 1, ZR_ComponentType::Half), std::length_error);
    EXPECT_EQ(image.name(), "A");
    EXPECT_EQ(image.bytes().size(), 5u * 2 * 2 * 2);

    // 19200 bytes are more than the first plane held, so the storage may move here and only the
    // zeroed contents are checked.
    image.reset("C", 40, 30, 4, ZR_ComponentType::Float32);
    EXPECT_EQ(image.bytes(), std::vector<uint8_t>(40 * 30 * 16, 0));
}

}  // namespace
