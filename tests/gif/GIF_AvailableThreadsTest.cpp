/*
 * Checks how CPU quotas, CPU lists and the affinity mask become a thread count. The parsers are
 * fed texts from tables, where an expected 0 means that the text gives no count. The last fixture
 * instead pins the running process, so it saves the mask before each test and puts it back
 * afterwards.
 */
#include "GIF_AvailableThreads.h"
#include "TS_CpuMask.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <vector>

namespace {

struct QuotaText {
    const char *caseName;
    const char *text;
    int cpus;
};

void PrintTo(const QuotaText &c, std::ostream *os) { *os << c.caseName; }

class CgroupMax : public testing::TestWithParam<QuotaText> {};

TEST_P(CgroupMax, GivesTheCpusOfTheQuota)
{
    EXPECT_EQ(GIF_cpusOfCgroupMax(GetParam().text), GetParam().cpus);
}

// Quota over period is rounded up: 150000 / 100000 gives 2. A quota that fits 64 bits but gives
// too large a count is held at 2147483647, while a number beyond 64 bits gives 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, CgroupMax,
    testing::Values(
        QuotaText{"TwoWhole", "200000 100000\n", 2}, QuotaText{"HalfRoundsUp", "50000 100000\n", 1},
        QuotaText{"OneAndAHalfRoundsUp", "150000 100000\n", 2},
        QuotaText{"OtherPeriod", "30000 10000", 3}, QuotaText{"NoLimit", "max 100000\n", 0},
        QuotaText{"Empty", "", 0}, QuotaText{"PeriodMissing", "200000\n", 0},
        QuotaText{"ZeroPeriod", "200000 0\n", 0}, QuotaText{"NegativeQuota", "-1 100000\n", 0},
        QuotaText{"Words", "lots 100000\n", 0}, QuotaText{"MoreFields", "200000 100000 7\n", 0},
        QuotaText{"NumberThenLetters", "200000x 100000\n", 0},
        QuotaText{"BeyondAnyCount", "99999999999999999999 1\n", 0},
        QuotaText{"HugeQuota", "9223372036854775807 1\n", 2147483647}),
    [](const testing::TestParamInfo<QuotaText> &info) { return info.param.caseName; });

TEST(CfsQuota, GivesTheCpusOfTheQuota)
{
    EXPECT_EQ(GIF_cpusOfCfsQuota("400000\n", "100000\n"), 4);
    // 250000 / 100000 is 2.5 and rounds up.
    EXPECT_EQ(GIF_cpusOfCfsQuota("250000\n", "100000\n"), 3);
    EXPECT_EQ(GIF_cpusOfCfsQuota("-1\n", "100000\n"), 0);
    EXPECT_EQ(GIF_cpusOfCfsQuota("", ""), 0);
    EXPECT_EQ(GIF_cpusOfCfsQuota("400000\n", "0\n"), 0);
    EXPECT_EQ(GIF_cpusOfCfsQuota("4e5\n", "100000\n"), 0);
}

struct AllowedList {
    const char *caseName;
    const char *text;
    int cpus;
};

void PrintTo(const AllowedList &c, std::ostream *os) { *os << c.caseName; }

class CpusOfAllowedList : public testing::TestWithParam<AllowedList> {};

TEST_P(CpusOfAllowedList, CountsEveryCpuOfTheList)
{
    EXPECT_EQ(GIF_cpusOfAllowedList(GetParam().text), GetParam().cpus);
}

// Ranges count both ends, so 0-3,8,10-11 is 4 + 1 + 2 = 7. One bad part voids the whole list: 1,,2
// gives 0, not 2.
INSTANTIATE_TEST_SUITE_P(
    Texts, CpusOfAllowedList,
    testing::Values(AllowedList{"CpuZeroAlone", "\t0\n", 1},
                    AllowedList{"OneRange", "\t0-14\n", 15},
                    AllowedList{"RangesAndSingles", "\t0-3,8,10-11\n", 7},
                    AllowedList{"HighCpus", "13,14", 2}, AllowedList{"Empty", "", 0},
                    AllowedList{"BackwardsRange", "4-2", 0}, AllowedList{"Words", "all", 0},
                    AllowedList{"EmptyPart", "1,,2", 0}, AllowedList{"Negative", "-1", 0}),
    [](const testing::TestParamInfo<AllowedList> &info) { return info.param.caseName; });

// Pins the process to some of its CPUs and back again.
class AffinityMask : public testing::Test {
protected:
    // TearDown runs even if SetUp fails; the mask is then still empty, which the kernel refuses,
    // so the affinity stays as it was.
    AffinityMask() { CPU_ZERO(&original); }
    void SetUp() override { ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0); }
    void TearDown() override { sched_setaffinity(0, sizeof original, &original); }

    bool pin(const std::vector<int> &cpus)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus)
            CPU_SET(cpu, &set);
        return sched_setaffinity(0, sizeof set, &set) == 0;
    }

    cpu_set_t original;
};

// A quota only ever lowers the count, and never below one CPU.
TEST_F(AffinityMask, BoundsTheCount)
{
    // The mask need not hold CPU 0, so the pins below take their numbers from here.
    const std::vector<int> cpus = TS_maskCpus();
    ASSERT_FALSE(cpus.empty());
    const int unpinned = GIF_availableThreads();
    EXPECT_GE(unpinned, 1);
    EXPECT_LE(unpinned, int(cpus.size()));

    ASSERT_TRUE(pin({cpus[0]}));
    EXPECT_EQ(GIF_availableThreads(), 1);
    if (cpus.size() < 2)
        GTEST_SKIP() << "the process runs on one CPU";
    ASSERT_TRUE(pin({cpus[0], cpus[1]}));
    // A quota of one CPU keeps the count at 1 even with two CPUs in the mask.
    EXPECT_EQ(GIF_availableThreads(), std::min(unpinned, 2));
}

}  // namespace
