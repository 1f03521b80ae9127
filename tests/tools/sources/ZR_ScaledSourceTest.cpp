/*
 * Checks the block averages of a scaled source against means worked out by formula. A fixed source
 * supplies a picture whose values rise evenly with x and y, and the scaled source takes ownership
 * of it and answers plane() with the smaller picture. Because the ramp is linear, the mean of a
 * block follows from its corner positions alone, partial blocks at the right and bottom included.
 * A last test covers a factor too large for the picture.
 */
#include "ZR_ScaledSource.h"

#include <gtest/gtest.h>

namespace {

// Pixel (x, y), y counted from the top of the picture: x + 10 y, and in a
// second component 4 times that, all exact in half.
float
valueAt(int32_t x, int32_t yFromTop, int c)
{
    // Pixel (2, 1) gives 12 in the first component and 48 in the second. The largest value in the
    // cases below is 812, from the 4 x 21 picture, well under the 2048 up to which half holds each
    // whole number.
    return float(x + 10 * yFromTop) * (c == 0 ? 1.0f : 4.0f);
}

class FixedSource : public ZR_FrameSource {
public:
    FixedSource(int32_t w, int32_t h, ZR_ComponentType t) : width(w), height(h), type(t) {}

    bool plane(int, const std::string &name, ZR_Plane &image, std::string &) const override
    {
        ZR_Plane made(name, width, height, 3, type);
        // Row 0 of a plane is the bottom one, hence height - 1 - y. The direction matters: blocks
        // are counted from the top, so an incomplete row of blocks lies at the bottom.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    made.setComponent(x, height - 1 - y, c, valueAt(x, y, c % 2));
        made.setSceneLinear(true);
        image = std::move(made);
        return true;
    }

private:
    int32_t width, height;
    ZR_ComponentType type;
};

struct Scaling {
    const char *caseName;
    int32_t width, height;
    // One of the two is 0.
    int32_t factor, maxSize;
    int32_t wantFactor;
};

void PrintTo(const Scaling &c, std::ostream *os) { *os << c.caseName; }

class ScaledSource : public testing::TestWithParam<Scaling> {
};

TEST_P(ScaledSource, AveragesTheBlocksTheyHave)
{
    const Scaling &c = GetParam();
    for (const ZR_ComponentType type : {ZR_ComponentType::Float32, ZR_ComponentType::Half}) {
        auto fixed = std::make_unique<FixedSource>(c.width, c.height, type);
        const std::unique_ptr<ZR_ScaledSource> source =
            c.factor ? ZR_ScaledSource::byFactor(std::move(fixed), c.factor)
                     : ZR_ScaledSource::toMaxSize(std::move(fixed), c.maxSize);
        ZR_Plane image;
        std::string message;
        ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
        const int32_t n = c.wantFactor;
        // Division rounded up, as a partial block makes a pixel too: 5 x 3 by 2 becomes 3 x 2.
        const int32_t outWidth = (c.width + n - 1) / n, outHeight = (c.height + n - 1) / n;
        ASSERT_EQ(image.width(), outWidth);
        ASSERT_EQ(image.height(), outHeight);
        EXPECT_EQ(image.name(), "C");
        EXPECT_EQ(image.components(), 3);
        // Averages come as Float32 even from a Half source, and also when the factor is 1.
        EXPECT_EQ(image.type(), ZR_ComponentType::Float32);
        EXPECT_TRUE(image.sceneLinear());
        for (int32_t by = 0; by < outHeight; ++by)
            for (int32_t bx = 0; bx < outWidth; ++bx) {
                // The mean of x + 10 y over the block is the mean x plus 10
                // times the mean y; values this small are exact in half.
                const int32_t x0 = bx * n, x1 = std::min(c.width, x0 + n) - 1;
                const int32_t y0 = by * n, y1 = std::min(c.height, y0 + n) - 1;
                const double meanX = (x0 + x1) / 2.0, meanY = (y0 + y1) / 2.0;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(image.component(bx, outHeight - 1 - by, k),
                                (meanX + 10 * meanY) * (k % 2 ? 4 : 1), 1e-3)
                        << "block " << bx << ", " << by << " (from the top), component " << k;
            }
    }
}

// For a maximum size, the factor wanted is the smallest whose rounded-up longer side fits: 31
// within 11 takes 3, giving 11, as 2 would give 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaledSource,
    testing::Values(Scaling{"OddByTwo", 5, 3, 2, 0, 2}, Scaling{"SevenByThree", 7, 7, 3, 0, 3},
                    Scaling{"WholeFrameOneBlock", 4, 3, 3, 0, 3},
                    Scaling{"OneKeepsTheSize", 5, 3, 1, 0, 1},
                    Scaling{"MaxSizeWithinAlready", 9, 4, 0, 9, 1},
                    Scaling{"MaxSizeJustOver", 10, 4, 0, 9, 2},
                    Scaling{"MaxSizeThird", 31, 12, 0, 11, 3},
                    Scaling{"MaxSizeTallFrame", 4, 21, 0, 7, 3}),
    [](const testing::TestParamInfo<Scaling> &info) { return info.param.caseName; });

TEST(ScaledSourceLimits, FactorLargerThanTheFrameIsRefused)
{
    // Factor 4 exceeds just one side in each picture, the width and then the height, so either is
    // enough for refusal.
    for (const auto &[w, h] : {std::pair<int32_t, int32_t>{3, 8}, {8, 3}}) {
        const std::unique_ptr<ZR_ScaledSource> source = ZR_ScaledSource::byFactor(
            std::make_unique<FixedSource>(w, h, ZR_ComponentType::Float32), 4);
        ZR_Plane image;
        std::string message;
        EXPECT_FALSE(source->plane(12, "C", image, message));
        EXPECT_EQ(message, "frame 12: --scale 4 is larger than the " + std::to_string(w) +
                               " x " + std::to_string(h) + " picture");
    }
}

}  // namespace
