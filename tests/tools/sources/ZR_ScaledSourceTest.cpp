#include "ZR_ScaledSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Pixel (x, y), y counted from the top of the picture: x + 10 y, and in a
// second component 4 times that, all exact in half.
float valueAt(int32_t x, int32_t yFromTop, int c)
{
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

class ScaledSource : public testing::TestWithParam<Scaling> {};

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

INSTANTIATE_TEST_SUITE_P(Cases, ScaledSource,
                         testing::Values(Scaling{"OddByTwo", 5, 3, 2, 0, 2},
                                         Scaling{"SevenByThree", 7, 7, 3, 0, 3},
                                         Scaling{"WholeFrameOneBlock", 4, 3, 3, 0, 3},
                                         Scaling{"OneKeepsTheSize", 5, 3, 1, 0, 1},
                                         Scaling{"MaxSizeWithinAlready", 9, 4, 0, 9, 1},
                                         Scaling{"MaxSizeOfWholeBlocks", 12, 6, 0, 4, 3},
                                         Scaling{"MaxSizeOfWholeTallBlocks", 5, 20, 0, 4, 5}),
                         [](const testing::TestParamInfo<Scaling> &info) {
                             return info.param.caseName;
                         });

TEST(ScaledSourceLimits, FactorLargerThanTheFrameIsRefused)
{
    for (const auto &[w, h] : {std::pair<int32_t, int32_t>{3, 8}, {8, 3}}) {
        const std::unique_ptr<ZR_ScaledSource> source = ZR_ScaledSource::byFactor(
            std::make_unique<FixedSource>(w, h, ZR_ComponentType::Float32), 4);
        ZR_Plane image;
        std::string message;
        EXPECT_FALSE(source->plane(12, "C", image, message));
        EXPECT_EQ(message, "frame 12: --scale 4 is larger than the " + std::to_string(w) + " x " +
                               std::to_string(h) + " picture");
        // A factor of 1/4 is the same block.
        ZR_Reduction reduction;
        EXPECT_FALSE(ZR_Scaling::byFactor(25, 100).reductionFor(12, w, h, reduction, message));
        EXPECT_EQ(message, "frame 12: --scale 4 is larger than the " + std::to_string(w) + " x " +
                               std::to_string(h) + " picture");
    }
}

struct SizeCase {
    const char *caseName;
    int32_t width, height;
    // --scale numerator / denominator, or --max-size when maxSize is not 0.
    int64_t numerator, denominator;
    int32_t maxSize;
    int32_t wantWidth, wantHeight;
    // 0: footprints.
    int32_t wantBlock;
};

void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.caseName; }

class ScaledSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ScaledSize, IsExact)
{
    const SizeCase &c = GetParam();
    const ZR_Scaling scaling = c.maxSize ? ZR_Scaling::toMaxSize(c.maxSize)
                                         : ZR_Scaling::byFactor(c.numerator, c.denominator);
    ZR_Reduction reduction;
    std::string message;
    ASSERT_TRUE(scaling.reductionFor(1, c.width, c.height, reduction, message)) << message;
    EXPECT_EQ(reduction.width, c.width);
    EXPECT_EQ(reduction.height, c.height);
    EXPECT_EQ(reduction.resultWidth, c.wantWidth);
    EXPECT_EQ(reduction.resultHeight, c.wantHeight);
    EXPECT_EQ(reduction.block, c.wantBlock);
}

