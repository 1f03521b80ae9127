#include "ZR_ReadAheadSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// What the frames of a test source do, and the frames read of it.
struct Script
{
    std::set<int> failing;
    std::set<int> throwing;
    std::mutex lock;
    std::vector<int> reads;
};

// Planes of 6 x 4 pixels whose every value names the frame and the plane,
// filled in the image's own storage.
class ScriptedSource : public ZR_FrameSource
{
public:
    explicit ScriptedSource(std::shared_ptr<Script> frames) : script(std::move(frames)) {}

    bool plane(int frame, const std::string &name, ZR_PlaneImage &image,
               std::string &message) const override
    {
        {
            const std::lock_guard<std::mutex> held(script->lock);
            script->reads.push_back(frame);
        }
        if (script->throwing.count(frame))
            throw std::runtime_error("frame " + std::to_string(frame) + " threw");
        if (script->failing.count(frame))
        {
            message = "frame " + std::to_string(frame) + " is broken";
            return false;
        }
        image.reset(name, 6, 4, 1, ZR_ComponentType::Float32);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                image.setComponent(x, y, 0, valueOf(frame, name));
        return true;
    }

    static float valueOf(int frame, const std::string &name)
    {
        return float(frame * 10 + (name == "C" ? 0 : 1));
    }

private:
    std::shared_ptr<Script> script;
};

class ReadAheadSourceThreads : public testing::TestWithParam<int>
{
protected:
    // Reads ahead plane "C" of frames first to last.
    std::unique_ptr<ZR_ReadAheadSource> readAhead(int first, int last)
    {
        return std::make_unique<ZR_ReadAheadSource>(std::make_unique<ScriptedSource>(script),
                                                    "C", first, last, GetParam());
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
    ZR_PlaneImage image;
};

// Frames asked for in order are each read once, none outside the range, and
// the caller's planes take turns in a few buffers however many frames there
// are.
TEST_P(ReadAheadSourceThreads, ReadsEachFrameOnceInFewBuffers)
{
    std::set<const uint8_t *> buffers;
    {
        const std::unique_ptr<ZR_ReadAheadSource> source = readAhead(3, 40);
        for (int frame = 3; frame <= 40; ++frame)
        {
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
    try
    {
        source->plane(7, "C", image, message);
        ADD_FAILURE() << "frame 7 gave no exception";
    }
    catch (const std::runtime_error &e)
    {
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

} // namespace
