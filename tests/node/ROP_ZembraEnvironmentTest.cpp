/*
 * Checks how the text of environment settings becomes a thread count, a background switch and a
 * memory budget. The parsing functions take the text itself, with null standing for an unset
 * variable, so no test touches the real environment. Text that is not accepted gives a fallback
 * instead of an error: 0 threads, background encoding on, or the frame store's own default budget.
 */
#include <ROP_ZembraEnvironment.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>

namespace {

struct ThreadsCase {
    const char *name;
    const char *value;
    // 0 is the answer for unset and for refused text alike, so a caller cannot tell the two apart.
    int32 threads;
};

void PrintTo(const ThreadsCase &c, std::ostream *os) { *os << c.name; }

class ThreadsFromEnvironment : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadsFromEnvironment, OnlyAPositiveIntegerIsTaken)
{
    EXPECT_EQ(ROP_ZembraEnvironment::threadCount(GetParam().value), GetParam().threads);
}

// The whole text must be digits, so signs, spaces and trailing letters are refused, not skipped.
// "08" must give 8, which rules out reading a leading zero as octal. 2147483648 is one past int32
// and must give 0, not a wrapped negative.
INSTANTIATE_TEST_SUITE_P(
    Values, ThreadsFromEnvironment,
    ::testing::Values(ThreadsCase{"Unset", nullptr, 0}, ThreadsCase{"Empty", "", 0},
                      ThreadsCase{"One", "1", 1}, ThreadsCase{"Eight", "8", 8},
                      ThreadsCase{"LeadingZero", "08", 8}, ThreadsCase{"Zero", "0", 0},
                      ThreadsCase{"Negative", "-4", 0}, ThreadsCase{"Plus", "+4", 0},
                      ThreadsCase{"LeadingSpace", " 4", 0}, ThreadsCase{"TrailingText", "4x", 0},
                      ThreadsCase{"Fraction", "2.5", 0}, ThreadsCase{"Word", "all", 0},
                      ThreadsCase{"Largest", "2147483647", 2147483647},
                      ThreadsCase{"BeyondInt32", "2147483648", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The text is compared, not its numeric value: "00" leaves encoding on.
TEST(BackgroundFromEnvironment, OnlyZeroTurnsItOff)
{
    EXPECT_TRUE(ROP_ZembraEnvironment::backgroundEncoding(nullptr));
    EXPECT_TRUE(ROP_ZembraEnvironment::backgroundEncoding(""));
    EXPECT_TRUE(ROP_ZembraEnvironment::backgroundEncoding("1"));
    EXPECT_TRUE(ROP_ZembraEnvironment::backgroundEncoding("00"));
    EXPECT_FALSE(ROP_ZembraEnvironment::backgroundEncoding("0"));
}

struct FrameMemoryCase {
    const char *name;
    const char *value;
    std::size_t bytes;
};

void PrintTo(const FrameMemoryCase &c, std::ostream *os) { *os << c.name; }

class FrameMemoryFromEnvironment : public ::testing::TestWithParam<FrameMemoryCase> {};

TEST_P(FrameMemoryFromEnvironment, OnlyAWholeNumberOfMebibytesIsTaken)
{
    EXPECT_EQ(ROP_ZembraEnvironment::frameMemory(GetParam().value), GetParam().bytes);
}

// The largest count of MiB whose bytes a size_t holds, and one more.
const std::string largestMebibytes = std::to_string(std::numeric_limits<std::size_t>::max() >> 20);
// With a 64-bit size_t this is 2^44, and 2^44 * 2^20 bytes would wrap to 0, which is itself a
// valid budget; hence the default is expected. The cases hold only pointers into these two
// strings, so the strings must outlive the tests.
const std::string beyondLargest =
    std::to_string((std::numeric_limits<std::size_t>::max() >> 20) + 1);
constexpr std::size_t storeDefault = ROP_ZembraFrameStore::defaultMemoryBudget;

// Unlike the thread count, "0" is a real setting here and gives 0 bytes, not the default.
INSTANTIATE_TEST_SUITE_P(
    Values, FrameMemoryFromEnvironment,
    ::testing::Values(FrameMemoryCase{"Unset", nullptr, storeDefault},
                      FrameMemoryCase{"Empty", "", storeDefault},
                      FrameMemoryCase{"ZeroKeepsEveryFrameInTheFile", "0", 0},
                      FrameMemoryCase{"One", "1", std::size_t(1) << 20},
                      FrameMemoryCase{"LeadingZero", "064", std::size_t(64) << 20},
                      FrameMemoryCase{"Negative", "-1", storeDefault},
                      FrameMemoryCase{"TrailingText", "64M", storeDefault},
                      FrameMemoryCase{"LeadingSpace", " 64", storeDefault},
                      FrameMemoryCase{"Largest", largestMebibytes.c_str(),
                                      (std::numeric_limits<std::size_t>::max() >> 20) << 20},
                      FrameMemoryCase{"BeyondSizeT", beyondLargest.c_str(), storeDefault},
                      FrameMemoryCase{"BeyondUnsignedLongLong", "99999999999999999999999",
                                      storeDefault}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
