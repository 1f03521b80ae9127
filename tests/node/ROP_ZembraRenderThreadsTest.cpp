#include "RenderEndScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Render end at every thread count writes the file and the messages of one
// thread.

namespace {

struct ThreadedEndCase {
    const char *name;
    Clip (*clip)();
    bool dither;
    // The kept frame to cut short at render end, or none (-1).
    int shortFrame;
};

void PrintTo(const ThreadedEndCase &c, std::ostream *os) { *os << c.name; }

class RenderEndThreads : public RenderEnd, public ::testing::WithParamInterface<ThreadedEndCase> {
public:
    // The file and the messages of one render at the given ZEMBRA_THREADS.
    std::vector<uint8_t> renderWith(const char *threads, std::vector<std::string> &messages)
    {
        const ThreadedEndCase &c = GetParam();
        const ScopedVariable variable("ZEMBRA_THREADS", threads);
        setDither(c.dither);
        if (c.shortFrame >= 0)
            atRenderEnd(*this,
                        [&c](auto &frames) { frames[std::size_t(c.shortFrame)].pop_back(); });
        renderClip(c.clip());
        messages.clear();
        for (const OP_ErrorRecord &error : node->getErrors())
            messages.push_back(error.message);
        // A render that fails leaves no file.
        std::vector<uint8_t> bytes;
        EXPECT_EQ(readFileBytes(file, bytes), messages.empty());
        std::remove(file.c_str());
        return bytes;
    }
};

TEST_P(RenderEndThreads, EveryThreadCountWritesTheSameFile)
{
    std::vector<std::string> want, have;
    const std::vector<uint8_t> serial = renderWith("1", want);
    EXPECT_EQ(want.size(), GetParam().shortFrame >= 0 ? 1u : 0u);
    for (const char *threads : {"2", "8", "all"}) {
        const std::vector<uint8_t> threaded = renderWith(threads, have);
        EXPECT_EQ(have, want) << "ZEMBRA_THREADS=" << threads;
        EXPECT_TRUE(threaded == serial)
            << "ZEMBRA_THREADS=" << threads << ": have " << threaded.size()
            << " bytes, want the same " << serial.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, RenderEndThreads,
    ::testing::Values(ThreadedEndCase{"GradientsNearest", gradients, false, -1},
                      ThreadedEndCase{"GradientsDither", gradients, true, -1},
                      ThreadedEndCase{"ThirdFrameShortNearest", gradients, false, 2},
                      ThreadedEndCase{"ThirdFrameShortDither", gradients, true, 2}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
