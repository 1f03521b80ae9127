/*
 * Renders a node that logs its callbacks and compares the log, the stop reason and the frame count
 * with expected values. Each case turns a frame range, rate and step into the exact order of
 * start, frame and end calls. Frame n falls at time (n - 1) / fps, so frame 11 at 10 fps is time
 * 1. A call that answers 0 ends the render at once, with no end call after it. Separate tests
 * cover the before-start hook and the range taken from the node's "f" parameter.
 */
#include <HOST/HOST_RenderDriver.h>
#include <HOST/HOST_Scene.h>
#include <ROP/ROP_Node.h>

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records every render call, with the scene's time at the call, as text, and
// answers 0 at the call it is told to.
class RecordingDriver : public ROP_Node {
public:
    RecordingDriver(OP_Network *parent, const char *name, HOST_Scene &scene, std::string stopAt)
        : ROP_Node(parent, name, nullptr), myScene(scene), myStopAt(std::move(stopAt))
    {
    }

    int onRenderStart(int n, fpreal start, fpreal end) override
    {
        return answer("start(" + std::to_string(n) + "," + number(start) + "," + number(end) + ")");
    }
    int onRenderFrame(fpreal time, UT_Interrupt *boss) override
    {
        // A non-null interrupt would add ",boss" to the text; the expected logs have none, so the
        // driver has to pass null.
        return answer("frame(" + number(time) + (boss ? ",boss" : "") + ")");
    }
    int onRenderEnd() override { return answer("end"); }

    std::vector<std::string> calls;

private:
    static std::string number(fpreal v)
    {
        // Default stream formatting keeps six significant digits: 2/24 prints as 0.0833333, and
        // times near the int limits such as 2147483645 and 2147483646 both print as 2.14748e+09.
        std::ostringstream text;
        text << v;
        return text.str();
    }
    int answer(const std::string &call)
    {
        // The scene's time is read during the call, so the part after "@" shows that the host
        // moved the scene before calling the node. Logging comes before answering, so the call
        // that stops the render is in the log too.
        calls.push_back(call + "@" + number(myScene.getTime()));
        // The comparison uses the text without its "@" part, so stopAt is written as
        // "frame(0.0416667)", not "frame(0.0416667)@0.0416667".
        return call == myStopAt ? 0 : 1;
    }

    HOST_Scene &myScene;
    std::string myStopAt;
};

struct RenderCase {
    const char *name;
    int first;
    int last;
    fpreal fps;
    const char *stopAt;
    HOST_RenderStop stop;
    // Compared only when the render stops at a frame; rows with another outcome carry 0 as a
    // filler.
    int frame;
    // Counts frames whose call succeeded: a stop at the second frame gives 1. It is 64 bits wide
    // because a full int range holds 2^32 frames.
    int64 rendered;
    std::vector<std::string> calls;
    // Last and defaulted, so a row that renders every frame can leave it out.
    int step = 1;
};

void PrintTo(const RenderCase &c, std::ostream *os) { *os << c.name; }

