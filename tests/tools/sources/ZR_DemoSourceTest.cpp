/*
 * Checks the generated demo picture through its plane calls: the format, repeatability, the loop
 * over frames, the value range, the still swatches below a moving picture, and the disc in the
 * alpha plane. Most tests fetch planes through one helper that builds a new source for each call,
 * so equal bytes cannot depend on state kept in one object. Plane rows run from the bottom up, so
 * tests that speak of picture rows convert them first.
 */
#include "ZR_DemoSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

ZR_Plane demoPlane(int frame, const std::string &name)
{
    ZR_DemoSource demo;
    ZR_Plane image;
    std::string message;
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failure the caller
    // still gets the image and goes on.
    EXPECT_TRUE(demo.plane(frame, name, image, message)) << message;
    return image;
}

// Picture row counted from the top, as a viewer sees it.
int rasterRow(int pictureRow) { return ZR_DemoSource::height - 1 - pictureRow; }

TEST(DemoSource, OffersColourAndAlphaAsFloatPlanes)
{
    const ZR_Plane colour = demoPlane(1, "C");
    EXPECT_EQ(colour.name(), "C");
    EXPECT_EQ(colour.width(), 480);
    EXPECT_EQ(colour.height(), 270);
    EXPECT_EQ(colour.components(), 3);
    EXPECT_EQ(colour.dataFormat(), ZR_Plane::floatFormat);
    EXPECT_EQ(colour.packing(), 3);

    const ZR_Plane alpha = demoPlane(1, "A");
    EXPECT_EQ(alpha.components(), 1);
    EXPECT_EQ(alpha.dataFormat(), ZR_Plane::floatFormat);
    EXPECT_EQ(alpha.packing(), 0);
}

TEST(DemoSource, IsTheSameOnEveryCall)
{
    for (int frame : {1, 17, 48})
        EXPECT_EQ(demoPlane(frame, "C").bytes(), demoPlane(frame, "C").bytes())
            << "frame " << frame;
}

TEST(DemoSource, LoopsEveryFortyEightFrames)
{
    EXPECT_EQ(ZR_DemoSource::frameCount, 48);
    EXPECT_EQ(demoPlane(49, "C").bytes(), demoPlane(1, "C").bytes());
    // Frame 0 must wrap backwards to 48. A plain (0 - 1) % 48 is -1 in C++, not 47, so the wrap
    // has to allow for negative operands.
    EXPECT_EQ(demoPlane(0, "C").bytes(), demoPlane(48, "C").bytes());
}

TEST(DemoSource, ValuesAreDisplayValues)
{
    for (int frame : {1, 13, 30}) {
        const ZR_Plane colour = demoPlane(frame, "C");
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < colour.width(); ++x)
                for (int c = 0; c < 3; ++c) {
                    const float v = colour.component(x, y, c);
                    // Stated as being inside the range, so that a NaN fails too, as its
                    // comparisons are false. Stopping at the first bad value avoids up to 480 *
                    // 270 * 3 = 388800 reports for one frame.
                    ASSERT_TRUE(v >= 0.0f && v <= 1.0f)
                        << "frame " << frame << " pixel (" << x << ", " << y << ") component " << c
                        << ": have " << v << ", want a value in [0, 1]";
                }
    }
}

