#include "TS_Frames.h"

#include "GIF_FrameEncoder.h"
#include "GIF_Limits.h"
#include "GIF_StreamWriter.h"

#include <TS_CpuMask.h>
#include <TS_FileSizeLimit.h>
#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// However many threads the writer runs, and whether it gets its frames one
// at a time, all at once or as blocks that a frame encoder made beforehand,
// it writes the bytes of the one-thread writer and fails where that one
// fails.

namespace {

using Bytes = std::vector<uint8_t>;

enum class Motion {
    independent,   // a new picture every frame
    movingSquare,  // one picture with a small square moving over it
    fewChanged,    // the previous frame with a few pixels changed
    repeated,      // the same frame again: every later frame unchanged
};

struct ClipCase {
    const char *name;
    int32_t width;
    int32_t height;
    TS_Content content;
    Motion motion;
    int frames;
    int32_t depth;
};

void PrintTo(const ClipCase &c, std::ostream *os) { *os << c.name; }

// More frames than the writer keeps in flight at 16 threads, so that its
// ring of frames comes round; frames with fewer pixels than threads, and one
// row or one column long enough to be split, so that the shares of the
// threads are uneven or empty; frames large enough that the palette's
// halves are handed out.
const ClipCase clipCases[] = {
    {"OnePixel", 1, 1, TS_Content::noise, Motion::independent, 20, 8},
    {"FewerPixelsThanThreads", 3, 2, TS_Content::noise, Motion::fewChanged, 20, 8},
    {"OnePixelHigh", GIF_maxCanvasSide, 1, TS_Content::photo, Motion::movingSquare, 6, 8},
    {"OnePixelWide", 1, GIF_maxCanvasSide, TS_Content::photo, Motion::movingSquare, 6, 8},
    {"IdenticalLaterFrames", 64, 48, TS_Content::photo, Motion::repeated, 20, 8},
    {"PhotoMoving", 160, 90, TS_Content::photo, Motion::movingSquare, 20, 8},
    {"NoiseIndependent", 97, 61, TS_Content::noise, Motion::independent, 20, 8},
    {"FewColoursFewChanged", 80, 60, TS_Content::fewColours, Motion::fewChanged, 20, 8},
    {"DepthFive", 50, 40, TS_Content::noise, Motion::fewChanged, 20, 5},
    {"LargePhotoMoving", 320, 240, TS_Content::photo, Motion::movingSquare, 4, 8},
    {"LargeGradient", 300, 240, TS_Content::gradient, Motion::independent, 3, 8},
};

std::vector<Bytes> makeClip(const ClipCase &c)
{
    std::mt19937 random(31);
    std::vector<Bytes> frames;
    const Bytes background = makeFrame(c.content, c.width, c.height, random);
    frames.push_back(background);
    for (int f = 1; f < c.frames; ++f) {
        switch (c.motion) {
        case Motion::independent:
            frames.push_back(makeFrame(c.content, c.width, c.height, random));
            break;
        case Motion::movingSquare: {
            Bytes frame = background;
            const int32_t side = std::max(1, std::min(c.width, c.height) / 5);
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x) {
                    const int32_t px = (x + f * 3) % c.width;
                    const int32_t py = (y + f * 2) % c.height;
                    uint8_t *pixel = &frame[(size_t(py) * size_t(c.width) + size_t(px)) * 4];
                    pixel[0] = uint8_t(250 - x * 7);
                    pixel[1] = uint8_t(20 + y * 9);
                    pixel[2] = uint8_t(f * 40);
                }
            frames.push_back(frame);
            break;
        }
        case Motion::fewChanged: {
            Bytes frame = frames.back();
            changePixels(frame, 1 + int64_t(random() % 5), random);
            frames.push_back(frame);
            break;
        }
        case Motion::repeated:
            frames.push_back(background);
            break;
        }
    }
    return frames;
}

