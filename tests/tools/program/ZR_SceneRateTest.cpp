// The scene's rate of a render: --fps, else an OpenEXR sequence's own
// framesPerSecond, else 24; the delays the file plays with follow it.

#include "ZR_ImageTestFile.h"
#include "ZR_NodeDelays.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Frames 1 to 3 of shot.####.exr, 4 x 2 pixels, each with the rate given.
void writeSequence(const ZR_TestFolder &folder, std::optional<Imf::Rational> rate)
{
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<ZR_TestChannel> channels;
        for (int c = 0; c < 3; ++c)
            channels.push_back({std::string(1, "RGB"[c]), Imf::HALF, [frame, c](int x, int y) {
                                    return float((x + y + frame * 3 + c) % 8) / 8.0f;
                                }});
        ZR_writeTestExr(folder.file(frameName(frame)), box(0, 0, 3, 1), channels, Imath::Box2i(),
                        ZR_TestLayout(), rate);
    }
}

struct RateCase {
    const char *caseName;
    std::optional<Imf::Rational> inFiles;
    std::vector<std::string> more;
    // The rate the frames' times follow, and how the summary plays them.
    double fps;
    const char *playback;
};

void PrintTo(const RateCase &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramRate : public RenderProgram, public testing::WithParamInterface<RateCase> {};

// The delays are the node's for the frames' times at the rate, and the
// summary says the rate and, where the files gave it, so.
TEST_P(RenderProgramRate, DelaysAndSummaryFollowTheRate)
{
    const RateCase &c = GetParam();
    writeSequence(folder, c.inFiles);
    const std::string gif = folder.file("out.gif");
    std::vector<std::string> arguments = {"--source", folder.file("shot.$F4.exr"), "-o", gif};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const ProgramRun r = run(arguments);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_NE(r.out.find("), 4x2, " + std::string(c.playback) + ", "), std::string::npos) << r.out;

    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    ASSERT_EQ(file.frames.size(), 3u);
    const std::vector<int32_t> delays = ZR_nodeDelays({1, 2, 3}, c.fps);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(file.frames[k].delay, delays[k]) << "frame " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RenderProgramRate,
    // clang-format off
    testing::Values(
        RateCase{"ThirtyFromTheFiles", Imf::Rational(30, 1), {}, 30.0,
                 "0.10 s at 30 fps, from the files, looping"},
        RateCase{"FilmFromTheFiles", Imf::Rational(24000, 1001), {"--playback", "once"},
                 24000.0 / 1001, "0.13 s at 23.976 fps, from the files, once"},
        RateCase{"SlowestFromTheFiles", Imf::Rational(1, 1), {}, 1.0,
                 "3.00 s at 1 fps, from the files, looping"},
        RateCase{"FastestFromTheFilesPlaysAtFifty", Imf::Rational(1000, 1), {}, 1000.0,
                 "0.06 s at 50 fps, from the files, looping"},
        RateCase{"FpsOverTheFiles", Imf::Rational(30, 1), {"--fps", "12"}, 12.0,
                 "0.25 s at 12 fps, looping"},
        RateCase{"FpsOverAnUnusableRate", Imf::Rational(0, 0), {"--fps", "25"}, 25.0,
                 "0.12 s at 25 fps, looping"},
        RateCase{"NoRateInTheFiles", std::nullopt, {}, 24.0, "0.13 s at 24 fps, looping"}),
    // clang-format on
    [](const testing::TestParamInfo<RateCase> &info) { return info.param.caseName; });

// PNG files carry no rate: 24, as for the demo.
TEST_F(RenderProgram, FilesWithoutARatePlayAt24)
{
    const ZR_TestImageKind rgb{"", ZR_TestImageKind::Png, 3, 8};
    for (const int frame : {1, 2, 3})
        ZR_writeTestImage(folder.file("plate." + std::to_string(frame) + ".png"), rgb, 4, 2,
                          std::vector<float>(4 * 2 * 3, float(frame * 60)));
    const std::string gif = folder.file("out.gif");
    const ProgramRun r = run({"--source", folder.file("plate.$F.png"), "-o", gif});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_NE(r.out.find(", 0.13 s at 24 fps, looping, "), std::string::npos) << r.out;
}

// The first frame's header is looked for in files alone: a FIFO in its
// place, which opening would wait on for a writer, is the frame's failure.
TEST_F(RenderProgram, FirstFrameThatIsNoFileGivesNoRate)
{
    ASSERT_EQ(mkfifo(folder.file(frameName(1)).c_str(), 0600), 0);
    const ProgramRun r = run({"--frames", "1", "1", "--source", folder.file("shot.$F4.exr"), "-o",
                              folder.file("out.gif")});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: frame 1, \"" + folder.file(frameName(1)) + "\": not a file\n");
}

// A rate from the first frame's header that no sequence plays at is a bad
// value: refused before anything is rendered, naming the file, the value
// and --fps, which renders it.
template <int N, unsigned D>
void firstFrameRate(const ZR_TestFolder &folder)
{
    writeSequence(folder, Imf::Rational(N, D));
}

std::string refusedRate(const char *value)
{
    return std::string("frame 1, \"FOLDER/shot.0001.exr\": its framesPerSecond, ") + value +
           ", is no rate of 1 to 1000 frames a second (give --fps)";
}

INSTANTIATE_TEST_SUITE_P(
    FileRates, RenderProgramRefusal,
    testing::Values(Refusal{"RateUnset", firstFrameRate<0, 0>,
                            with(sequence, {"-o", "FOLDER/out.gif"}), 2, refusedRate("0/0")},
                    Refusal{"RateZero", firstFrameRate<0, 1>,
                            with(sequence, {"-o", "FOLDER/out.gif"}), 2, refusedRate("0/1")},
                    Refusal{"RateNegative", firstFrameRate<-24, 1>,
                            with(sequence, {"-o", "FOLDER/out.gif"}), 2, refusedRate("-24/1")},
                    Refusal{"RateOverZero", firstFrameRate<24, 0>,
                            with(sequence, {"-o", "FOLDER/out.gif"}), 2, refusedRate("24/0")},
                    Refusal{"FrameDurationForRate", firstFrameRate<1, 24>,
                            with(sequence, {"-o", "FOLDER/out.gif"}), 2, refusedRate("1/24")},
                    Refusal{"RateAboveAThousand", firstFrameRate<1001, 1>,
                            with(sequence, {"-o", "FOLDER/out.gif"}), 2, refusedRate("1001/1")}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });

}  // namespace