// The parameterised cases run under the suite name Ranges/RenderDriver, so they don't collide with
// the plain tests further down that use RenderDriver as their suite.
class RenderDriver : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderDriver, CallsTheNodeInTheHostsOrderAndStopsAtAZero)
{
    const RenderCase &c = GetParam();
    HOST_Scene scene;
    auto *node = scene.getRoot()->createChild<RecordingDriver>("driver", scene, c.stopAt);
    HOST_RenderDriver driver(scene, c.fps);
    // For 11 to 16 by 2 at 10 fps the frames are 11, 13 and 15, so start gets a count of 3 and an
    // end time of 1.4, not 1.5. From INT_MIN by INT_MAX they are INT_MIN, -1 and INT_MAX - 1; one
    // more step would overflow an int, so the loop must end without computing it as one. An empty
    // range such as 5 to 4 still gets start, with count 0 and frame 5's time twice, and then end.
    // A count above INT_MAX reaches onRenderStart as 2147483647.
    const HOST_RenderOutcome outcome = driver.render(*node, c.first, c.last, c.step);
    EXPECT_EQ(node->calls, c.calls);
    EXPECT_EQ(outcome.stop, c.stop);
    EXPECT_EQ(outcome.completed(), c.stop == HOST_RENDER_COMPLETED);
    if (c.stop == HOST_RENDER_STOPPED_AT_FRAME) {
        EXPECT_EQ(outcome.frame, c.frame);
    }
    EXPECT_EQ(outcome.framesRendered, c.rendered);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ranges, RenderDriver,
    ::testing::Values(
        RenderCase{"ThreeFrames", 1, 3, 24, "", HOST_RENDER_COMPLETED, 0, 3,
                   {"start(3,0,0.0833333)@0", "frame(0)@0", "frame(0.0416667)@0.0416667",
                    "frame(0.0833333)@0.0833333", "end@0.0833333"}},
        RenderCase{"LaterRangeAtTenFps", 11, 12, 10, "", HOST_RENDER_COMPLETED, 0, 2,
                   {"start(2,1,1.1)@1", "frame(1)@1", "frame(1.1)@1.1", "end@1.1"}},
        // The last frame rendered is the last step from first within the range.
        RenderCase{"EverySecondFrame", 11, 16, 10, "", HOST_RENDER_COMPLETED, 0, 3,
                   {"start(3,1,1.4)@1", "frame(1)@1", "frame(1.2)@1.2", "frame(1.4)@1.4",
                    "end@1.4"},
                   2},
        RenderCase{"StepPastTheEnd", 11, 16, 10, "", HOST_RENDER_COMPLETED, 0, 1,
                   {"start(1,1,1)@1", "frame(1)@1", "end@1"}, 7},
        RenderCase{"StepAcrossTheIntRange", INT_MIN, INT_MAX, 1, "", HOST_RENDER_COMPLETED,
                   0, 3,
                   {"start(3,-2.14748e+09,2.14748e+09)@-2.14748e+09",
                    "frame(-2.14748e+09)@-2.14748e+09", "frame(-2)@-2",
                    "frame(2.14748e+09)@2.14748e+09", "end@2.14748e+09"},
                   INT_MAX},
        RenderCase{"StopAtStart", 1, 3, 24, "start(3,0,0.0833333)", HOST_RENDER_STOPPED_AT_START,
                   0, 0, {"start(3,0,0.0833333)@0"}},
        RenderCase{"StopAtSecondFrame", 1, 3, 24, "frame(0.0416667)",
                   HOST_RENDER_STOPPED_AT_FRAME, 2, 1,
                   {"start(3,0,0.0833333)@0", "frame(0)@0", "frame(0.0416667)@0.0416667"}},
        RenderCase{"StopAtEnd", 1, 1, 24, "end", HOST_RENDER_STOPPED_AT_END, 0, 1,
                   {"start(1,0,0)@0", "frame(0)@0", "end@0"}},
        RenderCase{"EmptyRange", 5, 4, 24, "", HOST_RENDER_COMPLETED, 0, 0,
                   {"start(0,0.166667,0.166667)@0.166667", "end@0.166667"}},
        // 2^32 frames: the count is more than an int holds and must not wrap.
        RenderCase{"WholeIntRange", INT_MIN, INT_MAX, 1, "frame(-2.14748e+09)",
                   HOST_RENDER_STOPPED_AT_FRAME, INT_MIN, 0,
                   {"start(2147483647,-2.14748e+09,2.14748e+09)@-2.14748e+09",
                    "frame(-2.14748e+09)@-2.14748e+09"}},
        RenderCase{"EndOfTheIntRange", INT_MAX - 1, INT_MAX, 1, "", HOST_RENDER_COMPLETED, 0, 2,
                   {"start(2,2.14748e+09,2.14748e+09)@2.14748e+09",
                    "frame(2.14748e+09)@2.14748e+09", "frame(2.14748e+09)@2.14748e+09",
                    "end@2.14748e+09"}}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(RenderDriver, ClearsErrorsThenRunsTheBeforeStartHook)
{
    HOST_Scene scene;
    auto *node = scene.getRoot()->createChild<RecordingDriver>("driver", scene, "");
    // A leftover error that must be gone by the time the hook looks at the node.
    node->addError(23, "from an earlier render");
    HOST_RenderDriver driver(scene);
    std::vector<std::string> seen;
    driver.setBeforeStart([&seen](ROP_Node &n) {
        // The hook logs the error count it sees; "0" proves that clearing came first.
        seen.push_back(std::to_string(n.getErrors().size()));
        // Added after the clearing, so it must survive the render: errors are cleared once, before
        // the hook, and not again.
        n.appendError(UT_ERROR_WARNING, 1, "found while preparing");
    });
    driver.render(*node, 1, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"0"}));
    ASSERT_EQ(node->getErrors().size(), 1u);
    EXPECT_EQ(node->getErrors()[0].message, "found while preparing");
}

TEST(RenderDriver, RenderRangeReadsTheFrameParameter)
{
    HOST_Scene scene;
    auto *node = scene.getRoot()->createChild<RecordingDriver>("driver", scene, "");
    // The arguments are token, component, time and value. Component 0 of "f" is the first frame
    // and component 1 the last, so this asks for frames 2 to 3.
    node->setInt("f", 0, 0, 2);
    node->setInt("f", 1, 0, 3);
    const HOST_RenderOutcome outcome = HOST_RenderDriver(scene).renderRange(*node);
    EXPECT_EQ(outcome.framesRendered, 2);
    // No rate was given, and the times show 24 frames per second: frame 2 is 1/24 and frame 3 is
    // 2/24.
    EXPECT_EQ(node->calls.front(), "start(2,0.0416667,0.0833333)@0.0416667");
}

}  // namespace
