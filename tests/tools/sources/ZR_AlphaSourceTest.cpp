/*
 * Runs ZR_AlphaSource over a synthetic source whose pixel values follow from their coordinates,
 * and checks the merged "C" plane it gives back. One parameterised test varies the colour's
 * component count, both component types and whether an alpha plane exists. A separate test gives
 * the two planes different widths and checks the refusal.
 */
#include "ZR_AlphaSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Colour (x, 2y, 3) and alpha (x + y) / 8 at pixel (x, y), exact in half.
class PlanesSource : public ZR_FrameSource {
public:
    // alphaColumns sets the width of the "A" plane alone, while the colour stays 6 pixels wide, so
    // any value but 6 makes the two planes disagree.
    PlanesSource(int colourComponents, ZR_ComponentType colour, bool alpha,
                 ZR_ComponentType alphaKind, int32_t alphaColumns)
        : components(colourComponents), colourType(colour), hasAlpha(alpha), alphaType(alphaKind),
          alphaWidth(alphaColumns)
    {
    }

    bool plane(int, const std::string &name, ZR_Plane &image, std::string &message) const override
    {
        // Only a request for "A" can fail here; every other name gets the colour plane.
        if (name == "A" && !hasAlpha) {
            message = "no plane \"A\"";
            return false;
        }
        const bool alpha = name == "A";
        const int32_t width = alpha ? alphaWidth : 6;
        image.reset(name, width, 4, alpha ? 1 : components, alpha ? alphaType : colourType);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < image.components(); ++c)
                    image.setComponent(x, y, c,
                                       alpha ? float(x + y) / 8
                                             : float(c == 0   ? x
                                                     : c == 1 ? 2 * y
                                                              : 3));
        // The two planes carry opposite flags, so a result that took the alpha's flag instead of
        // the colour's would show.
        image.setSceneLinear(!alpha);
        return true;
    }

private:
    int components;
    ZR_ComponentType colourType;
    bool hasAlpha;
    ZR_ComponentType alphaType;
    int32_t alphaWidth;
};

struct AlphaCase {
    const char *name;
    int colourComponents;
    ZR_ComponentType colourType;
    bool hasAlpha;
    ZR_ComponentType alphaType;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const AlphaCase &c, std::ostream *os) { *os << c.name; }

class AlphaSource : public testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaSource, GivesTheColourWithTheAlphaPlaneAsAFourthComponent)
{
    const AlphaCase &c = GetParam();
    ZR_AlphaSource source(std::make_unique<PlanesSource>(c.colourComponents, c.colourType,
                                                         c.hasAlpha, c.alphaType, 6));
    ZR_Plane image;
    std::string message;
    // An assertion that ends the test, since the checks below read pixels that exist only if the
    // call succeeded.
    ASSERT_TRUE(source.plane(1001, "C", image, message)) << message;
    EXPECT_EQ(image.components(), 4);
    EXPECT_EQ(image.type(), c.colourType);
    EXPECT_EQ(image.name(), "C");
    EXPECT_TRUE(image.sceneLinear()) << "the colour's, for the transform after it";
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(image.component(x, y, 0), float(x));
            // Colour components the source lacks must read as 0: with one component, pixel (2, 3)
            // gives 2, 0, 0 and not a grey of 2, 2, 2.
            EXPECT_EQ(image.component(x, y, 1), c.colourComponents > 1 ? float(2 * y) : 0.0f);
            EXPECT_EQ(image.component(x, y, 2), c.colourComponents > 2 ? 3.0f : 0.0f);
            // Exact comparison holds even where float alpha goes into a half plane, as each alpha
            // is a multiple of 1/8 up to (5 + 3) / 8 = 1. Without an alpha plane the fourth
            // component must be 1, which is opaque.
            EXPECT_EQ(image.component(x, y, 3), c.hasAlpha ? float(x + y) / 8 : 1.0f)
                << "pixel " << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Planes, AlphaSource,
    testing::Values(
        AlphaCase{"Float", 3, ZR_ComponentType::Float32, true, ZR_ComponentType::Float32},
        AlphaCase{"Half", 3, ZR_ComponentType::Half, true, ZR_ComponentType::Half},
        AlphaCase{"HalfColourFloatAlpha", 3, ZR_ComponentType::Half, true,
                  ZR_ComponentType::Float32},
        AlphaCase{"OneComponent", 1, ZR_ComponentType::Float32, true, ZR_ComponentType::Float32},
        AlphaCase{"NoAlphaIsOpaque", 3, ZR_ComponentType::Float32, false,
                  ZR_ComponentType::Float32},
        AlphaCase{"NoAlphaIsOpaqueInHalf", 3, ZR_ComponentType::Half, false,
                  ZR_ComponentType::Half}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AlphaSourceSizes, AnAlphaPlaneOfAnotherSizeFailsTheFrame)
{
    ZR_AlphaSource source(std::make_unique<PlanesSource>(3, ZR_ComponentType::Float32, true,
                                                         ZR_ComponentType::Float32, 5));
    ZR_Plane image;
    std::string message;
    // The alpha is 5 columns wide against the colour's 6, and the message must give both sizes and
    // the frame number passed in.
    EXPECT_FALSE(source.plane(7, "C", image, message));
    EXPECT_EQ(message, "frame 7: the plane \"A\" is 5 x 4 pixels, the plane \"C\" 6 x 4");
}

}  // namespace
