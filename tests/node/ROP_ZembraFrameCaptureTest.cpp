/*
 * Runs the node through whole renders in a small scene and checks how a frame is captured: the
 * pre-frame script, the parameters, the lookup of the compositing node, the resolver, the raster,
 * its conversion, and the post-frame script. A failing step must attach one message, stop the
 * render and still hand back any raster it was given. The node keeps its resolver between renders,
 * while frames and canvas start afresh with each render. The test resolver counts rasters and
 * records requests, which lets the tests see what the node asked for and returned.
 */
#include "DriverScene.h"
#include "KeptFrame.h"

#include <TIL/TIL_CopResolver.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Claims to be a compositing node by its type id, but is none.
class ImpostorNode : public OP_Node {
public:
    ImpostorNode(OP_Network *parent, const char *name) : OP_Node(parent, name, nullptr) {}
    // The id alone would pass for a compositing node, so the capture has to check the real class
    // as well before using it as one.
    OP_OpTypeId getOpTypeID() const override { return COP2_OPTYPE_ID; }
};

// Is a compositing node, but reports another type id.
class MislabelledCop : public COP2_Node {
public:
    MislabelledCop(OP_Network *parent, const char *name) : COP2_Node(parent, name) {}
    // The reverse case: the class is right, but the id must still lead to a refusal.
    OP_OpTypeId getOpTypeID() const override { return ROP_OPTYPE_ID; }
};

using Capture = DriverScene;

