#include "ZR_ReadAheadSource.h"

#include "ZR_FrameFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the frames of a test source do, and the frames read of it.
struct Script {
    std::set<int> failing;
    std::set<int> throwing;
    // What reading each frame states it took, 0 for nothing.
    uint64_t frameMemory = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> reads;
    // The frame the caller asked for last, and for each read how far ahead
    // of it the frame was and whether the caller's thread read it.
    int asked = 0;
    std::vector<int> leads;
    std::vector<bool> byCaller;
    std::thread::id caller = std::this_thread::get_id();
};

// Planes of 6 x 4 pixels whose every value names the frame and the plane,
// filled in the image's own storage.
class ScriptedSource : public ZR_FrameSource {
public:
    explicit ScriptedSource(std::shared_ptr<Script> frames) : script(std::move(frames)) {}

    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override
    {
        {
            const std::lock_guard<std::mutex> held(script->lock);
            script->reads.push_back(frame);
            script->leads.push_back(frame - script->asked);
            script->byCaller.push_back(std::this_thread::get_id() == script->caller);
        }
        script->changed.notify_all();
        if (script->throwing.count(frame))
            throw std::runtime_error("frame " + std::to_string(frame) + " threw");
        if (script->failing.count(frame)) {
            message = "frame " + std::to_string(frame) + " is broken";
            return false;
        }
        image.reset(name, 6, 4, 1, ZR_ComponentType::Float32);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                image.setComponent(x, y, 0, valueOf(frame, name));
        if (script->frameMemory)
            image.setReadingMemory(script->frameMemory);
        return true;
    }

    static float valueOf(int frame, const std::string &name)
    {
        return float(frame * 10 + (name == "C" ? 0 : 1));
    }

private:
    std::shared_ptr<Script> script;
};

class ReadAheadSourceThreads : public testing::TestWithParam<int> {
protected:
    // Reads ahead plane "C" of every step-th frame from first to last.
    std::unique_ptr<ZR_ReadAheadSource> readAhead(int first, int last, int step = 1)
    {
        return std::make_unique<ZR_ReadAheadSource>(std::make_unique<ScriptedSource>(script), "C",
                                                    first, last, step, GetParam(),
                                                    ZR_maxFrameMemory);
    }

    // Asks for the plane and checks that it is the frame's.
    void expectPlane(const ZR_FrameSource &source, int frame, const std::string &name)
    {
        std::string message;
        ASSERT_TRUE(source.plane(frame, name, image, message)) << message;
        EXPECT_EQ(image.name(), name);
        ASSERT_EQ(image.width(), 6);
        ASSERT_EQ(image.height(), 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(image.component(x, y, 0), ScriptedSource::valueOf(frame, name))
                    << "frame " << frame << ", plane " << name;
    }

    std::vector<int> reads()
    {
        const std::lock_guard<std::mutex> held(script->lock);
        return script->reads;
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    ZR_Plane image;
};

// Frames asked for in order are each read once, none outside the range, and
// the caller's planes take turns in a few buffers however many frames there
// are.
TEST_P(ReadAheadSourceThreads, ReadsEachFrameOnceInFewBuffers)
{
    std::set<const uint8_t *> buffers;
    {
        const std::unique_ptr<ZR_ReadAheadSource> source = readAhead(3, 40);
        for (int frame = 3; frame <= 40; ++frame) {
            expectPlane(*source, frame, "C");
            buffers.insert(image.pixel(0, 0));
        }
    }
    std::vector<int> read = reads();
    std::sort(read.begin(), read.end());
    std::vector<int> want;
    for (int frame = 3; frame <= 40; ++frame)
        want.push_back(frame);
    EXPECT_EQ(read, want);
    EXPECT_LE(buffers.size(), size_t(GetParam()) + 1);
}

// A stepped render's frames are read and nothing between them, whose files
// need not exist.
TEST_P(ReadAheadSourceThreads, ReadsOnlyTheFramesOfAStep)
{
    {
        const std::unique_ptr<ZR_ReadAheadSource> source = readAhead(-5, 21, 3);
        for (int frame = -5; frame <= 21; frame += 3)
            expectPlane(*source, frame, "C");
    }
    std::vector<int> read = reads();
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<int>{-5, -2, 1, 4, 7, 10, 13, 16, 19}));
}

// A frame's failure comes when that frame is asked for, as its own message
// or exception, after every frame before it came whole; frames after it may
// be read but the source goes away without a word about them.
TEST_P(ReadAheadSourceThreads, FailureComesWithItsFrame)
{
    script->failing = {5};
    script->throwing = {7};
    const std::unique_ptr<ZR_ReadAheadSource> source = readAhead(1, 9);
    for (int frame = 1; frame <= 4; ++frame)
        expectPlane(*source, frame, "C");
    std::string message;
    EXPECT_FALSE(source->plane(5, "C", image, message));
    EXPECT_EQ(message, "frame 5 is broken");
    expectPlane(*source, 6, "C");
    try {
        source->plane(7, "C", image, message);
        ADD_FAILURE() << "frame 7 gave no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "frame 7 threw");
    }
    expectPlane(*source, 8, "C");
}

// Frames out of order, again, outside the range or of another plane are
// still the source's, and read-ahead goes on from there.
TEST_P(ReadAheadSourceThreads, AnswersFramesOutOfOrder)
{
    const std::unique_ptr<ZR_ReadAheadSource> source = readAhead(1, 12);
    expectPlane(*source, 1, "C");
    expectPlane(*source, 7, "C");
    expectPlane(*source, 3, "C");
    expectPlane(*source, 3, "C");
    expectPlane(*source, 4, "A");
    expectPlane(*source, 20, "C");
    expectPlane(*source, 0, "C");
    for (int frame = 1; frame <= 12; ++frame)
        expectPlane(*source, frame, "C");
    expectPlane(*source, 2, "C");
}

