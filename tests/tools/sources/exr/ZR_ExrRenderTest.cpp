// OpenEXR sequences through zembra-render as a user runs it: files of the
// demo's own frames, in RGB and in luminance and chroma, render to the GIFs
// of the values they hold.

#include "ZR_DemoSource.h"
#include "ZR_ExrTestFile.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>
#include <TS_TestFiles.h>

#include <ImfRgbaFile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The options are added to the demo's command line and to the files' alike, so a case changes both
// runs in the same way.
struct ExrCase {
    const char *caseName;
    std::vector<std::string> options;
};

void PrintTo(const ExrCase &c, std::ostream *os) { *os << c.caseName; }

// RenderProgram is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class RenderProgramExr : public RenderProgram, public testing::WithParamInterface<ExrCase> {};

// The demo's frames written to files unchanged must give the very file that
// the demo itself gives.
TEST_P(RenderProgramExr, RawSequenceGivesTheSameGifAsTheDemo)
{
    const ZR_DemoSource demo;
    std::string message;
    for (int frame = 1; frame <= 3; ++frame) {
        // Declared inside the loop because the channel functions below refer to them; the file is
        // written before they go out of scope.
        ZR_Plane colour, alpha;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        ASSERT_TRUE(demo.plane(frame, "A", alpha, message)) << message;
        // Row 0 of a plane is the bottom of the picture and row 0 of a file its top, so file row y
        // takes plane row last - y.
        const int32_t last = colour.height() - 1;
        std::vector<ZR_TestChannel> channels;
        // Float channels hold the demo's values exactly; half would round them, and the two GIFs
        // could then differ.
        for (int c = 0; c < 3; ++c)
            channels.push_back(
                {std::string(1, "RGB"[c]), Imf::FLOAT,
                 [&colour, c, last](int x, int y) { return colour.component(x, last - y, c); }});
        channels.push_back({"A", Imf::FLOAT, [&alpha, last](int x, int y) {
                                return alpha.component(x, last - y, 0);
                            }});
        char name[32];
        // Four digits, to match $F4 in the pattern given to the program: frame 1 is demo.0001.exr.
        std::snprintf(name, sizeof name, "demo.%04d.exr", frame);
        ZR_writeTestExr(folder.file(name),
                        Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(colour.width() - 1, last)),
                        channels);
    }

    // The demo run takes no display option, while the file run asks for raw: the files hold the
    // demo's values as they are, and a transfer on top would change them.
    std::vector<std::string> fromDemo = {"--frames", "1", "3", "-o", folder.file("demo.gif")};
    // clang-format off
    std::vector<std::string> fromFiles = {"--frames", "1", "3", "--display", "raw",
                                          "--source", folder.file("demo.$F4.exr"),
                                          "-o", folder.file("files.gif")};
    // clang-format on
    for (const std::string &option : GetParam().options) {
        fromDemo.push_back(option);
        fromFiles.push_back(option);
    }
    const ProgramRun demoRun = run(fromDemo);
    ASSERT_EQ(demoRun.exitCode, 0) << describe(demoRun);
    const ProgramRun filesRun = run(fromFiles);
    ASSERT_EQ(filesRun.exitCode, 0) << describe(filesRun);

    std::vector<uint8_t> want, have;
    ASSERT_TRUE(readFileBytes(folder.file("demo.gif"), want));
    ASSERT_TRUE(readFileBytes(folder.file("files.gif"), have));
    // Compared as a bool so that a failure prints the two sizes and not the contents of both
    // files.
    EXPECT_TRUE(have == want) << "have " << have.size() << " bytes, want the demo's "
                              << want.size();
    // Equal bytes would not show that all three frames were rendered, so the GIF is decoded and
    // its frames counted.
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(folder.file("files.gif"), file, why)) << why;
    EXPECT_EQ(file.frames.size(), 3u);
}

// The Alpha case renders the one-component plane A, which is why the files carry an A channel
// beside the colour.
INSTANTIATE_TEST_SUITE_P(Planes, RenderProgramExr,
                         testing::Values(ExrCase{"Colour", {}},
                                         ExrCase{"ColourDithered", {"--dither"}},
                                         ExrCase{"Alpha", {"--plane", "A"}}),
                         [](const testing::TestParamInfo<ExrCase> &info) {
                             // GoogleTest makes this part of the test's name, so it must be unique
                             // in the suite and hold no spaces or punctuation.
                             return info.param.caseName;
                         });

// The demo's frames stored as luminance and chroma, and the RGB the library
// reads back from those files written as plain float files, must render to
// the same GIF, with the default transfer (float files, as the reader gives
// float planes for these).
TEST_F(RenderProgram, LuminanceChromaSequenceGivesTheSameGifAsItsRgb)
{
    const ZR_DemoSource demo;
    std::string message;
    for (int frame = 1; frame <= 3; ++frame) {
        ZR_Plane colour;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        const int w = colour.width(), h = colour.height();
        const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(w - 1, h - 1));
        char name[32];
        std::snprintf(name, sizeof name, "yc.%04d.exr", frame);
        const std::string path = folder.file(name);
        ZR_writeTestLuminanceExr(path, window, window, false, false,
                                 [&colour, h](int x, int y, int c) {
                                     // Component 3 is alpha, which the plane C does not carry, so
                                     // it is 1 everywhere; the other three are the colour with its
                                     // rows flipped.
                                     return c == 3 ? 1.0f : colour.component(x, h - 1 - y, c);
                                 });

        // Storing chroma loses detail, so the demo's own values cannot be the reference; what the
        // library reads back from this file can.
        Imf::RgbaInputFile back(path.c_str());
        std::vector<Imf::Rgba> pixels(size_t(w) * size_t(h));
        // The window starts at (0, 0), so the base pointer is the first pixel itself. The steps
        // count pixels: 1 across and w down.
        back.setFrameBuffer(pixels.data(), 1, size_t(w));
        back.readPixels(0, h - 1);
        std::vector<ZR_TestChannel> channels;
        for (int c = 0; c < 3; ++c)
            channels.push_back(
                {std::string(1, "RGB"[c]), Imf::FLOAT, [&pixels, w, c](int x, int y) {
                     const Imf::Rgba &p = pixels[size_t(y) * size_t(w) + size_t(x)];
                     // Widening half to float is exact, so the second file holds just what the
                     // library returned.
                     return float(c == 0 ? p.r : c == 1 ? p.g : p.b);
                 }});
        std::snprintf(name, sizeof name, "rgb.%04d.exr", frame);
        ZR_writeTestExr(folder.file(name), window, channels);
    }

    // Neither run gives a display option, so both sequences pass through the same default
    // transfer.
    for (const char *kind : {"yc", "rgb"}) {
        const ProgramRun r =
            run({"--frames", "1", "3", "--source", folder.file(std::string(kind) + ".$F4.exr"),
                 "-o", folder.file(std::string(kind) + ".gif")});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }
    std::vector<uint8_t> yc, rgb;
    ASSERT_TRUE(readFileBytes(folder.file("yc.gif"), yc));
    ASSERT_TRUE(readFileBytes(folder.file("rgb.gif"), rgb));
    EXPECT_TRUE(yc == rgb) << "have " << yc.size() << " bytes, want " << rgb.size();
}

}  // namespace