struct FailureCase {
    const char *name;
    // Changes one thing in an otherwise working scene just before the render, so the row's message
    // can only come from that change.
    std::function<void(Capture &)> arrange;
    const char *message;
    int failingFrame;  // of frames 1 and 2
    // Tells how far the capture got: 0 when it failed before receiving a raster, otherwise one for
    // each frame that reached the conversion checks.
    int rastersHandedOut;
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class CaptureFailure : public Capture, public ::testing::WithParamInterface<FailureCase> {};

// Replaces the cook function of plane "C", the plane the driver asks for; the function receives
// the frame's time in seconds.
void planeOf(Capture &f, COP2_Node::PlaneFunction cook) { f.comp->setPlane("C", std::move(cook)); }

// Renders frames 1 and 2 with one fault arranged. The render must stop at the failing frame with a
// single abort message, earlier frames must stay kept, and no raster may remain out.
TEST_P(CaptureFailure, AttachesOneMessageAndStops)
{
    const FailureCase &c = GetParam();
    c.arrange(*this);
    const HOST_RenderOutcome outcome = driver.render(*node, 1, 2);

    EXPECT_EQ(outcome.stop, HOST_RENDER_STOPPED_AT_FRAME);
    EXPECT_EQ(outcome.frame, c.failingFrame);
    const std::vector<OP_ErrorRecord> &errors = node->getErrors();
    // An assertion, not an expectation, because the lines below index the first record.
    ASSERT_EQ(errors.size(), 1u) << "have " << errors.size() << " messages, want one";
    EXPECT_EQ(errors[0].message, c.message);
    EXPECT_EQ(errors[0].code, 23);
    EXPECT_EQ(errors[0].severity, UT_ERROR_ABORT);
    // Failing at frame 1 leaves 0 frames, failing at frame 2 leaves 1: the failing frame adds
    // nothing.
    EXPECT_EQ(node->frames.count(), static_cast<std::size_t>(c.failingFrame - 1))
        << "frames kept from before the failing frame";
    EXPECT_EQ(resolver().getHandedOut(), c.rastersHandedOut);
    EXPECT_EQ(resolver().getOutstanding(), 0) << "every raster handed back";
    EXPECT_EQ(resolver().getForeignReturns(), 0);
    const std::vector<ROP_ScriptRun> &runs = node->getScriptRuns();
    ASSERT_FALSE(runs.empty());
    // The last script being a pre-frame one shows two things at once: the post-frame script was
    // skipped and no later frame was begun.
    EXPECT_EQ(runs.back().kind, ROP_PRE_FRAME_SCRIPT)
        << "no post-frame script after the failure: " << describeScripts(runs);
}

const int32 hugeSide = std::numeric_limits<int32>::max();

// The rows go roughly in the order of the capture: path, reachability, resolver, plane, then the
// raster's storage, format and size. A fault must be reported with the message of its own step, so
// moving a check changes which message appears.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureFailure,
    ::testing::Values(
        FailureCase{"NoNodeAtPath", [](Capture &f) { f.setPath("/img/comp2"); },
                    "Zembra: Invalid COP2 path.", 1, 0},
        FailureCase{"PathWithNoText",
                    [](Capture &f) {
                        f.node->setString(UT_String(), CH_STRING_LITERAL, "cop2_path", 0, 0);
                    },
                    "Zembra: Invalid COP2 path.", 1, 0},
        FailureCase{"PathNamesADriver",
                    [](Capture &f) {
                        // Makes the path lead to an existing node, so that the refusal comes from
                        // the node's kind and not from a failed lookup.
                        f.out->createChild<ROP_Node>("other", nullptr);
                        f.setPath("/out/other");
                    },
                    "Zembra: Invalid COP2 path.", 1, 0},
        FailureCase{"PathNamesANetwork", [](Capture &f) { f.setPath("/img"); },
                    "Zembra: Invalid COP2 path.", 1, 0},
        FailureCase{"TypeIdEightButNoCompositingNode",
                    [](Capture &f) {
                        f.img->createChild<ImpostorNode>("impostor");
                        f.setPath("/img/impostor");
                    },
                    "Zembra: Invalid COP2 path.", 1, 0},
        FailureCase{"CompositingNodeWithAnotherTypeId",
                    [](Capture &f) {
                        f.img->createChild<MislabelledCop>("odd");
                        f.setPath("/img/odd");
                    },
                    "Zembra: Invalid COP2 path.", 1, 0},
        FailureCase{"NodeUnreachable", [](Capture &f) { f.comp->setReachable(false); },
                    "Zembra: Unable to find the COP2 node.", 1, 0},
        FailureCase{"NoResolver", [](Capture &f) { f.scene.removeResolver(); },
                    "Zembra: Unable to retrieve COP2 resolver.", 1, 0},
        FailureCase{"NoSuchPlane",
                    [](Capture &f) {
                        f.node->setString(UT_String("Pz"), CH_STRING_LITERAL, "cop2_plane", 0, 0);
                    },
                    "Zembra: Unable to retrieve COP2 node raster.", 1, 0},
        FailureCase{"RasterWithoutStorage",
                    [](Capture &f) {
                        planeOf(f, [](fpreal) {
                            return std::make_unique<PXL_Raster>(4, 3, PXL_FLOAT32, PXL_PACK_RGBA,
                                                                nullptr);
                        });
                    },
                    "Zembra: Invalid COP2 node raster.", 1, 1},
        FailureCase{
            "EightBitRaster",
            [](Capture &f) { planeOf(f, [](fpreal) { return makeSolid(4, 3, 0.5f, PXL_INT8); }); },
            "Zembra: Non floating raster formats are not supported.", 1, 1},
        FailureCase{
            "SixteenBitIntegerRaster",
            [](Capture &f) { planeOf(f, [](fpreal) { return makeSolid(4, 3, 0.5f, PXL_INT16); }); },
            "Zembra: Non floating raster formats are not supported.", 1, 1},
        FailureCase{"ZeroWidthRaster",
                    [](Capture &f) { planeOf(f, [](fpreal) { return makeSolid(0, 3); }); },
                    "Zembra: Unable to process COP2 node raster.", 1, 1},
        FailureCase{"SizeChangesAtSecondFrame",
                    [](Capture &f) {
                        // Frame 1 is at time (1 - 1) / 24 = 0 exactly, so the comparison is
                        // reliable. It sets the canvas to 640 × 480, and the smaller raster at
                        // 1/24 is then refused, with both rasters handed out and returned.
                        planeOf(f, [](fpreal t) {
                            return t == 0 ? makeSolid(640, 480) : makeSolid(320, 240);
                        });
                    },
                    "Zembra: Unable to process COP2 node raster.", 2, 2},
        FailureCase{"RasterTooLargeToAllocate",
                    [](Capture &f) {
                        // The buffer is static because the raster only points to it and is used
                        // after this function has returned.
                        planeOf(f, [](fpreal) {
                            static float few[4];
                            return std::make_unique<PXL_Raster>(hugeSide, hugeSide, PXL_FLOAT32,
                                                                PXL_PACK_RGBA, few);
                        });
                    },
                    "Zembra: Unable to process COP2 node raster.", 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A false result from the pre-frame script stops the render without a message. It must take effect
// before anything else happens, which the counter in the parameter function and the empty request
// list confirm.
TEST_F(Capture, FalsePreFrameScriptEndsTheFrameSilently)
{
    int evaluations = 0;
    node->setStringFunction("cop2_plane", [&evaluations](fpreal) {
        ++evaluations;
        return std::string("C");
    });
    node->setScriptHook(ROP_PRE_FRAME_SCRIPT, [](fpreal) { return false; });
    const HOST_RenderOutcome outcome = driver.render(*node, 1, 2);
    EXPECT_EQ(outcome.stop, HOST_RENDER_STOPPED_AT_FRAME);
    EXPECT_EQ(outcome.frame, 1);
    EXPECT_TRUE(node->getErrors().empty());
    EXPECT_TRUE(node->frames.empty());
    EXPECT_EQ(evaluations, 0) << "no parameter read";
    EXPECT_TRUE(resolver().getRequests().empty());
}

struct PathCase {
    const char *name;
    const char *path;
};

void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class CapturePath : public Capture, public ::testing::WithParamInterface<PathCase> {};

// However the path is written, the request must carry the node's absolute path, along with fixed
// values for the other fields. Frame 3 is rendered alone, so the time must be (3 - 1) / 24,
// counted from frame 1 and not from the start of the range.
TEST_P(CapturePath, IsLookedUpFromTheDriverAndRequestedAbsolute)
{
    setPath(GetParam().path);
    ASSERT_TRUE(driver.render(*node, 3, 3).completed()) << describeScripts(node->getScriptRuns());
    ASSERT_EQ(resolver().getRequests().size(), 1u);
    const HOST_RasterRequest &r = resolver().getRequests()[0];
    EXPECT_EQ(r.fullPath, "/img/comp1");
    EXPECT_EQ(r.plane, "C");
    EXPECT_EQ(r.component, "");
    EXPECT_FALSE(r.useCache);
    EXPECT_EQ(r.scale, 1.0);
    EXPECT_EQ(r.mode, 5);
    EXPECT_EQ(r.time, 2.0 / 24);
}

// Relative paths start at the driver itself, so the first ".." leads to its network and the second
// to the root. A "." and a doubled slash must make no difference.
INSTANTIATE_TEST_SUITE_P(Paths, CapturePath,
                         ::testing::Values(PathCase{"Absolute", "/img/comp1"},
                                           PathCase{"Relative", "../../img/comp1"},
                                           PathCase{"RelativeWithDots", "../.././img//comp1"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Capture, ParametersAreReadAtEachFrameTime)
{
    comp->setPlane("A", [](fpreal) { return makeSolid(4, 3, 1.0f, PXL_FLOAT32, PXL_PACK_SINGLE); });
    // The limit lies halfway between frame 2 at 1/24 and frame 3 at 2/24, so rounding of the times
    // cannot change the outcome: C, C, A.
    node->setStringFunction("cop2_plane", [](fpreal t) { return t < 1.5 / 24 ? "C" : "A"; });
    ASSERT_TRUE(driver.render(*node, 1, 3).completed());
    std::vector<std::string> planes;
    for (const HOST_RasterRequest &r : resolver().getRequests())
        planes.push_back(r.plane);
    EXPECT_EQ(planes, (std::vector<std::string>{"C", "C", "A"}));
    // Plane A has a single component of 1.0, so red 255 with green 0 proves that the third frame's
    // pixels, not just its request, came from A.
    EXPECT_EQ(keptFrame(*node, 2)[0], 255);
    EXPECT_EQ(keptFrame(*node, 2)[1], 0);
}

// Two renders of one node cost one fetch, because the pointer is kept in the node. A second node
// has its own pointer and fetches again, which brings the count to 2.
TEST_F(Capture, ResolverIsFetchedOncePerNodeAndKept)
{
    ASSERT_TRUE(driver.render(*node, 1, 3).completed());
    ASSERT_TRUE(driver.render(*node, 1, 2).completed());
    EXPECT_EQ(TIL_CopResolver::getFetchCount(), 1);
    EXPECT_EQ(node->resolver, scene.getCopResolver());

    auto *second = out->createChild<ROP_Zembra>("zembra2", nullptr);
    second->setString(UT_String("/img/comp1"), CH_STRING_LITERAL, "cop2_path", 0, 0);
    second->setString(UT_String("C"), CH_STRING_LITERAL, "cop2_plane", 0, 0);
    second->setString(UT_String("/dev/null"), CH_STRING_LITERAL, "output_file", 0, 0);
    ASSERT_TRUE(driver.render(*second, 1, 2).completed());
    EXPECT_EQ(TIL_CopResolver::getFetchCount(), 2);
}

// A failed fetch must not be remembered: the node asks again in the next render, then keeps what
// it gets. The count stays at 1 over the two good renders, and 2 frames remain since the last
// render dropped those before it.
TEST_F(Capture, MissingResolverIsAskedForAgainNextFrame)
{
    scene.removeResolver();
    EXPECT_EQ(driver.render(*node, 1, 2).stop, HOST_RENDER_STOPPED_AT_FRAME);
    scene.restoreResolver();
    ASSERT_TRUE(driver.render(*node, 1, 2).completed());
    ASSERT_TRUE(driver.render(*node, 1, 2).completed());
    EXPECT_EQ(TIL_CopResolver::getFetchCount(), 1) << "fetched once after coming back";
    EXPECT_EQ(node->frames.count(), 2u);
}

// Covers both ways of not finding the node, a path that leads nowhere and a node that is
// unreachable. Both must end the frame before the resolver is touched, leaving the node's pointer
// null.
TEST_F(Capture, ResolverIsNotFetchedBeforeTheNodeIsFound)
{
    setPath("/img/none");
    driver.render(*node, 1, 1);
    comp->setReachable(false);
    setPath("/img/comp1");
    driver.render(*node, 1, 1);
    EXPECT_EQ(TIL_CopResolver::getFetchCount(), 0);
    EXPECT_EQ(node->resolver, nullptr);
}

struct SeverityCase {
    const char *name;
    UT_ErrorSeverity severity;
    const char *scripts;
};

void PrintTo(const SeverityCase &c, std::ostream *os) { *os << c.name; }

class CaptureSeverity : public Capture, public ::testing::WithParamInterface<SeverityCase> {};

// A message attached before the start does not stop the capture, as the render completes and keeps
// both frames. It only affects scripts: with abort or fatal, just the pre-frame ones run, while a
// warning leaves the full sequence.
TEST_P(CaptureSeverity, FromFourSkipsPreRenderAndPostFrameButCapturesFrames)
{
    const SeverityCase &c = GetParam();
    driver.setBeforeStart([&c](ROP_Node &n) { n.appendError(c.severity, 1, "attached by test"); });
    ASSERT_TRUE(driver.render(*node, 1, 2).completed());
    EXPECT_EQ(node->frames.count(), 2u);
    EXPECT_EQ(describeScripts(node->getScriptRuns()), c.scripts);
}

// The number after @ is the time multiplied by 24, so frame 2, at 1/24 of a second, appears as
// 1.000000.
INSTANTIATE_TEST_SUITE_P(
    Severities, CaptureSeverity,
    ::testing::Values(
        SeverityCase{"Warning", UT_ERROR_WARNING,
                     "pre-render@0.000000 pre-frame@0.000000 post-frame@0.000000 "
                     "pre-frame@1.000000 post-frame@1.000000 post-render@1.000000"},
        SeverityCase{"Abort", UT_ERROR_ABORT, "pre-frame@0.000000 pre-frame@1.000000"},
        SeverityCase{"Fatal", UT_ERROR_FATAL, "pre-frame@0.000000 pre-frame@1.000000"}),
    [](const auto &info) { return std::string(info.param.name); });

// The hook looks at the node from inside the frame. It must already see the new frame counted and
// no raster out, so a script can rely on finished work.
TEST_F(Capture, PostFrameScriptRunsAfterTheFrameIsKeptAndTheRasterBack)
{
    std::vector<std::string> seen;
    node->setScriptHook(ROP_POST_FRAME_SCRIPT, [this, &seen](fpreal) {
        seen.push_back(std::to_string(node->frames.count()) + " frames, " +
                       std::to_string(resolver().getOutstanding()) + " out");
        return true;
    });
    ASSERT_TRUE(driver.render(*node, 1, 2).completed());
    EXPECT_EQ(seen, (std::vector<std::string>{"1 frames, 0 out", "2 frames, 0 out"}));
}

// The second render has another size, which would be refused if the canvas of the first were still
// set. One frame of 320 × 240 with first byte 64 (0.25 * 256) shows that nothing older was left,
// and frame 5 gives the end time (5 - 1) / 24.
TEST_F(Capture, NewRenderReleasesFramesAndResetsTheCanvas)
{
    comp->setPlane("C", [](fpreal) { return makeSolid(640, 480); });
    ASSERT_TRUE(driver.render(*node, 1, 2).completed());
    ASSERT_EQ(node->frames.count(), 2u);
    comp->setPlane("C", [](fpreal) { return makeSolid(320, 240, 0.25f); });
    ASSERT_TRUE(driver.render(*node, 5, 5).completed());
    ASSERT_EQ(node->frames.count(), 1u);
    EXPECT_EQ(node->width, 320);
    EXPECT_EQ(node->height, 240);
    EXPECT_EQ(keptFrame(*node, 0).size(), 320u * 240 * 4);
    EXPECT_EQ(keptFrame(*node, 0)[0], 64);
    EXPECT_EQ(node->endTime, 4.0 / 24);
}

// The result is 1 even when the pre-render script returns false or throws, so a script cannot
// cancel a render at this point. The end time is stored in spite of the throw.
TEST_F(Capture, RenderStartAlwaysSucceeds)
{
    node->setScriptHook(ROP_PRE_RENDER_SCRIPT, [](fpreal) { return false; });
    EXPECT_EQ(node->onRenderStart(3, 0, 2.0 / 24), 1);
    node->setScriptHook(ROP_PRE_RENDER_SCRIPT,
                        [](fpreal) -> bool { throw std::runtime_error("x"); });
    EXPECT_EQ(node->onRenderStart(3, 1, 1.5), 1);
    EXPECT_EQ(node->endTime, 1.5);
    EXPECT_EQ(describeScripts(node->getScriptRuns()), "pre-render@0.000000 pre-render@24.000000");
}

struct ThrowCase {
    const char *name;
    std::function<void(Capture &)> arrange;
    // What onRenderFrame returns: 1 to go on, 0 to stop.
    int result;
    std::size_t frames;
};

void PrintTo(const ThrowCase &c, std::ostream *os) { *os << c.name; }

class CaptureThrow : public Capture, public ::testing::WithParamInterface<ThrowCase> {};

// Calls the node's own entry points instead of the test driver, so that an exception leaving the
// frame would reach EXPECT_NO_THROW directly.
TEST_P(CaptureThrow, NoExceptionLeavesTheFrame)
{
    const ThrowCase &c = GetParam();
    c.arrange(*this);
    node->onRenderStart(1, 0, 0);
    // Neither 0 nor 1, so a call that threw before returning cannot pass for a valid result.
    int result = -1;
    EXPECT_NO_THROW(result = node->onRenderFrame(0, nullptr));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(node->frames.count(), c.frames);
    EXPECT_EQ(resolver().getOutstanding(), 0);
}

// A throw before the frame is kept gives 0 and no frame. A throw in the post-frame script comes
// too late to undo the work, so the frame stays and the result is 1.
INSTANTIATE_TEST_SUITE_P(
    Hooks, CaptureThrow,
    ::testing::Values(
        ThrowCase{"PreFrameScript",
                  [](Capture &f) {
                      f.node->setScriptHook(ROP_PRE_FRAME_SCRIPT,
                                            [](fpreal) -> bool { throw std::runtime_error("x"); });
                  },
                  0, 0},
        ThrowCase{"PlaneCook",
                  [](Capture &f) {
                      f.comp->setPlane("C", [](fpreal) -> std::unique_ptr<PXL_Raster> {
                          throw std::bad_alloc();
                      });
                  },
                  0, 0},
        ThrowCase{"ParameterEvaluation",
                  [](Capture &f) {
                      f.node->setStringFunction(
                          "cop2_path", [](fpreal) -> std::string { throw std::bad_alloc(); });
                  },
                  0, 0},
        ThrowCase{"PostFrameScript",
                  [](Capture &f) {
                      f.node->setScriptHook(ROP_POST_FRAME_SCRIPT,
                                            [](fpreal) -> bool { throw std::runtime_error("x"); });
                  },
                  1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Both values are tried, so a constant result would fail, and the call count shows that the base
// class was asked each time.
TEST_F(Capture, UpdateParmsFlagsPassesTheBaseResultThrough)
{
    node->setParmsFlagsResult(true);
    EXPECT_TRUE(node->updateParmsFlags());
    node->setParmsFlagsResult(false);
    EXPECT_FALSE(node->updateParmsFlags());
    EXPECT_EQ(node->getParmsFlagsCalls(), 2);
}

}  // namespace