// The arithmetic beside each: the longer side becomes --max-size, the
// shorter side * max-size / longer side rounded (halves up), at least 1; a
// factor multiplies both sides likewise; 1/N is blocks of N, rounded up.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ScaledSize,
    testing::Values(
        SizeCase{"PlateMaxSize800", 1920, 1080, 0, 0, 800, 800, 450, 0},  // 1080 * 800 / 1920 = 450
        SizeCase{"PlateMaxSize300", 1920, 1080, 0, 0, 300, 300, 169, 0},  // 168.75
        SizeCase{"TallPlateMaxSize300", 1080, 1920, 0, 0, 300, 169, 300, 0},
        SizeCase{"PlateMaxSize960", 1920, 1080, 0, 0, 960, 960, 540, 0},      // 540: whole blocks
        SizeCase{"MaxSizeHalfRoundsUp", 1920, 1081, 0, 0, 960, 960, 541, 0},  // 540.5
        SizeCase{"MaxSizeWithin", 1920, 1080, 0, 0, 1920, 1920, 1080, 1},
        SizeCase{"MaxSizeAbove", 640, 480, 0, 0, 5000, 640, 480, 1},
        SizeCase{"MaxSizeSquare", 333, 333, 0, 0, 100, 100, 100, 0},
        SizeCase{"MaxSizeShorterAtLeastOne", 1000, 3, 0, 0, 100, 100, 1, 0},  // 0.3
        SizeCase{"MaxSizeOfOne", 7, 5, 0, 0, 1, 1, 1, 0},                     // 0.71
        SizeCase{"MaxSizeJustOver", 10, 4, 0, 0, 9, 9, 4, 0},                 // 3.6
        SizeCase{"MaxSizeThird", 31, 12, 0, 0, 11, 11, 4, 0},                 // 4.26
        SizeCase{"MaxSizeTallFrame", 4, 21, 0, 0, 7, 1, 7, 0},                // 1.33
        SizeCase{"TwoFifths", 1920, 1080, 2, 5, 0, 768, 432, 0},
        SizeCase{"TwoFifthsOfOddSides", 5, 3, 2, 5, 0, 2, 1, 0},         // 2, 1.2
        SizeCase{"ThreeQuartersHalvesUp", 6, 2, 3, 4, 0, 5, 2, 0},       // 4.5, 1.5
        SizeCase{"TinyFactorAtLeastOne", 100, 50, 3, 1000, 0, 1, 1, 0},  // 0.3, 0.15
        SizeCase{"HalfIsBlocksOfTwo", 1921, 1081, 1, 2, 0, 961, 541, 2},
        SizeCase{"ThirdIsBlocksOfThree", 1920, 1081, 1, 3, 0, 640, 361, 3},  // 360.33 up
        SizeCase{"FactorOne", 7, 5, 1, 1, 0, 7, 5, 1}),
    [](const testing::TestParamInfo<SizeCase> &info) { return info.param.caseName; });

// A 5 x 3 picture whose pixel (x, y) from the top is 1 + x + 5 y:
//    1  2  3  4  5
//    6  7  8  9 10
//   11 12 13 14 15
// made 2 x 1 by --max-size 2 (3 * 2 / 5 = 1.2, so 1) or --scale 0.4. Each
// footprint is 2.5 x 3 pixels, the middle column counting half in each:
//   left:  (1+6+11) + (2+7+12) + (3+8+13) / 2 = 18 + 21 + 12 = 51, / 7.5 = 6.8
//   right: (3+8+13) / 2 + (4+9+14) + (5+10+15) = 12 + 27 + 30 = 69, / 7.5 = 9.2
// Turned on its side (3 x 5, x + 5 y read down the columns) it is 1 x 2 by
// the same arithmetic, the middle row counting half in each.
class Counting : public ZR_FrameSource {
public:
    explicit Counting(bool onItsSide) : tall(onItsSide) {}

    bool plane(int, const std::string &name, ZR_Plane &image, std::string &) const override
    {
        const int32_t w = tall ? 3 : 5, h = tall ? 5 : 3;
        image.reset(name, w, h, 1, ZR_ComponentType::Half);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                image.setComponent(x, h - 1 - y, 0, float(tall ? 1 + y + 5 * x : 1 + x + 5 * y));
        return true;
    }

private:
    bool tall;
};

