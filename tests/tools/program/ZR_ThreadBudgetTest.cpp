// The threads of a render, as the system sees them, against --threads: the
// number working at once, whatever the stages, with the thread that waits
// for signals beside them.

#include "TS_CpuMask.h"
#include "ZR_RenderProgramRun.h"
#include "ZR_ThreadBudget.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The thread that only waits for signals.
const int signalThreads = 1;
// A sanitizer's runtime keeps a thread of its own in the process:
// AddressSanitizer's watches the memory cap (memoryCapped), ThreadSanitizer's
// its shadow memory.
const int sanitizerThreads = underAddressSanitizer || underThreadSanitizer ? 1 : 0;

// The "Threads:" line of the process's status, or 0 once it is gone.
int threadsOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return 0;
}

struct SampledRun {
    int exitCode = -1;
    // The most threads seen at once while it ran.
    int mostThreads = 0;
};

class RenderThreads : public RenderProgram {
protected:
    // Frames enough that the render outlasts many samples.
    static constexpr int frames = 48;

    void SetUp() override
    {
        for (int frame = 1; frame <= frames; ++frame)
            writeFrame(folder.file(frameName(frame)), frame, 320, 180);
    }

    std::vector<std::string> arguments(const std::vector<std::string> &more) const
    {
        return with({"--source", folder.file("shot.$F4.exr"), "--frames", "1",
                     std::to_string(frames), "-o", folder.file("out.gif")},
                    more);
    }

    // Runs the renderer in a child pinned to `cpus` (none: as this process
    // runs), counting its threads every millisecond until it exits.
    SampledRun sample(const std::vector<std::string> &more, const std::vector<int> &cpus = {}) const
    {
        const std::string command =
            memoryCapped("exec " + renderCommand(arguments(more)) + " </dev/null >" +
                         quoted(folder.file("stdout")) + " 2>" + quoted(folder.file("stderr")));
        SampledRun result;
        const pid_t child = fork();
        if (child == 0) {
            if (!cpus.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int cpu : cpus)
                    CPU_SET(cpu, &set);
                if (sched_setaffinity(0, sizeof set, &set) != 0)
                    _exit(126);
            }
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (child < 0)
            return result;
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            result.mostThreads = std::max(result.mostThreads, threadsOf(child));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        return result;
    }
};

TEST_F(RenderThreads, OneThreadDoesAllTheWork)
{
    const SampledRun r = sample({"--threads", "1"});
    ASSERT_EQ(r.exitCode, 0) << contents(folder.file("stderr"));
    EXPECT_EQ(r.mostThreads, 1 + signalThreads + sanitizerThreads);
}

// The render's thread captures while the node's encodes.
TEST_F(RenderThreads, TwoThreadsCaptureAndEncode)
{
    const SampledRun r = sample({"--threads", "2"});
    ASSERT_EQ(r.exitCode, 0) << contents(folder.file("stderr"));
    EXPECT_EQ(r.mostThreads, 2 + signalThreads + sanitizerThreads);
}

// The classic method's pool takes what the reading leaves; the preview
// method codes on one thread, so it would leave threads unused.
TEST_F(RenderThreads, EightThreadsAtMost)
{
    const SampledRun r = sample({"--threads", "8", "--method", "classic"});
    ASSERT_EQ(r.exitCode, 0) << contents(folder.file("stderr"));
    EXPECT_EQ(r.mostThreads, 8 + signalThreads + sanitizerThreads);
}

// A farm's slot of two CPUs on a machine of many: the default takes the
// two, not the machine's count.
TEST_F(RenderThreads, DefaultFitsTheAffinityMask)
{
    const std::vector<int> cpus = TS_maskCpus();
    if (cpus.size() < 2)
        GTEST_SKIP() << "the process runs on one CPU";
    const SampledRun r = sample({}, {cpus[0], cpus[1]});
    ASSERT_EQ(r.exitCode, 0) << contents(folder.file("stderr"));
    EXPECT_EQ(r.mostThreads, 2 + signalThreads + sanitizerThreads);
}