enum class Calls {
    oneByOne,        // addFrame per frame, stopping at the first false
    allAtOnce,       // one addFrames
    prepared,        // a GIF_FrameEncoder's blocks through addFrameBlock, the
                     // frames handed to it all at once
    preparedSlowly,  // the same, each frame only once the block of the one
                     // before it is made, as a slow render hands them over
};

// What a caller sees: the index of the frame that failed (the clip's length
// when none did), the result of close, the reasons the writer gives after
// the frames and after close, and the file.
struct Outcome {
    size_t failedFrame;
    bool closed;
    GIF_Failure framesFailure;
    GIF_Failure closeFailure;
    Bytes file;
};

Outcome encode(const std::string &path, const std::vector<Bytes> &frames, int32_t width,
               int32_t height, int32_t depth, bool diffusion, int32_t threads, Calls calls)
{
    Outcome outcome{frames.size(), false, GIF_Failure::none, GIF_Failure::none, {}};
    GIF_StreamWriter writer;
    EXPECT_TRUE(writer.setThreadCount(threads));
    if (!writer.open(path.c_str(), width, height, 0)) {
        ADD_FAILURE() << "cannot open " << path;
        return outcome;
    }
    if (calls == Calls::oneByOne) {
        for (size_t f = 0; f < frames.size(); ++f)
            if (!writer.addFrame(frames[f].data(), width, height, 0, depth, diffusion)) {
                outcome.failedFrame = f;
                break;
            }
    } else if (calls == Calls::prepared || calls == Calls::preparedSlowly) {
        GIF_FrameEncoder encoder;
        EXPECT_TRUE(encoder.setThreadCount(threads));
        EXPECT_TRUE(encoder.open(width, height, 0, depth, diffusion));
        bool fed = true;
        for (size_t f = 0; f < frames.size() && fed; ++f) {
            while (fed && calls == Calls::preparedSlowly && encoder.blockCount() < f)
                fed = encoder.wait();
            fed = fed && encoder.add(frames[f].data());
        }
        EXPECT_TRUE(fed);
        EXPECT_TRUE(encoder.finish());
        const std::vector<Bytes> blocks = encoder.takeBlocks();
        EXPECT_EQ(blocks.size(), frames.size());
        for (size_t f = 0; f < blocks.size(); ++f)
            if (!writer.addFrameBlock(blocks[f].data(), blocks[f].size())) {
                outcome.failedFrame = f;
                break;
            }
    } else {
        std::vector<const uint8_t *> pointers;
        for (const Bytes &frame : frames)
            pointers.push_back(frame.data());
        size_t failed = 0;
        if (!writer.addFrames(pointers.data(), pointers.size(), width, height, 0, depth, diffusion,
                              failed))
            outcome.failedFrame = failed;
    }
    outcome.framesFailure = writer.lastFailure();
    outcome.closed = writer.close();
    outcome.closeFailure = writer.lastFailure();
    readFileBytes(path, outcome.file);
    std::remove(path.c_str());
    return outcome;
}

void expectSameBytes(const Bytes &have, const Bytes &want)
{
    const size_t common = std::min(have.size(), want.size());
    for (size_t i = 0; i < common; ++i)
        if (have[i] != want[i]) {
            ADD_FAILURE() << "byte " << i << ": have " << int(have[i]) << ", want " << int(want[i]);
            return;
        }
    EXPECT_EQ(have.size(), want.size()) << "file length";
}

const Calls allCalls[] = {Calls::oneByOne, Calls::allAtOnce, Calls::prepared,
                          Calls::preparedSlowly};

const char *callsName(Calls calls)
{
    switch (calls) {
    case Calls::oneByOne:
        return "addFrame per frame";
    case Calls::allAtOnce:
        return "addFrames";
    case Calls::prepared:
        return "addFrameBlock";
    case Calls::preparedSlowly:
        return "addFrameBlock, frames arriving slowly";
    }
    return "";
}

class ThreadedBytes : public testing::TestWithParam<std::tuple<ClipCase, bool, int32_t>> {};