TEST(ScaledSourceFootprints, AverageByTheAreaTheyCover)
{
    for (const bool tall : {false, true})
        for (const ZR_Scaling &scaling : {ZR_Scaling::toMaxSize(2), ZR_Scaling::byFactor(2, 5)}) {
            const std::unique_ptr<ZR_ScaledSource> source =
                ZR_ScaledSource::create(std::make_unique<Counting>(tall), scaling);
            ZR_Plane image;
            std::string message;
            ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
            ASSERT_EQ(image.width(), tall ? 1 : 2);
            ASSERT_EQ(image.height(), tall ? 2 : 1);
            ASSERT_EQ(image.components(), 1);
            // The first footprint is the left one, or the top one (row 1,
            // rows counting from the bottom).
            EXPECT_FLOAT_EQ(image.component(0, tall ? 1 : 0, 0), 6.8f);
            EXPECT_FLOAT_EQ(image.component(tall ? 0 : 1, 0, 0), 9.2f);
        }
}

// The mean over result pixel (px, py)'s footprint of FixedSource's values,
// by the area each picture pixel shares with it, rectangle by rectangle.
double footprintMean(const ZR_Reduction &r, int32_t px, int32_t py, int c)
{
    const double fw = double(r.width) / r.resultWidth, fh = double(r.height) / r.resultHeight;
    const double left = px * fw, right = left + fw, top = py * fh, bottom = top + fh;
    double sum = 0.0, area = 0.0;
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x) {
            const double shared =
                std::max(0.0, std::min(right, x + 1.0) - std::max(left, double(x))) *
                std::max(0.0, std::min(bottom, y + 1.0) - std::max(top, double(y)));
            sum += shared * valueAt(x, y, c % 2);
            area += shared;
        }
    return sum / area;
}

TEST(ScaledSourceFootprints, AreTheAreaMeanOfEveryResultPixel)
{
    const struct {
        int32_t width, height;
        ZR_Scaling scaling;
    } cases[] = {{10, 4, ZR_Scaling::toMaxSize(9)},
                 {31, 12, ZR_Scaling::toMaxSize(11)},
                 {4, 21, ZR_Scaling::toMaxSize(7)},
                 {17, 13, ZR_Scaling::byFactor(7, 10)},
                 {40, 29, ZR_Scaling::byFactor(1, 3) /* blocks: not this table's */},
                 {40, 29, ZR_Scaling::toMaxSize(13)},
                 {6, 6, ZR_Scaling::byFactor(5, 6)}};
    for (const auto &c : cases)
        for (const ZR_ComponentType type : {ZR_ComponentType::Float32, ZR_ComponentType::Half}) {
            ZR_Reduction reduction;
            std::string message;
            ASSERT_TRUE(c.scaling.reductionFor(1, c.width, c.height, reduction, message));
            if (reduction.block != 0)
                continue;
            const std::unique_ptr<ZR_ScaledSource> source = ZR_ScaledSource::create(
                std::make_unique<FixedSource>(c.width, c.height, type), c.scaling);
            ZR_Plane image;
            ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
            ASSERT_EQ(image.width(), reduction.resultWidth);
            ASSERT_EQ(image.height(), reduction.resultHeight);
            for (int32_t py = 0; py < image.height(); ++py)
                for (int32_t px = 0; px < image.width(); ++px)
                    for (int k = 0; k < 3; ++k) {
                        const double want = footprintMean(reduction, px, py, k);
                        EXPECT_NEAR(image.component(px, image.height() - 1 - py, k), want,
                                    1e-5 * want + 1e-5)
                            << c.width << " x " << c.height << " to " << image.width() << " x "
                            << image.height() << ", pixel " << px << ", " << py
                            << " (from the top), component " << k;
                    }
        }
}

// 6 pixels made 4: footprints 1.5 wide, so pixel 2 lies in the second alone
// and pixel 1 across the first two. An infinite value stays in the pixels
// its footprints meet; a weight of 0 does not carry it on.
class Row : public ZR_FrameSource {
public:
    bool plane(int, const std::string &name, ZR_Plane &image, std::string &) const override
    {
        image.reset(name, 6, 1, 1, ZR_ComponentType::Float32);
        for (int32_t x = 0; x < 6; ++x)
            image.setComponent(x, 0, 0, x == 2 ? std::numeric_limits<float>::infinity() : float(x));
        return true;
    }
};