// A source dropped while it reads ahead, before any frame or after one,
// waits for its readers.
TEST_P(ReadAheadSourceThreads, EndsWhileReading)
{
    readAhead(1, 100).reset();
    const std::unique_ptr<ZR_ReadAheadSource> source = readAhead(1, 100);
    expectPlane(*source, 1, "C");
}

INSTANTIATE_TEST_SUITE_P(Depths, ReadAheadSourceThreads, testing::Values(1, 2, 3));

// Frames whose reading takes much of the budget are read ahead fewer at a
// time, none when two do not fit: then each is read when it is asked for,
// on the caller's thread. All are still read once and come whole.
struct Budget {
    const char *caseName;
    int depth;
    // What reading a frame takes, of a budget of 1000 bytes.
    uint64_t frameMemory;
    int wantAhead;
};

void PrintTo(const Budget &c, std::ostream *os) { *os << c.caseName; }

class ReadAheadSourceThreadsBudget : public testing::TestWithParam<Budget> {};

TEST_P(ReadAheadSourceThreadsBudget, ReadsAheadWhatFitsWithTheCallersFrame)
{
    const Budget &c = GetParam();
    const auto script = std::make_shared<Script>();
    script->frameMemory = c.frameMemory;
    const int frames = 12;
    ZR_Plane image;
    std::string message;
    {
        ZR_ReadAheadSource source(std::make_unique<ScriptedSource>(script), "C", 1, frames, 1,
                                  c.depth, 1000);
        for (int frame = 1; frame <= frames; ++frame) {
            {
                const std::lock_guard<std::mutex> held(script->lock);
                script->asked = frame;
            }
            ASSERT_TRUE(source.plane(frame, "C", image, message)) << message;
            ASSERT_EQ(image.component(0, 0, 0), ScriptedSource::valueOf(frame, "C"));
            if (frame == 1 && c.wantAhead > 0) {
                // Once the first frame's size is known, as many as fit are
                // read while the caller holds it.
                std::unique_lock<std::mutex> held(script->lock);
                EXPECT_TRUE(script->changed.wait_for(
                    held, std::chrono::seconds(30),
                    [&] { return script->reads.size() >= size_t(1 + c.wantAhead); }))
                    << script->reads.size() << " frames read";
            }
        }
    }
    const std::lock_guard<std::mutex> held(script->lock);
    std::vector<int> read = script->reads;
    std::sort(read.begin(), read.end());
    std::vector<int> want;
    for (int frame = 1; frame <= frames; ++frame)
        want.push_back(frame);
    EXPECT_EQ(read, want);
    // The first frame is read ahead before its size is known.
    for (size_t i = 0; i < script->reads.size(); ++i) {
        if (script->reads[i] == 1)
            continue;
        EXPECT_LE(script->leads[i], c.wantAhead) << "frame " << script->reads[i];
        if (c.wantAhead == 0) {
            EXPECT_TRUE(script->byCaller[i]) << "frame " << script->reads[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAheadSourceThreadsBudget,
                         testing::Values(Budget{"SmallFramesAtDepthTwo", 2, 0, 2},
                                         Budget{"TenthsAtDepthThree", 3, 100, 3},
                                         Budget{"ThirdsAtDepthThree", 3, 300, 2},
                                         Budget{"JustUnderHalvesAtDepthThree", 3, 499, 1},
                                         Budget{"HalvesAtDepthTwo", 2, 500, 1},
                                         Budget{"OverHalvesAtDepthTwo", 2, 501, 0},
                                         Budget{"WholeBudgetAtDepthOne", 1, 1000, 0}),
                         [](const testing::TestParamInfo<Budget> &info) {
                             return info.param.caseName;
                         });

// A caller that reads a frame itself before any frame's size is known (here
// another plane of the first frame, while a reader may still be reading
// that frame) starts no read of a later frame: two frames that take over
// half the budget each would not fit. Every later frame is read once, by
// the caller.
TEST(ReadAheadSourceThreadsBudget, ReadsNothingMoreBeforeAFramesSizeIsKnown)
{
    const auto script = std::make_shared<Script>();
    script->frameMemory = 501;
    const int frames = 4;
    ZR_Plane image;
    std::string message;
    {
        ZR_ReadAheadSource source(std::make_unique<ScriptedSource>(script), "C", 1, frames, 1, 2,
                                  1000);
        ASSERT_TRUE(source.plane(1, "A", image, message)) << message;
        for (int frame = 1; frame <= frames; ++frame) {
            {
                const std::lock_guard<std::mutex> held(script->lock);
                script->asked = frame;
            }
            ASSERT_TRUE(source.plane(frame, "C", image, message)) << message;
            ASSERT_EQ(image.component(0, 0, 0), ScriptedSource::valueOf(frame, "C"));
        }
    }
    const std::lock_guard<std::mutex> held(script->lock);
    for (int frame = 2; frame <= frames; ++frame)
        EXPECT_EQ(std::count(script->reads.begin(), script->reads.end(), frame), 1)
            << "frame " << frame;
    for (size_t i = 0; i < script->reads.size(); ++i)
        if (script->reads[i] != 1) {
            EXPECT_TRUE(script->byCaller[i]) << "frame " << script->reads[i] << " read ahead";
        }
}

}  // namespace