TEST_P(ThreadedBytes, FileMatchesOneThread)
{
    const ClipCase &c = std::get<0>(GetParam());
    const bool diffusion = std::get<1>(GetParam());
    const int32_t threads = std::get<2>(GetParam());
    const std::vector<Bytes> frames = makeClip(c);
    const std::string path = temporaryPath(std::string("threaded_") + c.name);

    const Outcome want =
        encode(path, frames, c.width, c.height, c.depth, diffusion, 1, Calls::oneByOne);
    ASSERT_EQ(want.failedFrame, frames.size());
    ASSERT_TRUE(want.closed);
    for (Calls calls : allCalls) {
        // A frame encoder runs the pipeline of addFrames, so an uneven
        // thread count and one that keeps many frames in flight are enough
        // for its blocks, and the latter for frames arriving slowly.
        if ((calls == Calls::prepared && threads != 3 && threads != 8) ||
            (calls == Calls::preparedSlowly && threads != 8))
            continue;
        SCOPED_TRACE(callsName(calls));
        const Outcome have =
            encode(path, frames, c.width, c.height, c.depth, diffusion, threads, calls);
        EXPECT_EQ(have.failedFrame, frames.size());
        EXPECT_TRUE(have.closed);
        expectSameBytes(have.file, want.file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ThreadedBytes,
    testing::Combine(testing::ValuesIn(clipCases), testing::Bool(), testing::Values(2, 3, 8, 16)),
    [](const testing::TestParamInfo<std::tuple<ClipCase, bool, int32_t>> &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_Diffusion_" : "_Nearest_") +
               std::to_string(std::get<2>(info.param)) + "Threads";
    });

// 0 threads means every CPU the process may use: still the same file.
TEST(ThreadedBytes, AllAvailableThreadsMatchOneThread)
{
    const ClipCase &c = clipCases[5];
    const std::vector<Bytes> frames = makeClip(c);
    const std::string path = temporaryPath("threaded_hardware");
    for (bool diffusion : {false, true}) {
        const Outcome want =
            encode(path, frames, c.width, c.height, c.depth, diffusion, 1, Calls::oneByOne);
        for (Calls calls : {Calls::allAtOnce, Calls::prepared, Calls::preparedSlowly}) {
            SCOPED_TRACE(callsName(calls));
            const Outcome have =
                encode(path, frames, c.width, c.height, c.depth, diffusion, 0, calls);
            expectSameBytes(have.file, want.file);
        }
    }
}

TEST(ThreadedBytes, NegativeThreadCountIsRefused)
{
    GIF_StreamWriter writer;
    EXPECT_FALSE(writer.setThreadCount(-1));
    EXPECT_TRUE(writer.setThreadCount(0));
}

// The threads of this process, as the system lists them.
int runningThreads()
{
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// The threads of this process once those just joined are gone from the
// list: a joined thread's task can stay listed for a moment after the join
// returns, so a count taken at once may hold it. Gives the first count that
// is `expected`, or the last one after two seconds.
int threadsOnceSettled(int expected)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int count = runningThreads();
    while (count != expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = runningThreads();
    }
    return count;
}

// The threads of this process once the count has held for 10 ms, for a
// baseline taken after a join.
int steadyThreads()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int count = runningThreads();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int again = runningThreads();
        if (again == count || std::chrono::steady_clock::now() >= until)
            return again;
        count = again;
    }
}

TEST(ThreadedWriter, PoolRunsFromOpenToCloseOrDestruction)
{
    // A sanitizer may start a thread of its own along with the first one.
    std::thread([] {}).join();
    const int before = steadyThreads();
    ASSERT_GT(before, 0) << "no /proc/self/task";
    const std::string path = temporaryPath("threaded_pool");
    const Bytes frame(4 * 4 * 4, 100);
    {
        GIF_StreamWriter writer;
        ASSERT_TRUE(writer.setThreadCount(3));
        EXPECT_EQ(runningThreads(), before) << "no thread before open";
        ASSERT_TRUE(writer.open(path.c_str(), 4, 4, 0));
        EXPECT_EQ(runningThreads(), before + 3) << "after open";
        ASSERT_TRUE(writer.addFrame(frame.data(), 4, 4, 0, 8, false));
        EXPECT_EQ(runningThreads(), before + 3) << "the same threads serve every frame";
        ASSERT_TRUE(writer.close());
        EXPECT_EQ(threadsOnceSettled(before), before) << "after close";
        ASSERT_TRUE(writer.open(path.c_str(), 4, 4, 0));
        EXPECT_EQ(runningThreads(), before + 3) << "after a second open";
    }
    EXPECT_EQ(threadsOnceSettled(before), before) << "after destruction while open";
    GIF_StreamWriter serial;
    ASSERT_TRUE(serial.open(path.c_str(), 4, 4, 0));
    EXPECT_EQ(runningThreads(), before) << "one thread starts none";
    serial.close();
    std::remove(path.c_str());
}