TEST(ScaledSourceFootprints, KeepAnInfiniteValueWhereItLies)
{
    const std::unique_ptr<ZR_ScaledSource> source =
        ZR_ScaledSource::create(std::make_unique<Row>(), ZR_Scaling::toMaxSize(4));
    ZR_Plane image;
    std::string message;
    ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
    ASSERT_EQ(image.width(), 4);
    EXPECT_FLOAT_EQ(image.component(0, 0, 0), (0.0f + 0.5f * 1.0f) / 1.5f);
    EXPECT_TRUE(std::isinf(image.component(1, 0, 0)));
    EXPECT_FLOAT_EQ(image.component(2, 0, 0), (3.0f + 0.5f * 4.0f) / 1.5f);
    EXPECT_FLOAT_EQ(image.component(3, 0, 0), (0.5f * 4.0f + 5.0f) / 1.5f);
}

// Values of many magnitudes, whose sums depend on their order.
class Magnitudes : public ZR_FrameSource {
public:
    Magnitudes(int32_t w, int32_t h) : width(w), height(h) {}

    static float valueAt(int32_t x, int32_t yFromTop, int c)
    {
        return float((x * 7 + yFromTop * 13 + c) % 11 + 1) / 3.0f *
               std::pow(10.0f, float((x * 3 + yFromTop) % 17 - 8));
    }

    bool plane(int, const std::string &name, ZR_Plane &image, std::string &) const override
    {
        image.reset(name, width, height, 2, ZR_ComponentType::Float32);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 2; ++c)
                    image.setComponent(x, height - 1 - y, c, valueAt(x, y, c));
        return true;
    }

private:
    int32_t width, height;
};

// Blocks of N, and footprints that are whole blocks, keep the bytes of the
// block means as they were always made: each block summed in double, rows
// top to bottom and each left to right, over the pixels it has, divided by
// their count and rounded to float once.
TEST(ScaledSourceBlocks, KeepTheirBytes)
{
    const struct {
        int32_t width, height;
        ZR_Scaling scaling;
        int32_t block;
    } cases[] = {
        {40, 29, ZR_Scaling::byFactor(1, 1), 1},   {40, 29, ZR_Scaling::byFactor(1, 2), 2},
        {40, 29, ZR_Scaling::byFactor(1, 3), 3},   {40, 29, ZR_Scaling::byFactor(5, 10), 2},
        {40, 29, ZR_Scaling::byFactor(1, 29), 29}, {42, 28, ZR_Scaling::toMaxSize(6), 7},
        {27, 42, ZR_Scaling::toMaxSize(14), 3},    {40, 29, ZR_Scaling::toMaxSize(40), 1}};
    for (const auto &c : cases) {
        const std::unique_ptr<ZR_ScaledSource> source =
            ZR_ScaledSource::create(std::make_unique<Magnitudes>(c.width, c.height), c.scaling);
        ZR_Plane image;
        std::string message;
        ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
        const int32_t n = c.block;
        const int32_t outWidth = (c.width + n - 1) / n, outHeight = (c.height + n - 1) / n;
        ZR_Plane want("C", outWidth, outHeight, 2, ZR_ComponentType::Float32);
        for (int32_t by = 0; by < outHeight; ++by)
            for (int32_t bx = 0; bx < outWidth; ++bx)
                for (int k = 0; k < 2; ++k) {
                    double sum = 0.0;
                    const int32_t rows = std::min(n, c.height - by * n);
                    const int32_t columns = std::min(n, c.width - bx * n);
                    for (int32_t y = by * n; y < by * n + rows; ++y)
                        for (int32_t x = bx * n; x < bx * n + columns; ++x)
                            sum += double(Magnitudes::valueAt(x, y, k));
                    want.setComponent(bx, outHeight - 1 - by, k,
                                      float(sum / (double(rows) * double(columns))));
                }
        ASSERT_EQ(image.width(), outWidth) << c.width << " x " << c.height << " by " << n;
        ASSERT_EQ(image.height(), outHeight) << c.width << " x " << c.height << " by " << n;
        EXPECT_TRUE(image.bytes() == want.bytes()) << c.width << " x " << c.height << " by " << n;
    }
}

}  // namespace
