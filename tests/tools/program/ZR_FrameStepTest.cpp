// Frame steps: every N-th frame rendered, each showing its own picture for
// the time to the next frame rendered.

#include "ZR_ImageTestFile.h"
#include "ZR_NodeDelays.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The flat colour of a frame of the test's sequence.
std::vector<uint8_t> colourOf(int frame)
{
    return {uint8_t((frame - 1000) * 20), uint8_t(255 - (frame - 1000) * 20),
            uint8_t(frame * 37 % 256)};
}

struct StepCase {
    const char *caseName;
    // The frames 1001 to 1010 on disk are every diskStep-th from 1001.
    int diskStep;
    std::vector<std::string> more;
    std::vector<int> rendered;
    double fps;
    // From the summary's start to the file's size.
    const char *summary;
};

void PrintTo(const StepCase &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramStep : public RenderProgram, public testing::WithParamInterface<StepCase> {};

TEST_P(RenderProgramStep, ShowsEachFrameRenderedForTheTimeToTheNext)
{
    const StepCase &c = GetParam();
    const int width = 6, height = 4;
    const ZR_TestImageKind rgb{"", ZR_TestImageKind::Png, 3, 8};
    for (int frame = 1001; frame <= 1010; frame += c.diskStep) {
        std::vector<float> stored;
        for (int i = 0; i < width * height; ++i)
            for (const uint8_t value : colourOf(frame))
                stored.push_back(float(value));
        ZR_writeTestImage(folder.file("plate." + std::to_string(frame) + ".png"), rgb, width,
                          height, stored);
    }
    const std::string gif = folder.file("out.gif");
    // Coded as the node codes, so that every flat frame shows its colour
    // exactly.
    std::vector<std::string> arguments = {
        "--source", folder.file("plate.#.png"), "--method", "classic", "-o", gif};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const ProgramRun r = run(arguments);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.out.rfind(gif + ": " + c.summary + ", ", 0), 0u) << r.out;

    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    ASSERT_EQ(file.frames.size(), c.rendered.size());
    const std::vector<int32_t> delays = ZR_nodeDelays(c.rendered, c.fps);
    for (size_t k = 0; k < c.rendered.size(); ++k) {
        std::vector<uint8_t> screen;
        for (int i = 0; i < width * height; ++i)
            for (const uint8_t value : colourOf(c.rendered[k]))
                screen.push_back(value);
        EXPECT_EQ(file.frames[k].screen, screen) << "frame " << c.rendered[k];
        EXPECT_EQ(file.frames[k].delay, delays[k]) << "frame " << c.rendered[k];
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Steps, RenderProgramStep,
    testing::Values(
        // 2/24 s is 8.33 hundredths: the node's rounding carries it over.
        StepCase{"EverySecondAt24", 1, {"--frames", "1001-1010x2"},
                 {1001, 1003, 1005, 1007, 1009}, 24.0,
                 "5 frames (1001 to 1009, every 2nd), 6x4, 0.42 s at 24 fps, looping"},
        StepCase{"EveryThirdToTheEnd", 1, {"--frames", "1001", "1010x3", "--fps", "30"},
                 {1001, 1004, 1007, 1010}, 30.0,
                 "4 frames (1001 to 1010, every 3rd), 6x4, 0.40 s at 30 fps, looping"},
        StepCase{"StepOptionOnTheFramesOnDisk", 1, {"--step", "4", "--playback", "once"},
                 {1001, 1005, 1009}, 24.0,
                 "3 frames (1001 to 1009, every 4th), 6x4, 0.50 s at 24 fps, once"},
        StepCase{"OnlyTheFramesRenderedOnDisk", 3, {"--step", "3"}, {1001, 1004, 1007, 1010},
                 24.0, "4 frames (1001 to 1010, every 3rd), 6x4, 0.50 s at 24 fps, looping"},
        StepCase{"StepOfOne", 1, {"--frames", "1008-1010x1"}, {1008, 1009, 1010}, 24.0,
                 "3 frames (1008 to 1010), 6x4, 0.12 s at 24 fps, looping"}),
    [](const testing::TestParamInfo<StepCase> &info) { return info.param.caseName; });
// clang-format on

}  // namespace

namespace {

// The frames a step reaches are the render's inputs, which the GIF must not
// replace; far apart, they are all that is looked at.
INSTANTIATE_TEST_SUITE_P(
    StepOutputs, RenderProgramRefusal,
    testing::Values(
        Refusal{
            "OutputIsAFrameTheStepReaches",
            nothing,
            {"--frames", "1-3x2", "--source", "FOLDER/shot.$F4.exr", "-o", "FOLDER/shot.0003.exr"},
            2,
            "cannot write \"FOLDER/shot.0003.exr\": it is the input file of frame 3"},
        Refusal{"OutputIsAFrameOfAStepAcrossTheIntRange",
                nothing,
                {"--frames=-2147483645-2147483647x2147483646", "--source", "FOLDER/shot.$F4.exr",
                 "-o", "FOLDER/shot.0001.exr"},
                2,
                "cannot write \"FOLDER/shot.0001.exr\": it is the input file of frame 1"}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });

}  // namespace
