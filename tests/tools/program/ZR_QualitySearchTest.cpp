#include "ZR_QualitySearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The qualities tried, in order.
struct Trials {
    std::vector<int32_t> qualities;
};

// A file that grows by 1000 bytes a quality, each trial noted; the trial at
// `failing` fails.
ZR_QualityTrial growing(Trials &trials, int32_t failing = 0)
{
    return [&trials, failing](int32_t quality, uint64_t &bytes) {
        trials.qualities.push_back(quality);
        bytes = uint64_t(quality) * 1000;
        return quality != failing;
    };
}

// Every limit for every highest quality: the first trial at the highest,
// at most ZR_maxFitEncodes - 1 trials, the best quality that fits or the one
// below it, and quality 1 tried whenever none fits.
TEST(QualitySearch, FindsTheBestThatFitsWithinTheTrialsForEveryLimit)
{
    for (int32_t highest = 1; highest <= 100; ++highest)
        for (int32_t best = 0; best <= highest; ++best) {
            Trials trials;
            ZR_QualityFit fit;
            ASSERT_TRUE(
                ZR_searchQuality(highest, uint64_t(best) * 1000 + 999, growing(trials), fit));
            ASSERT_FALSE(trials.qualities.empty());
            EXPECT_EQ(trials.qualities.front(), highest);
            EXPECT_LE(int(trials.qualities.size()), ZR_maxFitEncodes - 1)
                << "highest " << highest << ", best " << best;
            if (best == 0) {
                EXPECT_FALSE(fit.fits) << "highest " << highest;
                EXPECT_EQ(fit.lowestTried, 1) << "highest " << highest;
                EXPECT_EQ(fit.lowestBytes, 1000u);
                continue;
            }
            ASSERT_TRUE(fit.fits) << "highest " << highest << ", best " << best;
            EXPECT_LE(fit.quality, best);
            EXPECT_GE(fit.quality, best - 1) << "highest " << highest << ", best " << best;
        }
}

TEST(QualitySearch, TheHighestThatFitsIsTheOnlyTrial)
{
    Trials trials;
    ZR_QualityFit fit;
    ASSERT_TRUE(ZR_searchQuality(80, 80000, growing(trials), fit));
    EXPECT_EQ(trials.qualities, std::vector<int32_t>{80});
    EXPECT_TRUE(fit.fits);
    EXPECT_EQ(fit.quality, 80);
}

TEST(QualitySearch, AFailedTrialEndsTheSearch)
{
    Trials trials;
    ZR_QualityFit fit;
    EXPECT_FALSE(ZR_searchQuality(100, 10, growing(trials, 50), fit));
    EXPECT_EQ(trials.qualities, (std::vector<int32_t>{100, 50}));
    trials.qualities.clear();
    EXPECT_FALSE(ZR_searchQuality(100, 10, growing(trials, 100), fit));
    EXPECT_EQ(trials.qualities, std::vector<int32_t>{100});
}

}  // namespace