TEST(DemoSource, SwatchStripStaysWhileTheRestMoves)
{
    const ZR_Plane first = demoPlane(1, "C");
    const ZR_Plane later = demoPlane(2, "C");
    for (int pictureRow = ZR_DemoSource::stripTop; pictureRow < ZR_DemoSource::height; ++pictureRow)
        for (int x = 0; x < first.width(); ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(first.component(x, rasterRow(pictureRow), c),
                          later.component(x, rasterRow(pictureRow), c))
                    << "picture pixel (" << x << ", " << pictureRow << ")";

    // Counts pixels, not components: only component 0 is compared, and each difference adds 1.
    // More than half of the area above the strip must change between frames 1 and 2.
    int changed = 0;
    for (int pictureRow = 0; pictureRow < ZR_DemoSource::stripTop; ++pictureRow)
        for (int x = 0; x < first.width(); ++x)
            changed += first.component(x, rasterRow(pictureRow), 0) !=
                       later.component(x, rasterRow(pictureRow), 0);
    EXPECT_GT(changed, first.width() * ZR_DemoSource::stripTop / 2)
        << "have " << changed << " changed pixels above the strip";
}

TEST(DemoSource, SwatchesAreFlatAndDistinct)
{
    const ZR_Plane colour = demoPlane(5, "C");
    // With 480 columns this is 60 for each swatch, so the last one covers columns 420 to 479.
    const int swatchWidth = ZR_DemoSource::width / 8;
    std::vector<std::vector<float>> seen;
    for (int s = 0; s < 8; ++s) {
        const int row = rasterRow(ZR_DemoSource::stripTop);
        // The swatch's top left pixel is the reference that all its other pixels must equal
        // exactly.
        std::vector<float> swatch;
        for (int c = 0; c < 3; ++c)
            swatch.push_back(colour.component(s * swatchWidth, row, c));
        for (int pictureRow = ZR_DemoSource::stripTop; pictureRow < ZR_DemoSource::height;
             ++pictureRow)
            for (int x = s * swatchWidth; x < (s + 1) * swatchWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(colour.component(x, rasterRow(pictureRow), c), swatch[c])
                        << "swatch " << s << " picture pixel (" << x << ", " << pictureRow << ")";
        // Comparing with the earlier swatches only still covers each pair once.
        for (const std::vector<float> &other : seen)
            EXPECT_NE(other, swatch) << "swatch " << s;
        seen.push_back(swatch);
    }
}

// The disc's coverage is the alpha plane: it must be whole somewhere, absent
// elsewhere, and somewhere else on the next frame.
TEST(DemoSource, DiscMovesAndIsTheAlpha)
{
    // Gives its result through cx and cy because ASSERT_GT needs a function returning void. When
    // that check fails, it leaves the lambda before the division, but the calling test continues.
    const auto centre = [](const ZR_Plane &alpha, double &cx, double &cy) {
        double sum = 0;
        cx = cy = 0;
        for (int y = 0; y < alpha.height(); ++y)
            for (int x = 0; x < alpha.width(); ++x) {
                const float a = alpha.component(x, y, 0);
                sum += a;
                // The centre is the mean position weighted by alpha: coverage 1 at x = 10 and 0.5
                // at x = 13 give (10 + 6.5) / 1.5 = 11.
                cx += a * double(x);
                cy += a * double(y);
            }
        ASSERT_GT(sum, 1000.0) << "the disc covers too little";
        cx /= sum;
        cy /= sum;
    };

    double x1, y1, x2, y2;
    const ZR_Plane first = demoPlane(1, "A");
    centre(first, x1, y1);
    centre(demoPlane(2, "A"), x2, y2);
    // The distance counts movement along either axis, so the test does not depend on the disc's
    // direction.
    EXPECT_GT(std::hypot(x2 - x1, y2 - y1), 5.0)
        << "disc centre: have (" << x1 << ", " << y1 << ") then (" << x2 << ", " << y2 << ")";

    // The centre is cut down to whole pixel coordinates, where coverage must be exactly 1.
    EXPECT_EQ(first.component(int(x1), int(y1), 0), 1.0f);
    // Row 0 is the bottom of the picture, so this corner lies in the swatch strip, where the disc
    // must leave no coverage.
    EXPECT_EQ(first.component(0, 0, 0), 0.0f);
}

TEST(DemoSource, UnknownPlaneNamesThePlanesThereAre)
{
    ZR_DemoSource demo;
    ZR_Plane image;
    std::string message;
    EXPECT_FALSE(demo.plane(4, "Z", image, message));
    EXPECT_EQ(message, "frame 4, demo: no plane \"Z\" (planes: \"C\", \"A\")");
}

}  // namespace