// Pins the calling thread, and so the threads it starts, to some CPUs for
// the life of the object.
class PinnedTo {
public:
    explicit PinnedTo(const std::vector<int> &cpus)
    {
        CPU_ZERO(&original);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus)
            CPU_SET(cpu, &set);
        pinned = sched_getaffinity(0, sizeof original, &original) == 0 &&
                 sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~PinnedTo()
    {
        if (pinned)
            sched_setaffinity(0, sizeof original, &original);
    }
    PinnedTo(const PinnedTo &) = delete;
    PinnedTo &operator=(const PinnedTo &) = delete;
    bool pinned = false;

private:
    cpu_set_t original;
};

// Thread count 0 counts the CPUs of the mask, not the machine's: on one CPU
// the writer works alone, on two it starts two workers.
TEST(ThreadedWriter, CountZeroFollowsTheCpuMask)
{
    const std::vector<int> cpus = TS_maskCpus();
    ASSERT_FALSE(cpus.empty());
    std::thread([] {}).join();
    const int before = steadyThreads();
    const std::string path = temporaryPath("threaded_mask");
    const Bytes frame(4 * 4 * 4, 100);
    for (const size_t mask : {size_t(1), size_t(2)}) {
        if (mask > cpus.size())
            continue;
        SCOPED_TRACE(std::to_string(mask) + " CPUs");
        PinnedTo pin(std::vector<int>(cpus.begin(), cpus.begin() + std::ptrdiff_t(mask)));
        ASSERT_TRUE(pin.pinned);
        GIF_StreamWriter writer;
        ASSERT_TRUE(writer.setThreadCount(0));
        ASSERT_TRUE(writer.open(path.c_str(), 4, 4, 0));
        EXPECT_EQ(runningThreads(), before + (mask == 1 ? 0 : int(mask)));
        ASSERT_TRUE(writer.addFrame(frame.data(), 4, 4, 0, 8, false));
        ASSERT_TRUE(writer.close());
        EXPECT_EQ(threadsOnceSettled(before), before);
    }
    std::remove(path.c_str());
}

// A frame encoder's workers run from open to finish, and a wait ends at a
// wake-up from another thread, made before the wait or during it, with no
// frame in flight or with one.
TEST(ThreadedFrameEncoder, WorkersRunFromOpenToFinishAndWakeUpsEndWaits)
{
    std::thread([] {}).join();
    const int before = steadyThreads();
    const Bytes frame(16 * 16 * 4, 100);
    for (int32_t threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        GIF_FrameEncoder encoder;
        ASSERT_TRUE(encoder.setThreadCount(threads));
        ASSERT_TRUE(encoder.open(16, 16, 0, 8, true));
        const int expected = before + (threads > 1 ? threads : 0);
        EXPECT_EQ(threadsOnceSettled(expected), expected);
        std::thread waker([&encoder] { encoder.wake(); });
        EXPECT_TRUE(encoder.wait());
        waker.join();
        ASSERT_TRUE(encoder.add(frame.data()));
        encoder.wake();
        EXPECT_TRUE(encoder.wait());
        ASSERT_TRUE(encoder.finish());
        EXPECT_EQ(threadsOnceSettled(before), before) << "after finish";
        EXPECT_EQ(encoder.takeBlocks().size(), 1u);
    }
}

