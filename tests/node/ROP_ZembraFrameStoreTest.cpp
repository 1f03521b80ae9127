#include <ROP_ZembraFrameStore.h>

#include <TS_FileSizeLimit.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A small budget, so that a few records of a few kilobytes reach the file.
constexpr std::size_t budget = 4096;

std::vector<uint8> record(std::size_t size, int seed)
{
    std::vector<uint8> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = uint8((i * 131 + std::size_t(seed) * 17 + i / 251) & 0xFF);
    return bytes;
}

// Points TMPDIR at a folder of the test's own for its life, so that what
// the store leaves there can be seen.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        const char *given = std::getenv("TMPDIR");
        if (given)
            previous = given;
        hadPrevious = given != nullptr;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zembra-store.XXXXXX").string();
        path = mkdtemp(pattern.data());
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryFolder()
    {
        if (hadPrevious)
            setenv("TMPDIR", previous.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    bool isEmpty() const { return std::filesystem::is_empty(path); }

    std::string path;

private:
    std::string previous;
    bool hadPrevious = false;
};

void expectRecords(const ROP_ZembraFrameStore &store, const std::vector<std::vector<uint8>> &want)
{
    ASSERT_EQ(store.count(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        std::vector<uint8> have;
        ASSERT_TRUE(store.read(k, have)) << "record " << k;
        EXPECT_EQ(store.size(k), want[k].size()) << "record " << k;
        EXPECT_TRUE(have == want[k]) << "record " << k << " changed";
    }
}

// Sizes around the budget and a few times over it, in an order that fills
// memory, spills, and leaves small records that still fit.
const std::vector<std::size_t> sizes = {0,          1,          budget - 1, budget,
                                        budget + 1, 3 * budget, 7,          2 * budget + 3};

TEST(FrameStore, RecordsComeBackAsTheyWentInWithinTheBudget)
{
    TemporaryFolder folder;
    ROP_ZembraFrameStore store(budget);
    std::vector<std::vector<uint8>> want;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        want.push_back(record(sizes[k], int(k)));
        ASSERT_TRUE(store.append(want.back().data(), want.back().size()));
        EXPECT_LE(store.bytesInMemory(), budget);
    }
    expectRecords(store, want);
    EXPECT_GT(store.bytesInFile(), 0u);
    EXPECT_TRUE(folder.isEmpty()) << "the store's file has a name in " << folder.path;

    // Read twice, out of order: reading leaves the records in place.
    expectRecords(store, want);
}

TEST(FrameStore, ClearGivesEverythingBackAndTheStoreStartsAgain)
{
    TemporaryFolder folder;
    ROP_ZembraFrameStore store(budget);
    const std::vector<uint8> big = record(3 * budget, 1);
    ASSERT_TRUE(store.append(big.data(), big.size()));
    ASSERT_TRUE(store.append(big.data(), big.size()));
    store.clear();
    EXPECT_EQ(store.count(), 0u);
    EXPECT_EQ(store.bytesInMemory(), 0u);
    EXPECT_EQ(store.bytesInFile(), 0u);

    const std::vector<std::vector<uint8>> want = {record(2 * budget, 2), record(budget, 3)};
    for (const auto &r : want)
        ASSERT_TRUE(store.append(r.data(), r.size()));
    expectRecords(store, want);
}

// Where the file system makes files without a name, the store's file never
// has one: no entry is made in the folder at any moment, so that nothing
// can be left there, whenever the process ends.
TEST(FrameStore, FileNeverHasANameInTheTemporaryFolder)
{
    TemporaryFolder folder;
    const int probe = open(folder.path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe == -1)
        GTEST_SKIP() << "the temporary folder takes no unnamed file: " << std::strerror(errno);
    close(probe);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_NE(watch, -1) << std::strerror(errno);
    ASSERT_NE(inotify_add_watch(watch, folder.path.c_str(), IN_CREATE | IN_MOVED_TO), -1)
        << std::strerror(errno);

    std::vector<std::vector<uint8>> want;
    {
        ROP_ZembraFrameStore store(budget);
        for (int k = 0; k < 4; ++k) {
            want.push_back(record(budget + std::size_t(k), k));
            ASSERT_TRUE(store.append(want.back().data(), want.back().size()));
        }
        EXPECT_GT(store.bytesInFile(), 0u);
        expectRecords(store, want);
    }
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(watch, events, sizeof events);
    EXPECT_EQ(got, -1) << "an entry was made in the folder: "
                       << (got > 0 ? reinterpret_cast<inotify_event *>(events)->name : "");
    EXPECT_EQ(errno, EAGAIN);
    close(watch);
    EXPECT_TRUE(folder.isEmpty());
}

// A store that keeps no bytes still counts and sizes its records, takes
// neither memory nor the file for them, and keeps bytes again once told to.
TEST(FrameStore, RecordsWithoutBytesHaveTheirSizesAlone)
{
    TemporaryFolder folder;
    ROP_ZembraFrameStore store(budget);
    const std::vector<uint8> kept = record(budget, 1);
    ASSERT_TRUE(store.append(kept.data(), kept.size()));
    store.setKeepingBytes(false);
    EXPECT_FALSE(store.keepingBytes());
    const uint64 before = store.revision();
    for (std::size_t size : {std::size_t(3) * budget, std::size_t(5)})
        ASSERT_TRUE(store.append(std::make_shared<const std::vector<uint8>>(record(size, 2))));
    EXPECT_NE(store.revision(), before);
    ASSERT_EQ(store.count(), 3u);
    EXPECT_EQ(store.size(1), 3 * budget);
    EXPECT_EQ(store.size(2), 5u);
    std::vector<uint8> have;
    EXPECT_FALSE(store.read(1, have));
    EXPECT_FALSE(store.read(2, have));
    EXPECT_EQ(store.share(1), nullptr);
    EXPECT_EQ(store.bytesInMemory(), budget);
    EXPECT_EQ(store.bytesInFile(), 0u);
    ASSERT_TRUE(store.read(0, have));
    EXPECT_TRUE(have == kept);

    store.setKeepingBytes(true);
    const std::vector<uint8> later = record(2 * budget, 3);
    ASSERT_TRUE(store.append(later.data(), later.size()));
    ASSERT_TRUE(store.read(3, have));
    EXPECT_TRUE(have == later);
    EXPECT_EQ(store.bytesInFile(), later.size());
}

// A store that cannot make its file, or whose disk fills once the file has
// some bytes, keeps the rest in memory: no record is lost.
struct FallbackCase {
    const char *caseName;
    bool folderMissing;
    // 0 for no limit.
    rlim_t fileSizeLimit;
};

void PrintTo(const FallbackCase &c, std::ostream *os) { *os << c.caseName; }

class FrameStoreFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(FrameStoreFallback, KeepsEveryRecordInMemory)
{
    const FallbackCase &c = GetParam();
    TemporaryFolder folder;
    if (c.folderMissing)
        setenv("TMPDIR", (folder.path + "/gone").c_str(), 1);
    ROP_ZembraFrameStore store(budget);
    std::vector<std::vector<uint8>> want;
    {
        std::unique_ptr<TS_FileSizeLimit> full;
        if (c.fileSizeLimit != 0)
            full = std::make_unique<TS_FileSizeLimit>(c.fileSizeLimit);
        for (int k = 0; k < 6; ++k) {
            want.push_back(record(budget + std::size_t(k), k));
            ASSERT_TRUE(store.append(want.back().data(), want.back().size()));
        }
    }
    expectRecords(store, want);
    EXPECT_GT(store.bytesInMemory(), budget);
    if (c.fileSizeLimit != 0)
        EXPECT_GT(store.bytesInFile(), 0u) << "the records before the disk filled";
    else
        EXPECT_EQ(store.bytesInFile(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStoreFallback,
    testing::Values(FallbackCase{"TemporaryFolderMissing", true, 0},
                    FallbackCase{"DiskFullAfterTwoRecords", false, rlim_t(3 * budget)}),
    [](const testing::TestParamInfo<FallbackCase> &info) { return info.param.caseName; });

// Frames captured on one thread while encoded blocks are read on others, as
// in a render with encoding going on beside it.
TEST(FrameStore, AppendsAndReadsFromSeveralThreadsAtOnce)
{
    TemporaryFolder folder;
    ROP_ZembraFrameStore store(budget);
    constexpr int recordCount = 64;
    std::vector<std::vector<uint8>> want;
    for (int k = 0; k < recordCount; ++k)
        want.push_back(record(std::size_t(k % 5) * 700 + 1, k));

    std::thread writer([&] {
        for (const auto &r : want)
            EXPECT_TRUE(store.append(r.data(), r.size()));
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            std::vector<uint8> have;
            for (std::size_t k = 0; k < std::size_t(recordCount);) {
                if (k >= store.count()) {
                    std::this_thread::yield();
                    continue;
                }
                EXPECT_TRUE(store.read(k, have));
                EXPECT_TRUE(have == want[k]) << "record " << k;
                ++k;
            }
        });
    writer.join();
    for (std::thread &reader : readers)
        reader.join();
    expectRecords(store, want);
}

}  // namespace