// What each share of the split keeps busy at once adds up to the count,
// whatever part of the work reading takes.
TEST(ThreadSplit, WorksOnAsManyThreadsAsGiven)
{
    for (const double share : {0.0, ZR_readingShare(true, 1), ZR_readingShare(false, 1),
                               ZR_readingShare(false, 4), 1.0}) {
        for (int threads = 1; threads <= 64; ++threads) {
            const ZR_ThreadBudget budget = ZR_splitThreads(threads, share);
            // The encoder maps on the thread that drives it, and with a
            // count above one on that many workers beside it.
            const int encoding = budget.encoderThreads == 1 ? 1 : budget.encoderThreads + 1;
            const int working =
                1 + budget.readers + budget.decoders + (budget.background ? encoding : 0);
            EXPECT_EQ(working, threads) << threads << " threads, share " << share;
            EXPECT_LE(budget.readers, ZR_readAheadFrames) << threads << " threads";
            EXPECT_EQ(budget.background, threads > 1) << threads << " threads";
        }
    }
}

// Encoding-heavy work leaves encoding more threads than reading-heavy work.
TEST(ThreadSplit, FollowsTheShareOfReading)
{
    EXPECT_LT(ZR_readingShare(true, 1), ZR_readingShare(false, 1));
    EXPECT_LT(ZR_readingShare(false, 1), ZR_readingShare(false, 4));
    // --scale 0.4 reads 2.5 x 2.5 pixels for each one encoded.
    EXPECT_LT(ZR_readingShare(false, 2), ZR_readingShare(false, 2.5));
    EXPECT_LT(ZR_readingShare(false, 2.5), ZR_readingShare(false, 3));
    for (int threads = 2; threads <= 64; ++threads)
        EXPECT_LE(ZR_splitThreads(threads, ZR_readingShare(true, 1)).readers,
                  ZR_splitThreads(threads, ZR_readingShare(false, 4)).readers)
            << threads << " threads";
}

// The frames read ahead and those encoded at once share one cap, at any
// thread count, in proportion to the frames each side holds.
TEST(FrameMemorySplit, OneCapCoversReadingAndEncoding)
{
    const uint64_t memory = uint64_t(2) << 30;
    for (int threads = 1; threads <= 64; ++threads) {
        const ZR_ThreadBudget budget = ZR_splitThreads(threads, ZR_readingShare(false, 1));
        const ZR_FrameMemorySplit split = ZR_splitFrameMemory(budget, memory);
        EXPECT_LE(split.reading + split.encoding, memory) << threads << " threads";
        EXPECT_EQ(split.reading > 0, budget.readers > 0) << threads << " threads";
        EXPECT_EQ(split.encoding > 0, budget.background) << threads << " threads";
    }
    // Three threads: a reader beside the render's thread, two frames; the
    // encoder on one thread, one frame and the next.
    const ZR_FrameMemorySplit three = ZR_splitFrameMemory(ZR_splitThreads(3, 0.5), memory);
    EXPECT_EQ(three.reading, memory / 2);
    EXPECT_EQ(three.encoding, memory / 2);
    // Sixteen: four readers, five frames; ten workers beside the encoder's
    // thread, eleven frames in flight and the next.
    const ZR_ThreadBudget sixteen = ZR_splitThreads(16, 0.5);
    ASSERT_EQ(sixteen.readers, 4);
    ASSERT_EQ(sixteen.encoderThreads, 10);
    const ZR_FrameMemorySplit split = ZR_splitFrameMemory(sixteen, memory);
    EXPECT_EQ(split.reading, memory / 17 * 5);
    EXPECT_EQ(split.encoding, memory - memory / 17 * 5);
    // Two: no reader, the encoder takes it all; one: encoding at render end.
    EXPECT_EQ(ZR_splitFrameMemory(ZR_splitThreads(2, 0.5), memory).encoding, memory);
    const ZR_FrameMemorySplit one = ZR_splitFrameMemory(ZR_splitThreads(1, 0.5), memory);
    EXPECT_EQ(one.reading + one.encoding, 0u);
}

}  // namespace