// The file system refuses every byte past `limit`, as a full disk would:
// the write that crosses it stores the bytes up to it and fails. The writer
// must report that at the frame whose block crossed it, or at close for the
// trailer. Where a limit falls:
enum class Fault {
    firstFrame,
    middleFrame,
    lastFrame,
    frameBoundary,  // right after a middle frame: the next frame's first byte
    trailer,
};

struct FaultCase {
    const char *name;
    Fault fault;
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

const FaultCase faultCases[] = {
    {"FirstFrame", Fault::firstFrame}, {"MiddleFrame", Fault::middleFrame},
    {"LastFrame", Fault::lastFrame},   {"FrameBoundary", Fault::frameBoundary},
    {"Trailer", Fault::trailer},
};

// Where each frame block of a file ends: after the 19-byte header, each block
// has 18 bytes of extension and descriptor, its colour table, the minimum
// code size and data sub-blocks up to the empty one.
std::vector<off_t> blockEnds(const Bytes &file)
{
    std::vector<off_t> ends;
    size_t at = 19;
    while (at + 18 < file.size() && file[at] == 0x21) {
        at += 18 + 3 * (size_t(2) << (file[at + 17] & 7)) + 1;
        while (at < file.size() && file[at] != 0)
            at += 1 + file[at];
        ++at;
        ends.push_back(off_t(at));
    }
    return ends;
}

class ThreadedWriteFailure : public testing::TestWithParam<std::tuple<FaultCase, bool>> {};

TEST_P(ThreadedWriteFailure, FailsWhereOneThreadFails)
{
    const Fault fault = std::get<0>(GetParam()).fault;
    const bool diffusion = std::get<1>(GetParam());
    const ClipCase clip = {"", 160, 90, TS_Content::photo, Motion::movingSquare, 7, 8};
    const std::vector<Bytes> frames = makeClip(clip);
    const std::string path = temporaryPath("threaded_fault");
    const std::vector<off_t> ends = blockEnds(
        encode(path, frames, clip.width, clip.height, 8, diffusion, 1, Calls::oneByOne).file);
    ASSERT_EQ(ends.size(), frames.size());

    const size_t middle = frames.size() / 2;
    const size_t last = frames.size() - 1;
    off_t limit = 0;
    size_t failing = frames.size();
    switch (fault) {
    case Fault::firstFrame:
        limit = 19 + (ends[0] - 19) / 2;
        failing = 0;
        break;
    case Fault::middleFrame:
        limit = (ends[middle - 1] + ends[middle]) / 2;
        failing = middle;
        break;
    case Fault::lastFrame:
        limit = (ends[last - 1] + ends[last]) / 2;
        failing = last;
        break;
    case Fault::frameBoundary:
        limit = ends[middle];
        failing = middle + 1;
        break;
    case Fault::trailer:
        limit = ends[last];
        break;
    }

    Outcome want;
    {
        const TS_FileSizeLimit limited{rlim_t(limit)};
        want = encode(path, frames, clip.width, clip.height, 8, diffusion, 1, Calls::oneByOne);
    }
    EXPECT_EQ(want.failedFrame, failing) << "at one thread";
    EXPECT_FALSE(want.closed) << "at one thread";
    for (Calls calls : allCalls) {
        SCOPED_TRACE(callsName(calls));
        Outcome have;
        {
            const TS_FileSizeLimit limited{rlim_t(limit)};
            have = encode(path, frames, clip.width, clip.height, 8, diffusion, 8, calls);
        }
        EXPECT_EQ(have.failedFrame, want.failedFrame);
        EXPECT_EQ(int(have.framesFailure), int(want.framesFailure));
        EXPECT_EQ(have.closed, want.closed);
        EXPECT_EQ(int(have.closeFailure), int(want.closeFailure));
        expectSameBytes(have.file, want.file);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, ThreadedWriteFailure,
                         testing::Combine(testing::ValuesIn(faultCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<FaultCase, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Diffusion" : "_Nearest");
                         });

}  // namespace
