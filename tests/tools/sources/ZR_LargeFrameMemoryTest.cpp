// Frames whose pictures are far larger than what their files hold or than a
// frame may take: the renderer as a program, under the memory cap of its
// tests.

#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A 32768 x 32767 display window (a frame of 4294836224 bytes, within what
// the driver counts) holding 6 x 4 grey pixels at (100, 200) of the file,
// bright enough to light the block they fall in.
const Imath::Box2i hugeDisplay = box(0, 0, 32767, 32766);
const Imath::Box2i smallData = box(100, 200, 105, 203);

void hugeWindow(const ZR_TestFolder &folder)
{
    std::vector<ZR_TestChannel> channels;
    for (const char *name : {"R", "G", "B"})
        channels.push_back({name, Imf::HALF, [](int, int) { return 200.0f; }});
    ZR_writeTestExr(folder.file("huge.exr"), hugeDisplay, channels, smallData);
}

void hugeTiledWindow(const ZR_TestFolder &folder)
{
    std::vector<ZR_TestChannel> channels;
    for (const char *name : {"R", "G", "B"})
        channels.push_back({name, Imf::FLOAT, [](int, int) { return 200.0f; }});
    ZR_writeTestExr(folder.file("huge.exr"), hugeDisplay, channels, smallData,
                    ZR_TestLayout{Imf::ZIP_COMPRESSION, 32, false, 1});
}

void hugeLuminanceWindow(const ZR_TestFolder &folder)
{
    ZR_writeTestLuminanceExr(folder.file("huge.exr"), hugeDisplay, smallData, false, false,
                             [](int, int, int) { return 200.0f; });
}

struct LargeWindow {
    const char *caseName;
    std::function<void(const ZR_TestFolder &)> write;
    std::vector<std::string> options;
    int32_t wantSide;
    // The block, counted in blocks from the top left, that holds the data.
    int32_t blockX, blockY;
    // Whether it shows: among 225625 black pixels the median cut gives one
    // no colour table entry of its own.
    bool shows;
};

void PrintTo(const LargeWindow &c, std::ostream *os) { *os << c.caseName; }

class LargeFrameMemory : public RenderProgram, public testing::WithParamInterface<LargeWindow> {};

// Scaled, the picture costs the frame it becomes, not its display window:
// the render stays within the cap (it took 6 GB) and shows the data's block
// and black around it.
TEST_P(LargeFrameMemory, ScaledDisplayWindowRendersWithinTheCap)
{
    const LargeWindow &c = GetParam();
    c.write(folder);
    // Coded as the node codes, so that the one lit pixel shows as it is.
    std::vector<std::string> arguments = {
        "--source", folder.file("huge.exr"), "--method", "classic", "-o", folder.file("out.gif")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun r = run(arguments);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(noSanitizerReport(r)) << r.err;

    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(folder.file("out.gif"), file, why)) << why;
    ASSERT_EQ(file.frames.size(), 1u);
    ASSERT_EQ(file.width, c.wantSide);
    ASSERT_EQ(file.height, c.wantSide);
    const std::vector<uint8_t> &screen = file.frames[0].screen;
    for (int32_t y = 0; y < file.height; ++y)
        for (int32_t x = 0; x < file.width; ++x) {
            const uint8_t *pixel = &screen[(size_t(y) * size_t(file.width) + size_t(x)) * 3];
            const bool lit = pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
            const bool block = x == c.blockX && y == c.blockY;
            ASSERT_EQ(lit, block && c.shows) << "pixel (" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LargeFrameMemory,
    testing::Values(
        // Footprints of 68.3 x 68.3 pixels: (100, 200) lies in (1, 2).
        LargeWindow{"MaxSize", hugeWindow, {"--max-size", "480"}, 480, 1, 2, false},
        LargeWindow{"Scale", hugeWindow, {"--scale", "128"}, 256, 0, 1, true},
        LargeWindow{"TiledScale", hugeTiledWindow, {"--scale", "128"}, 256, 0, 1, true},
        LargeWindow{"LuminanceScale", hugeLuminanceWindow, {"--scale", "128"}, 256, 0, 1, true}),
    [](const testing::TestParamInfo<LargeWindow> &info) { return info.param.caseName; });

// 20000 x 20000 float RGB, a header and one pixel.
void planeOfGigabytes(const ZR_TestFolder &folder)
{
    ZR_writeBytes(folder.file("huge.exr"),
                  ZR_rawExrHeader(box(0, 0, 19999, 19999), box(0, 0, 0, 0),
                                  {{"R", Imf::FLOAT}, {"G", Imf::FLOAT}, {"B", Imf::FLOAT}}) +
                      ZR_rawUint64(0));
}

const std::vector<std::string> hugeFrame = {
    "--frames", "1", "1", "--source", "FOLDER/huge.exr", "-o", "FOLDER/out.gif"};

// Unscaled, the display window is the frame: one larger than a frame may
// take is refused before its plane is taken, naming what it would take (the
// plane and the rows read into it).
INSTANTIATE_TEST_SUITE_P(
    LargeFrames, RenderProgramRefusal,
    testing::Values(
        Refusal{"DisplayWindowOfSixGigabytes", hugeWindow, hugeFrame, 1,
                "frame 1, \"FOLDER/huge.exr\": reading the frame takes 6442254480 bytes, more "
                "than the 2147483648 a frame may take"},
        Refusal{"TiledDisplayWindowOfTwelveGigabytes", hugeTiledWindow, hugeFrame, 1,
                "frame 1, \"FOLDER/huge.exr\": reading the frame takes 12884520960 bytes, more "
                "than the 2147483648 a frame may take"},
        Refusal{"LuminanceDisplayWindowOfTwelveGigabytes", hugeLuminanceWindow, hugeFrame, 1,
                "frame 1, \"FOLDER/huge.exr\": reading the frame takes 12884508720 bytes, more "
                "than the 2147483648 a frame may take"},
        Refusal{"ScaleOfOneIsNoWayRound", hugeWindow, with(hugeFrame, {"--scale", "1"}), 1,
                "frame 1, \"FOLDER/huge.exr\": reading the frame takes 12887130228 bytes, more "
                "than the 2147483648 a frame may take"},
        Refusal{"PlaneOfGigabytes", planeOfGigabytes, hugeFrame, 1,
                "frame 1, \"FOLDER/huge.exr\": reading the frame takes 4800000012 bytes, more "
                "than the 2147483648 a frame may take"}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });

TEST_F(RenderProgram, PictureLargerThanMemoryNamesItsSize)
{
    if (underAddressSanitizer)
        GTEST_SKIP() << "the sanitizer ends the run at a failed allocation";
    // 16384 x 8192 float RGB: 1.6 GB for the plane, within what a frame
    // may take but beyond the cap.
    ZR_writeBytes(folder.file("big.exr"),
                  ZR_rawExrHeader(box(0, 0, 16383, 8191), box(0, 0, 0, 0),
                                  {{"R", Imf::FLOAT}, {"G", Imf::FLOAT}, {"B", Imf::FLOAT}}) +
                      ZR_rawUint64(0));
    const ProgramRun r = run(
        {"--frames", "1", "1", "--source", folder.file("big.exr"), "-o", folder.file("out.gif")});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: frame 1, \"" + folder.file("big.exr") +
                         "\": not enough memory for the 16384 x 8192 picture "
                         "(1610612736 bytes)\n");
}

}  // namespace
