/*
 * Checks ZR_srgbFromLinear against a table of known values with a small tolerance, and separately
 * for NaN and infinity, where a tolerance is of no use.
 */
#include "ZR_DisplayTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

struct Transfer
{
    const char *caseName;
    float linear;
    float want;
};

// Must share Transfer's namespace, or googletest does not find it and prints raw bytes on failure.
void PrintTo(const Transfer &c, std::ostream *os) { *os << c.caseName; }

class SrgbTransfer : public testing::TestWithParam<Transfer>
{
};

// Expected values are the piecewise sRGB curve evaluated in double precision.
TEST_P(SrgbTransfer, FollowsThePiecewiseCurve)
{
    const Transfer &c = GetParam();
    const float have = ZR_srgbFromLinear(c.linear);
    EXPECT_NEAR(have, c.want, 2e-6f)
        << "linear " << c.linear << ": have " << have << ", want " << c.want;
}

// Both sides of the knee are covered. Below it the curve is 12.92 x, so 0.001 gives 0.01292 and
// -0.5 gives -6.46; values above 1 follow the power curve without clamping.
INSTANTIATE_TEST_SUITE_P(
    Values, SrgbTransfer,
    testing::Values(Transfer{"Zero", 0.0f, 0.0f},
                    Transfer{"LinearSegment", 0.001f, 0.01292f},
                    Transfer{"AtTheKnee", 0.0031308f, 0.0404499f},
                    Transfer{"JustAboveTheKnee", 0.0031309f, 0.0404512f},
                    Transfer{"MiddleGrey", 0.18f, 0.4613561f},
                    Transfer{"Half", 0.5f, 0.7353570f},
                    Transfer{"One", 1.0f, 1.0f},
                    Transfer{"AboveOne", 2.0f, 1.3532560f},
                    Transfer{"Negative", -0.5f, -6.46f}),
    [](const testing::TestParamInfo<Transfer> &info) {
        return info.param.caseName;
    });

TEST(SrgbTransferSpecial, KeepsNaNAndInfinity)
{
    // NaN equals nothing, itself included, so isnan is needed here.
    EXPECT_TRUE(std::isnan(ZR_srgbFromLinear(std::numeric_limits<float>::quiet_NaN())));
    // EXPECT_NEAR would subtract infinity from infinity and fail on the NaN.
    EXPECT_EQ(ZR_srgbFromLinear(std::numeric_limits<float>::infinity()),
              std::numeric_limits<float>::infinity());
}

} // namespace
