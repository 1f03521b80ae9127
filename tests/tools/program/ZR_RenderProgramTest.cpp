// zembra-render as a user runs it: a separate process, with the plug-in it
// loads at run time.

#include "ZR_DemoSource.h"
#include "ZR_ExrTestFile.h"
#include "ZR_ImageTestFile.h"
#include "ZR_OcioTestConfig.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>
#include <TS_TestFiles.h>

#include <ImfRgbaFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

TEST_F(RenderProgram, DemoRendersByDefault)
{
    const std::string gif = folder.file("demo.gif");
    const ProgramRun r = run({"-o", gif});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.err, "") << "no progress when stderr is no terminal";

    std::smatch summary;
    ASSERT_TRUE(std::regex_match(
        r.out, summary,
        std::regex(std::regex_replace(gif, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                   R"(: 48 frames \(1 to 48\), 480x270, 2\.00 s at 24 fps, looping, (\d+) bytes, (\d+\.\d\d) s, (\d+\.\d\d) s after the last frame\n)")))
        << "have \"" << r.out << "\"";
    EXPECT_EQ(std::stoull(summary[1].str()), std::filesystem::file_size(gif));
    EXPECT_LE(std::stod(summary[3].str()), std::stod(summary[2].str()))
        << "the wait at the end is part of the render";

    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    EXPECT_EQ(file.width, ZR_DemoSource::width);
    EXPECT_EQ(file.height, ZR_DemoSource::height);
    EXPECT_EQ(file.frames.size(), size_t(ZR_DemoSource::frameCount));
}

TEST_F(RenderProgram, HelpListsTheOptions)
{
    const ProgramRun r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    for (const char *option : {"--frames", "--fps", "--source", "--plane", "--display",
                               "--dither", "--output", "--plugin", "--ocio", "--colorspace",
                               "--view", "--scale", "--max-size"})
        EXPECT_NE(r.out.find(option), std::string::npos) << "no " << option << " in " << r.out;
}

struct SizeCase
{
    const char *caseName;
    std::vector<std::string> options;
    int32_t width, height;
};

void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramSize : public RenderProgram, public testing::WithParamInterface<SizeCase>
{
};

// The demo is 480 x 270; partial blocks at the edges make a pixel of their
// own.
TEST_P(RenderProgramSize, ScalesTheDemo)
{
    const SizeCase &c = GetParam();
    std::vector<std::string> arguments = {"--frames", "1", "2", "-o", folder.file("small.gif")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun r = run(arguments);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_NE(r.out.find(", " + size + ", "), std::string::npos) << r.out;
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(folder.file("small.gif"), file, why)) << why;
    EXPECT_EQ(file.width, c.width);
    EXPECT_EQ(file.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProgramSize,
    testing::Values(SizeCase{"ScaleSeven", {"--scale", "7"}, 69, 39},
                    SizeCase{"ScaleTwo", {"--scale", "2"}, 240, 135},
                    SizeCase{"MaxSizeHundred", {"--max-size", "100"}, 96, 54},
                    SizeCase{"MaxSizeJustUnder", {"--max-size", "479"}, 240, 135},
                    SizeCase{"MaxSizeAlreadyWithin", {"--max-size", "480"}, 480, 270}),
    [](const testing::TestParamInfo<SizeCase> &info) { return info.param.caseName; });

struct ExrCase
{
    const char *caseName;
    std::vector<std::string> options;
};

void PrintTo(const ExrCase &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramExr : public RenderProgram,
                         public testing::WithParamInterface<ExrCase>
{
};

// The demo's frames written to files unchanged must give the very file that
// the demo itself gives.
TEST_P(RenderProgramExr, RawSequenceGivesTheSameGifAsTheDemo)
{
    const ZR_DemoSource demo;
    std::string message;
    for (int frame = 1; frame <= 3; ++frame)
    {
        ZR_PlaneImage colour, alpha;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        ASSERT_TRUE(demo.plane(frame, "A", alpha, message)) << message;
        const int32_t last = colour.height() - 1;
        std::vector<ZR_TestChannel> channels;
        for (int c = 0; c < 3; ++c)
            channels.push_back({std::string(1, "RGB"[c]), Imf::FLOAT,
                                [&colour, c, last](int x, int y) {
                                    return colour.component(x, last - y, c);
                                }});
        channels.push_back({"A", Imf::FLOAT, [&alpha, last](int x, int y) {
                                return alpha.component(x, last - y, 0);
                            }});
        char name[32];
        std::snprintf(name, sizeof name, "demo.%04d.exr", frame);
        ZR_writeTestExr(folder.file(name),
                        Imath::Box2i(Imath::V2i(0, 0),
                                     Imath::V2i(colour.width() - 1, last)),
                        channels);
    }

    std::vector<std::string> fromDemo = {"--frames", "1", "3", "-o", folder.file("demo.gif")};
    std::vector<std::string> fromFiles = {"--frames", "1", "3", "--display", "raw",
                                          "--source", folder.file("demo.$F4.exr"),
                                          "-o", folder.file("files.gif")};
    for (const std::string &option : GetParam().options)
    {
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
    EXPECT_TRUE(have == want) << "have " << have.size() << " bytes, want the demo's "
                              << want.size();
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(folder.file("files.gif"), file, why)) << why;
    EXPECT_EQ(file.frames.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Planes, RenderProgramExr,
    testing::Values(ExrCase{"Colour", {}}, ExrCase{"ColourDithered", {"--dither"}},
                    ExrCase{"Alpha", {"--plane", "A"}}),
    [](const testing::TestParamInfo<ExrCase> &info) { return info.param.caseName; });

struct ImageKindCase
{
    ZR_TestImageKind kind;
    std::vector<std::string> options;
};

void PrintTo(const ImageKindCase &c, std::ostream *os) { *os << c.kind.caseName; }

class RenderProgramImageKind : public RenderProgram,
                               public testing::WithParamInterface<ImageKindCase>
{
};

// What the driver makes of a display value: the 8-bit level it shows.
int
levelOf(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 1.0f ? 255 : std::min(255, int(value * 256.0f));
}

// The demo's first frames written in the kind, and as float OpenEXR files of
// the values the kind's reader must give, must render to the same GIF; for
// the integer colour kinds, whose levels are the demo's own, to the demo's
// GIF as well.
TEST_P(RenderProgramImageKind, GivesTheSameGifAsTheValuesInOpenExr)
{
    const ZR_TestImageKind &kind = GetParam().kind;
    const bool floating = kind.bits == 32;
    const bool alpha = kind.channels == 2 || kind.channels == 4;
    const bool grey = kind.channels <= 2;
    const size_t samples = size_t(kind.channels);
    // Stored values keep the demo's levels: 16-bit values put them in the
    // high byte and something else in the low one, palettes round them to
    // 6 steps so that a frame has at most 216 colours.
    auto store = [&](float value) {
        if (floating)
            return value;
        const int level = levelOf(value);
        if (kind.palette)
            return float((level + 25) / 51 * 51);
        return float(kind.bits == 16 ? level * 256 + 128 : level);
    };
    auto read = [&](float stored) {
        return floating ? stored : stored / (kind.bits == 16 ? 65535.0f : 255.0f);
    };

    const ZR_DemoSource demo;
    std::string message;
    const std::string ending = ZR_testImageEnding(kind);
    for (int frame = 1; frame <= 3; ++frame)
    {
        ZR_PlaneImage colour, coverage;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        ASSERT_TRUE(demo.plane(frame, "A", coverage, message)) << message;
        const uint32_t w = uint32_t(colour.width()), h = uint32_t(colour.height());
        std::vector<float> stored;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const int32_t row = int32_t(h - 1 - y);
                if (grey)
                    stored.push_back(store(colour.component(int32_t(x), row, 1)));
                else
                    for (int c = 0; c < 3; ++c)
                        stored.push_back(store(colour.component(int32_t(x), row, c)));
                if (alpha)
                    stored.push_back(store(coverage.component(int32_t(x), row, 0)));
            }
        char name[32];
        std::snprintf(name, sizeof name, "kind.%04d%s", frame, ending.c_str());
        ZR_writeTestImage(folder.file(name), kind, w, h, stored);

        std::vector<ZR_TestChannel> channels;
        for (size_t c = 0; c < (alpha ? 4u : 3u); ++c)
        {
            const size_t sample = c == 3 ? samples - 1 : grey ? 0 : c;
            channels.push_back({std::string(1, "RGBA"[c]), Imf::FLOAT,
                                [&stored, &read, sample, samples, w](int x, int y) {
                                    return read(stored[(size_t(y) * w + size_t(x)) * samples +
                                                       sample]);
                                }});
        }
        std::snprintf(name, sizeof name, "values.%04d.exr", frame);
        ZR_writeTestExr(folder.file(name),
                        Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(int(w) - 1, int(h) - 1)),
                        channels);
    }

    std::vector<std::string> fromKind = {"--frames", "1", "3", "--source",
                                         folder.file("kind.$F4" + ending), "-o",
                                         folder.file("kind.gif")};
    // Integer files hold display values; float TIFF is scene-linear like
    // OpenEXR, so both get the same transfer.
    std::vector<std::string> fromExr = {"--frames", "1", "3", "--source",
                                        folder.file("values.$F4.exr"), "-o",
                                        folder.file("exr.gif")};
    if (!floating)
        fromExr.insert(fromExr.end(), {"--display", "raw"});
    std::vector<std::string> fromDemo = {"--frames", "1", "3", "-o", folder.file("demo.gif")};
    for (const std::string &option : GetParam().options)
        for (auto *arguments : {&fromKind, &fromExr, &fromDemo})
            arguments->push_back(option);
    for (const auto *arguments : {&fromKind, &fromExr})
    {
        const ProgramRun r = run(*arguments);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }
    std::vector<uint8_t> kindGif, exrGif;
    ASSERT_TRUE(readFileBytes(folder.file("kind.gif"), kindGif));
    ASSERT_TRUE(readFileBytes(folder.file("exr.gif"), exrGif));
    EXPECT_TRUE(kindGif == exrGif) << "have " << kindGif.size() << " bytes, want "
                                   << exrGif.size() << " as from OpenEXR";
    if (floating || grey || kind.palette)
        return;
    const ProgramRun r = run(fromDemo);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    std::vector<uint8_t> demoGif;
    ASSERT_TRUE(readFileBytes(folder.file("demo.gif"), demoGif));
    EXPECT_TRUE(kindGif == demoGif) << "have " << kindGif.size() << " bytes, want the demo's "
                                    << demoGif.size();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RenderProgramImageKind,
    testing::Values(
        ImageKindCase{{"PngGrey8", ZR_TestImageKind::Png, 1, 8}, {}},
        ImageKindCase{{"PngGreyAlpha16", ZR_TestImageKind::Png, 2, 16}, {}},
        ImageKindCase{{"PngRgb8", ZR_TestImageKind::Png, 3, 8}, {}},
        ImageKindCase{{"PngRgb16", ZR_TestImageKind::Png, 3, 16}, {"--dither"}},
        ImageKindCase{{"PngRgba8", ZR_TestImageKind::Png, 4, 8}, {}},
        ImageKindCase{{"PngRgba16Alpha", ZR_TestImageKind::Png, 4, 16}, {"--plane", "A"}},
        ImageKindCase{{"PngPalette", ZR_TestImageKind::Png, 3, 8, true}, {}},
        ImageKindCase{{"TiffRgb8Strips", ZR_TestImageKind::Tiff, 3, 8}, {}},
        ImageKindCase{{"TiffRgba16Tiles", ZR_TestImageKind::Tiff, 4, 16, false, true}, {}},
        ImageKindCase{{"TiffGrey16Separate", ZR_TestImageKind::Tiff, 1, 16, false, false, true},
                      {}},
        ImageKindCase{{"TiffRgbFloatStrips", ZR_TestImageKind::Tiff, 3, 32}, {}},
        ImageKindCase{{"TiffRgbaFloatTiles", ZR_TestImageKind::Tiff, 4, 32, false, true},
                      {"--dither"}}),
    [](const testing::TestParamInfo<ImageKindCase> &info) {
        return info.param.kind.caseName;
    });

// The demo's frames stored as luminance and chroma, and the RGB the library
// reads back from those files written as plain float files, must render to
// the same GIF, with the default transfer (float files, as the reader gives
// float planes for these).
TEST_F(RenderProgram, LuminanceChromaSequenceGivesTheSameGifAsItsRgb)
{
    const ZR_DemoSource demo;
    std::string message;
    for (int frame = 1; frame <= 3; ++frame)
    {
        ZR_PlaneImage colour;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        const int w = colour.width(), h = colour.height();
        const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(w - 1, h - 1));
        char name[32];
        std::snprintf(name, sizeof name, "yc.%04d.exr", frame);
        const std::string path = folder.file(name);
        ZR_writeTestLuminanceExr(path, window, window, false, false,
                                 [&colour, h](int x, int y, int c) {
                                     return c == 3 ? 1.0f : colour.component(x, h - 1 - y, c);
                                 });

        Imf::RgbaInputFile back(path.c_str());
        std::vector<Imf::Rgba> pixels(size_t(w) * size_t(h));
        back.setFrameBuffer(pixels.data(), 1, size_t(w));
        back.readPixels(0, h - 1);
        std::vector<ZR_TestChannel> channels;
        for (int c = 0; c < 3; ++c)
            channels.push_back({std::string(1, "RGB"[c]), Imf::FLOAT, [&pixels, w, c](int x, int y) {
                                    const Imf::Rgba &p = pixels[size_t(y) * size_t(w) + size_t(x)];
                                    return float(c == 0 ? p.r : c == 1 ? p.g : p.b);
                                }});
        std::snprintf(name, sizeof name, "rgb.%04d.exr", frame);
        ZR_writeTestExr(folder.file(name), window, channels);
    }

    for (const char *kind : {"yc", "rgb"})
    {
        const ProgramRun r = run({"--frames", "1", "3", "--source",
                                  folder.file(std::string(kind) + ".$F4.exr"), "-o",
                                  folder.file(std::string(kind) + ".gif")});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }
    std::vector<uint8_t> yc, rgb;
    ASSERT_TRUE(readFileBytes(folder.file("yc.gif"), yc));
    ASSERT_TRUE(readFileBytes(folder.file("rgb.gif"), rgb));
    EXPECT_TRUE(yc == rgb) << "have " << yc.size() << " bytes, want " << rgb.size();
}

// Without --frames, a sequence renders what is on disk, and the summary
// says which frames those were; a gap stops it before anything is written.
TEST_F(RenderProgram, SequenceWithoutFramesRendersWhatIsOnDisk)
{
    const ZR_TestImageKind rgb{"", ZR_TestImageKind::Png, 3, 8};
    for (const int frame : {1001, 1002, 1003})
        ZR_writeTestImage(folder.file("plate." + std::to_string(frame) + ".png"), rgb, 6, 4,
                          std::vector<float>(6 * 4 * 3, float(frame % 7 * 30)));
    const std::string gif = folder.file("plate.gif");
    ProgramRun r = run({"--source", folder.file("plate.#.png"), "-o", gif});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.out.rfind(gif + ": 3 frames (1001 to 1003), 6x4, ", 0), 0u) << r.out;
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    EXPECT_EQ(file.frames.size(), 3u);

    std::filesystem::remove(folder.file("plate.1002.png"));
    std::filesystem::remove(gif);
    r = run({"--source", folder.file("plate.%04d.png"), "-o", gif});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: frame 1002 is missing: no file \"" +
                         folder.file("plate.1002.png") +
                         "\" between frames 1001 and 1003 (give --frames to render part of "
                         "them)\n");
    EXPECT_FALSE(std::filesystem::exists(gif));

    r = run({"--source", folder.file("plate.$G.png"), "-o", gif});
    EXPECT_EQ(r.exitCode, 2) << "a bad pattern is a bad value: " << describe(r);

    r = run({"--source", folder.file("plate.%04d.png"), "--frames", "1003", "1003", "-o", gif});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.out.rfind(gif + ": 1 frame (1003), 6x4, ", 0), 0u) << r.out;
}

struct OcioCase
{
    const char *caseName;
    // "FOLDER/" at the start of an argument is the test's folder.
    std::vector<std::string> arguments;
    // Names the configuration through the environment instead.
    bool fromEnvironment;
    // The colour on screen.
    uint8_t want[3];
};

void PrintTo(const OcioCase &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramOcio : public RenderProgram, public testing::WithParamInterface<OcioCase>
{
};

// A flat (0.3, 0.6, 0.1) through the test's configuration: "graded" makes it
// (0.6, 0.3, 0.35) squared, (0.36, 0.09, 0.1225), shown as the levels
// (92, 23, 31); the flat view leaves (76, 153, 25).
TEST_P(RenderProgramOcio, ShowsTheConfiguredView)
{
    const OcioCase &c = GetParam();
    const std::string config = folder.file("config.ocio");
    ZR_writeOcioTestConfig(config);
    const float linear[3] = {0.3f, 0.6f, 0.1f};
    std::vector<ZR_TestChannel> channels;
    for (int k = 0; k < 3; ++k)
        channels.push_back({std::string(1, "RGB"[k]), Imf::FLOAT,
                            [v = linear[k]](int, int) { return v; }});
    ZR_writeTestExr(folder.file("flat.1.exr"), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(7, 3)),
                    channels);
    // The same values as 16-bit PNG: (0.3, 0.6, 0.1) x 65535 to the nearest.
    const ZR_TestImageKind png{"", ZR_TestImageKind::Png, 3, 16};
    std::vector<float> stored;
    for (int p = 0; p < 32; ++p)
        stored.insert(stored.end(), {19661, 39321, 6554});
    ZR_writeTestImage(folder.file("flat.1.png"), png, 8, 4, stored);

    std::vector<std::string> arguments = {"--frames", "1", "1", "-o", folder.file("out.gif")};
    for (std::string argument : c.arguments)
        arguments.push_back(argument.rfind("FOLDER/", 0) == 0 ? folder.file(argument.substr(7))
                                                              : argument);
    if (c.fromEnvironment)
        setenv("OCIO", config.c_str(), 1);
    const ProgramRun r = run(arguments);
    unsetenv("OCIO");
    ASSERT_EQ(r.exitCode, 0) << describe(r);

    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(folder.file("out.gif"), file, why)) << why;
    ASSERT_EQ(file.frames.size(), 1u);
    const std::vector<uint8_t> &screen = file.frames[0].screen;
    for (size_t p = 0; p < screen.size() / 3; ++p)
        for (size_t k = 0; k < 3; ++k)
            ASSERT_EQ(int(screen[p * 3 + k]), int(c.want[k])) << "pixel " << p << ", " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProgramOcio,
    testing::Values(
        OcioCase{"DefaultView", {"--source", "FOLDER/flat.$F.exr", "--ocio", "FOLDER/config.ocio"},
                 false, {92, 23, 31}},
        OcioCase{"FromTheEnvironment", {"--source", "FOLDER/flat.$F.exr"}, true, {92, 23, 31}},
        OcioCase{"FlatView",
                 {"--source", "FOLDER/flat.$F.exr", "--ocio", "FOLDER/config.ocio", "--view",
                  "screen/flat"},
                 false, {76, 153, 25}},
        OcioCase{"RawTurnsItOff", {"--source", "FOLDER/flat.$F.exr", "--display", "raw"}, true,
                 {76, 153, 25}},
        OcioCase{"PngThroughItsColourSpace",
                 {"--source", "FOLDER/flat.$F.png", "--ocio", "FOLDER/config.ocio",
                  "--colorspace", "linear"},
                 false, {92, 23, 31}},
        OcioCase{"PngDisplayValuesWithout", {"--source", "FOLDER/flat.$F.png"}, false,
                 {76, 153, 25}},
        OcioCase{"ScaledBeforeTheTransform",
                 {"--source", "FOLDER/flat.$F.exr", "--ocio", "FOLDER/config.ocio", "--scale",
                  "3"},
                 false, {92, 23, 31}}),
    [](const testing::TestParamInfo<OcioCase> &info) { return info.param.caseName; });

struct BadInput
{
    const char *caseName;
    // "FOLDER/" at the start of an argument is the test's folder.
    std::vector<std::string> arguments;
    int exitCode;
    // Found in the message.
    std::string mentions;
};

void PrintTo(const BadInput &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramBadInput : public RenderProgram,
                              public testing::WithParamInterface<BadInput>
{
};

TEST_P(RenderProgramBadInput, EndsWithOneLineAndNoFile)
{
    const BadInput &c = GetParam();
    std::ofstream(folder.file("junk.1.exr")) << "not an image\n";
    ZR_writeOcioTestConfig(folder.file("config.ocio"));
    const ZR_TestImageKind rgb{"", ZR_TestImageKind::Png, 3, 8};
    ZR_writeTestImage(folder.file("cut.1.png"), rgb, 32, 16, std::vector<float>(32 * 16 * 3, 9));
    ZR_writeTestImage(folder.file("cut.2.png"), rgb, 32, 16, std::vector<float>(32 * 16 * 3, 9));
    std::filesystem::resize_file(folder.file("cut.1.png"),
                                 std::filesystem::file_size(folder.file("cut.1.png")) - 20);
    ZR_writeOneBitTestTiff(folder.file("bits.1.tif"));
    ZR_writeTestImage(folder.file("small.1.png"), rgb, 5, 3, std::vector<float>(5 * 3 * 3, 9));
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments)
    {
        if (argument.rfind("FOLDER/", 0) == 0)
            argument = folder.file(argument.substr(7));
        arguments.push_back(argument);
    }
    // A short render into the folder, unless the case says otherwise.
    auto given = [&c](const char *option) {
        return std::find(c.arguments.begin(), c.arguments.end(), option) != c.arguments.end();
    };
    if (!given("-o"))
        arguments.insert(arguments.end(), {"-o", folder.file("out.gif")});
    if (!given("--frames"))
        arguments.insert(arguments.end(), {"--frames", "1", "2"});
    const ProgramRun r = run(arguments);

    EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
    EXPECT_EQ(r.out, "") << describe(r);
    EXPECT_EQ(r.err.rfind("zembra-render: ", 0), 0u) << describe(r);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << describe(r);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos)
        << "have \"" << r.err << "\", want it to mention \"" << c.mentions << "\"";
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.gif")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProgramBadInput,
    testing::Values(
        BadInput{"MissingInputFile", {"--source", "FOLDER/gone.$F.exr"}, 1, "no such file"},
        BadInput{"UnreadableInputFile", {"--source", "FOLDER/junk.$F.exr"}, 1, "junk.1.exr"},
        BadInput{"BadFramePattern", {"--source", "FOLDER/shot.$G.exr"}, 2,
                 "unknown variable \"$G\""},
        BadInput{"PlaneTheSourceLacks", {"--plane", "Pz"}, 1, "Pz"},
        BadInput{"UnknownOption", {"--colour"}, 2, "colour"},
        BadInput{"FramesOutOfOrder", {"--frames", "5", "2"}, 2, "--frames"},
        BadInput{"MissingPlugin", {"--plugin", "/nonexistent/ROP_Zembra.so"}, 1,
                 "cannot be opened"},
        BadInput{"PluginWithoutTheNodeType", {"--plugin", OTHER_PLUGIN}, 1, "\"zembra\""},
        BadInput{"UnreadableOcioConfig",
                 {"--source", "FOLDER/cut.$F.png", "--ocio", "FOLDER/junk.1.exr"}, 2,
                 "cannot be read"},
        BadInput{"UnknownOcioView",
                 {"--source", "FOLDER/cut.$F.png", "--ocio", "FOLDER/config.ocio", "--view",
                  "screen/filmic"},
                 2, "has no view \"filmic\""},
        BadInput{"ViewWithoutConfig", {"--source", "FOLDER/cut.$F.png", "--view", "a/b"}, 2,
                 "--view needs an OpenColorIO configuration"},
        BadInput{"TruncatedPng", {"--source", "FOLDER/cut.$F.png"}, 1, "cut.1.png"},
        BadInput{"OneBitTiff", {"--source", "FOLDER/bits.$F.tif"}, 1, "1-bit"},
        BadInput{"ScaleZero", {"--scale", "0"}, 2, "--scale needs a whole number of 1 or more"},
        BadInput{"MaxSizeNotANumber", {"--max-size", "big"}, 2, "--max-size"},
        BadInput{"ScaleAndMaxSize", {"--scale", "2", "--max-size", "100"}, 2,
                 "cannot be given together"},
        BadInput{"ScaleLargerThanTheFrame", {"--source", "FOLDER/small.$F.png", "--scale", "4"},
                 1, "--scale 4 is larger than the 5 x 3 picture"},
        BadInput{"OutputFolderMissing", {"-o", "FOLDER/none/out.gif"}, 2,
                 "/none/out.gif\": the folder \""}),
    [](const testing::TestParamInfo<BadInput> &info) { return info.param.caseName; });

TEST_P(RenderProgramRefusal, EndsWithOneLineAndKeepsTheFiles)
{
    const Refusal &c = GetParam();
    for (int frame = 1; frame <= 3; ++frame)
        writeFrame(folder.file(frameName(frame)), frame, 4, 2);
    c.prepare(folder);
    // An earlier good GIF at the output path.
    const std::string output = folder.file("out.gif");
    const ProgramRun earlier = run({"--frames", "1", "2", "-o", output});
    ASSERT_EQ(earlier.exitCode, 0) << describe(earlier);

    std::map<std::string, std::string> before;
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr")
            before[entry.path().string()] =
                entry.is_regular_file() ? contents(entry.path().string()) : "";

    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments)
        arguments.push_back(inFolder(argument));
    const ProgramRun r = run(arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
    EXPECT_TRUE(noSanitizerReport(r)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zembra-render: " + inFolder(c.want) + "\n");
    for (const auto &[path, bytes] : before)
        EXPECT_TRUE(contents(path) == bytes) << path << " changed";
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        EXPECT_TRUE(before.count(entry.path().string()) ||
                    entry.path().filename() == "stdout" ||
                    entry.path().filename() == "stderr")
            << "left behind: " << entry.path();
}

// A 2147426893 x 1431693603 float picture whose byte count wraps, with one
// data row of 20000 pixels.
void
wrappingPicture(const ZR_TestFolder &folder)
{
    const std::string header = ZR_rawExrHeader(
        box(-1073713446, -715846801, 1073713446, 715846801), box(0, 5, 19999, 5),
        {{"R", Imf::FLOAT}, {"G", Imf::FLOAT}, {"B", Imf::FLOAT}});
    std::string chunk;
    for (int c = 0; c < 3; ++c)
        chunk += std::string(20000 * 4, '\x3f');
    ZR_writeBytes(folder.file("bomb.exr"), header + ZR_rawUint64(header.size() + 8) +
                                               ZR_rawInt32(5) +
                                               ZR_rawInt32(int32_t(chunk.size())) + chunk);
}

// 360 bytes that claim a 40000 x 40000 picture.
void
hugePicture(const ZR_TestFolder &folder)
{
    ZR_writeBytes(folder.file("bomb.exr"),
                  ZR_rawExrHeader(box(0, 0, 39999, 39999), box(0, 0, 0, 0),
                                  {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}}) +
                      ZR_rawUint64(0));
}

// 20 KB whose offset table claims a 40000 x 40000 data window of
// ZIP-compressed lines (16 to a chunk), behind a 100 x 100 picture.
void
hugeDataWindow(const ZR_TestFolder &folder)
{
    const std::string header = ZR_rawExrHeader(
        box(0, 0, 99, 99), box(0, 0, 39999, 39999),
        {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}}, Imf::ZIP_COMPRESSION);
    std::string offsets;
    for (int chunk = 0; chunk < 2500; ++chunk)
        offsets += ZR_rawUint64(header.size() + 2500 * 8);
    ZR_writeBytes(folder.file("bomb.exr"), header + offsets + std::string(64, '\0'));
}

void
planeNamedWithControls(const ZR_TestFolder &folder)
{
    ZR_writeTestExr(folder.file("names.exr"), box(0, 0, 0, 0),
                    {{"\x1b]0;owned\x07\x1b[2J\n", Imf::HALF, [](int, int) { return 0.0f; }}});
}

void
secondFrameLarger(const ZR_TestFolder &folder)
{
    writeFrame(folder.file(frameName(2)), 2, 5, 3);
}

void
widerThanAGif(const ZR_TestFolder &folder)
{
    ZR_writeBytes(folder.file("wide.exr"),
                  ZR_rawExrHeader(box(0, 0, 65535, 0), box(0, 0, 0, 0), {{"R", Imf::HALF}}) +
                      ZR_rawUint64(0));
}

void
linkToAnInput(const ZR_TestFolder &folder)
{
    std::filesystem::create_hard_link(folder.file(frameName(2)), folder.file("alias.gif"));
}

void
pluginCopy(const ZR_TestFolder &folder)
{
    std::filesystem::copy_file(ROP_ZEMBRA, folder.file("ROP_Zembra.so"));
    std::filesystem::create_symlink(folder.file("ROP_Zembra.so"), folder.file("plugin.gif"));
}

void
subfolder(const ZR_TestFolder &folder)
{
    std::filesystem::create_directory(folder.file("sub"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProgramRefusal,
    testing::Values(
        Refusal{"PictureWhoseSizeWraps", wrappingPicture,
                {"--frames", "1", "1", "--source", "FOLDER/bomb.exr", "-o", "FOLDER/out.gif"}, 1,
                "frame 1, \"FOLDER/bomb.exr\": the picture is 2147426893 x 1431693603 "
                "pixels; a GIF holds at most 65535 x 65535"},
        Refusal{"PictureOfSixGigabytes", hugePicture,
                {"--frames", "1", "1", "--source", "FOLDER/bomb.exr", "-o", "FOLDER/out.gif"}, 1,
                "frame 1, \"FOLDER/bomb.exr\": the picture is 40000 x 40000 pixels, a frame "
                "of 6400000000 bytes; a frame holds at most 4294967295 bytes"},
        Refusal{"DataWindowTheFileDoesNotHold", hugeDataWindow,
                {"--frames", "1", "1", "--source", "FOLDER/bomb.exr", "-o", "FOLDER/out.gif"}, 1,
                "frame 1, \"FOLDER/bomb.exr\": cannot read the file: Error reading pixel data "
                "from image file \"FOLDER/bomb.exr\". Unexpected data block y coordinate."},
        Refusal{"PlaneNameWithControls", planeNamedWithControls,
                {"--frames", "1", "1", "--source", "FOLDER/names.exr", "-o", "FOLDER/out.gif"}, 1,
                "frame 1, \"FOLDER/names.exr\": no plane \"C\" (planes: "
                "\"\\x1b]0;owned\\x07\\x1b[2J\\x0a\")"},
        Refusal{"FrameOfAnotherSize", secondFrameLarger, with(sequence, {"-o", "FOLDER/out.gif"}),
                1,
                "frame 2: the picture is 5 x 3 pixels, frame 1 was 4 x 2; every frame "
                "must have the size of the first"},
        Refusal{"CanvasWiderThanAGif", widerThanAGif,
                {"--frames", "1", "1", "--source", "FOLDER/wide.exr", "--plane", "R", "-o",
                 "FOLDER/out.gif"},
                1,
                "frame 1, \"FOLDER/wide.exr\": the picture is 65536 x 1 pixels; a GIF holds "
                "at most 65535 x 65535"},
        Refusal{"OutputIsAnInputFrame", nothing, with(sequence, {"-o", "FOLDER/shot.0003.exr"}), 2,
                "cannot write \"FOLDER/shot.0003.exr\": it is the input file of frame 3"},
        Refusal{"OutputIsAnInputUnderAnotherName", linkToAnInput,
                with(sequence, {"-o", "FOLDER/alias.gif"}), 2,
                "cannot write \"FOLDER/alias.gif\": it is the input file of frame 2"},
        Refusal{"OutputIsThePlugin", pluginCopy,
                {"--plugin", "FOLDER/ROP_Zembra.so", "-o", "FOLDER/plugin.gif"}, 2,
                "cannot write \"FOLDER/plugin.gif\": it is the plug-in the render loads"},
        Refusal{"OutputIsAFolder", subfolder, {"-o", "FOLDER/sub"}, 2,
                "cannot write \"FOLDER/sub\": it is a folder"},
        Refusal{"OutputInAFileNotAFolder", nothing, {"-o", "FOLDER/out.gif/x.gif"}, 2,
                "cannot write \"FOLDER/out.gif/x.gif\": Not a directory"},
        Refusal{"WholeIntFrameRange", nothing,
                {"--frames", "-2147483648", "2147483647", "-o", "FOLDER/out.gif"}, 2,
                "--frames -2147483648 2147483647: 4294967296 frames, more than the 100000 "
                "a render can have (see --help)"},
        Refusal{"EndlessFrameRange", nothing,
                {"--frames", "0", "2147483647", "-o", "FOLDER/out.gif"}, 2,
                "--frames 0 2147483647: 2147483648 frames, more than the 100000 a render "
                "can have (see --help)"},
        Refusal{"FpsWithoutFiniteTimes", nothing,
                {"--fps", "1e-310", "--frames", "1", "3", "-o", "FOLDER/out.gif"}, 2,
                "--fps 1e-310: frame 2 has no finite time of its own at that rate (see --help)"},
        Refusal{"DiskFullDevice", nothing, {"--frames", "1", "2", "-o", "/dev/full"}, 1,
                "Zembra: Unable to write a gif frame. (/dev/full, 480 x 270)"}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });

TEST_F(RenderProgram, OutputInAFolderThatIsNotWritableIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "every folder is writable for root";
    const std::string locked = folder.file("locked");
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    const ProgramRun r = run({"--frames", "1", "1", "-o", locked + "/out.gif"});
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(r.exitCode, 2) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: cannot write \"" + locked + "/out.gif\": the folder \"" +
                         locked + "\" is not writable\n");
}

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
    const ProgramRun r = run({"--frames", "1", "1", "--source", folder.file("big.exr"), "-o",
                              folder.file("out.gif")});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: frame 1, \"" + folder.file("big.exr") +
                         "\": not enough memory for the 16384 x 8192 picture "
                         "(1610612736 bytes)\n");
}

TEST_F(RenderProgram, DevNullIsASuccess)
{
    const ProgramRun r = run({"--frames", "1", "2", "-o", "/dev/null"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(/dev/null: 2 frames \(1 to 2\), 480x270, 0\.08 s at 24 fps, looping, \d+\.\d\d s, \d+\.\d\d s after the last frame\n)")))
        << r.out;
}

TEST_F(RenderProgram, DitherFollowsItsValue)
{
    const auto render = [this](const std::string &name, std::vector<std::string> options) {
        options.insert(options.end(), {"--frames", "1", "3", "-o", folder.file(name)});
        const ProgramRun r = run(options);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return contents(folder.file(name));
    };
    const std::string nearest = render("nearest.gif", {});
    const std::string diffused = render("diffused.gif", {"--dither"});
    EXPECT_NE(nearest, diffused);
    EXPECT_EQ(render("false.gif", {"--dither=false"}), nearest);
    EXPECT_EQ(render("zero.gif", {"--dither=0"}), nearest);
    EXPECT_EQ(render("one.gif", {"--dither=1"}), diffused);
}

// A summary that cannot be printed fails the run; the file is still whole,
// and a closed standard output never lets the summary into it.
struct SummaryTarget
{
    const char *caseName;
    std::string redirection;
    std::string reason;
};

void PrintTo(const SummaryTarget &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramSummary : public RenderProgram,
                             public testing::WithParamInterface<SummaryTarget>
{
};

TEST_P(RenderProgramSummary, ThatCannotBePrintedFailsTheRun)
{
    const std::string gif = folder.file("out.gif");
    const ProgramRun r = run({"--frames", "1", "2", "-o", gif}, GetParam().redirection);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: cannot print the summary: " + GetParam().reason + "\n");
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    EXPECT_EQ(file.frames.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RenderProgramSummary,
    testing::Values(SummaryTarget{"Full", ">/dev/full", "No space left on device"},
                    SummaryTarget{"Closed", ">&-", "Bad file descriptor"}),
    [](const testing::TestParamInfo<SummaryTarget> &info) { return info.param.caseName; });

// Renders that write the same path at once: each puts a whole file in place,
// so what is left is one complete file, the very one either would write.
TEST_F(RenderProgram, TwoRendersToOnePathLeaveOneCompleteFile)
{
    const std::string reference = folder.file("reference.gif");
    ASSERT_EQ(run({"--frames", "1", "24", "-o", reference}).exitCode, 0);
    const std::string gif = folder.file("out.gif");
    const std::string one = renderCommand({"--frames", "1", "24", "-o", gif});
    const std::string both = "(" + one + " >/dev/null & " + one +
                             " >/dev/null & wait %1; a=$?; wait %2; b=$?; "
                             "[ $a -eq 0 ] && [ $b -eq 0 ])";
    EXPECT_EQ(std::system(both.c_str()), 0);
    EXPECT_TRUE(contents(gif) == contents(reference));
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        entries += entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(entries, 0u) << "a temporary file is left";
}

// A full file system, as a small tmpfs of its own where one can be mounted
// (in a mount namespace of the run's own), else as a file-size limit that
// fails writes past it: the earlier file stays as it was.
TEST_F(RenderProgram, FullDiskKeepsTheEarlierFile)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);
    const std::string mounted = folder.file("small");
    std::filesystem::create_directory(mounted);
    const std::string target = mounted + "/out.gif";
    const std::string script =
        "mount -t tmpfs -o size=" + std::to_string(earlier.size() + 16384) + " tmpfs " +
        quoted(mounted) + " 2>/dev/null || exit 99; cp " + quoted(gif) + " " +
        quoted(target) + " && " + renderCommand({"--frames", "1", "48", "-o", target}) +
        " >/dev/null 2>" + quoted(folder.file("stderr")) + "; echo $? >" +
        quoted(folder.file("status")) + "; cp " + quoted(target) + " " +
        quoted(folder.file("after.gif")) + "; ls -A " + quoted(mounted) + " >" +
        quoted(folder.file("listing"));
    const int status = std::system(("unshare -m sh -c " + quoted(script)).c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(contents(folder.file("status")), "1\n") << contents(folder.file("stderr"));
    EXPECT_TRUE(noSanitizerReport({-1, "", contents(folder.file("stderr"))}));
    EXPECT_TRUE(contents(folder.file("after.gif")) == earlier);
    EXPECT_EQ(contents(folder.file("listing")), "out.gif\n");
}

TEST_F(RenderProgram, FileSizeLimitKeepsTheEarlierFile)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);
    // Blocks of 512 bytes: a little more than the earlier file, far less
    // than 48 frames.
    const std::string limit = std::to_string(earlier.size() / 512 + 8);
    const std::string command = "trap '' XFSZ; ulimit -f " + limit + "; " +
                                renderCommand({"--frames", "1", "48", "-o", gif}) +
                                " >/dev/null 2>" + quoted(folder.file("stderr"));
    const int status = std::system(("(" + command + ")").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << contents(folder.file("stderr"));
    EXPECT_TRUE(contents(gif) == earlier);
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        entries += entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(entries, 0u) << "a temporary file is left";
}

// A render stopped while it encodes leaves the earlier file as it was and
// no temporary file, and exits with the usual code for the signal.
struct Stop
{
    const char *caseName;
    int signal;
    int exitCode;
};

void PrintTo(const Stop &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramStop : public RenderProgram, public testing::WithParamInterface<Stop>
{
};

TEST_P(RenderProgramStop, RemovesTheTemporaryFile)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        const std::string frames = std::to_string(ZR_DemoSource::frameCount * 2);
        // Frames encoded at render end keep the temporary file open long
        // enough for the signal to find it; blocks encoded during the
        // render are written in a moment.
        setenv("ZEMBRA_BACKGROUND", "0", 1);
        execl(ZEMBRA_RENDER, ZEMBRA_RENDER, "--dither", "--frames", "1", frames.c_str(), "-o",
              gif.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // The writer's file shows up once encoding starts, beside the name the
    // renderer gave it (".out.gif.zembra-XXXXXXXX.tmp").
    bool encoding = false;
    int status = 0;
    while (!encoding && waitpid(child, &status, WNOHANG) == 0)
    {
        for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
            encoding = encoding || entry.path().filename().string().rfind("..out.gif.zembra-", 0) == 0;
        if (!encoding)
            usleep(2000);
    }
    ASSERT_TRUE(encoding) << "the render ended before it wrote a temporary file";
    kill(child, GetParam().signal);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode);
    EXPECT_TRUE(contents(gif) == earlier);
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        EXPECT_EQ(entry.path().filename().string()[0] == '.', false)
            << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderProgramStop,
                         testing::Values(Stop{"Interrupt", SIGINT, 130},
                                         Stop{"Terminate", SIGTERM, 143}),
                         [](const testing::TestParamInfo<Stop> &info) {
                             return info.param.caseName;
                         });

// The default plug-in is the one at the program's side, wherever the tree
// has gone: a program copied next to another library loads that one.
TEST_F(RenderProgram, DefaultPluginIsFoundBesideTheProgram)
{
    namespace fs = std::filesystem;
    const fs::path program = fs::path(ZEMBRA_RENDER);
    const fs::path relative =
        fs::path(ROP_ZEMBRA).lexically_relative(program.parent_path());
    const fs::path tree = folder.file("tree");
    const fs::path copy = tree / "bin" / program.filename();
    const fs::path plugin = (copy.parent_path() / relative).lexically_normal();
    fs::create_directories(copy.parent_path());
    fs::create_directories(plugin.parent_path());
    fs::copy_file(program, copy);
    fs::copy_file(OTHER_PLUGIN, plugin);

    const std::string err = folder.file("stderr");
    const int status = std::system(
        (quoted(copy.string()) + " -o " + quoted(folder.file("out.gif")) + " </dev/null >/dev/null 2>" +
         quoted(err)).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(contents(err), "zembra-render: " + plugin.string() +
                                 ": the library adds no \"zembra\" node type\n");
}

// A sequence of scene-linear half RGBA frames, or of 8-bit RGB PNG frames,
// 40 x 24 pixels, each frame's colours its own.
enum class SequenceKind
{
    Exr,
    Png
};

std::string
sequenceFrame(const ZR_TestFolder &folder, SequenceKind kind, int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "seq.%04d.%s", frame,
                  kind == SequenceKind::Exr ? "exr" : "png");
    return folder.file(name);
}

void
writeSequenceFrame(const ZR_TestFolder &folder, SequenceKind kind, int frame, int width = 40,
                   int height = 24)
{
    const auto level = [frame](int x, int y, int c) {
        return float((x * 5 + y * 9 + frame * 13 + c * 7) % 32) / 32.0f;
    };
    const std::string path = sequenceFrame(folder, kind, frame);
    if (kind == SequenceKind::Exr)
    {
        std::vector<ZR_TestChannel> channels;
        for (int c = 0; c < 4; ++c)
            channels.push_back({std::string(1, "RGBA"[c]), Imf::HALF,
                                [level, c](int x, int y) { return level(x, y, c); }});
        ZR_writeTestExr(path, box(0, 0, width - 1, height - 1), channels);
        return;
    }
    std::vector<float> stored;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                stored.push_back(std::floor(level(x, y, c) * 255.0f));
    const ZR_TestImageKind rgb{"", ZR_TestImageKind::Png, 3, 8};
    ZR_writeTestImage(path, rgb, uint32_t(width), uint32_t(height), stored);
}

std::string
sequencePattern(const ZR_TestFolder &folder, SequenceKind kind)
{
    return folder.file(kind == SequenceKind::Exr ? "seq.$F4.exr" : "seq.$F4.png");
}

// The thread counts a render is compared at: every frame encoded at render
// end, encoded during the render, one frame read ahead, several read ahead
// with the encoder on a pool, and the default.
const std::vector<std::vector<std::string>> threadChoices = {
    {"--threads", "1"}, {"--threads", "2"}, {"--threads", "3"}, {"--threads", "9"}, {}};

struct ThreadedSequence
{
    const char *caseName;
    SequenceKind kind;
    std::vector<std::string> options;
};

void PrintTo(const ThreadedSequence &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramThreads : public RenderProgram,
                             public testing::WithParamInterface<ThreadedSequence>
{
};

// Frames read ahead on other threads make the very file that frames read
// in turn make.
TEST_P(RenderProgramThreads, GiveTheFileOfFramesReadInTurn)
{
    const ThreadedSequence &c = GetParam();
    const int frames = 9;
    for (int frame = 1; frame <= frames; ++frame)
        writeSequenceFrame(folder, c.kind, frame);
    std::string want;
    for (const std::vector<std::string> &threads : threadChoices)
    {
        std::vector<std::string> arguments = {"--source", sequencePattern(folder, c.kind),
                                              "--frames", "1", std::to_string(frames),
                                              "-o", folder.file("out.gif")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), threads.begin(), threads.end());
        const ProgramRun r = run(arguments);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_TRUE(noSanitizerReport(r)) << r.err;
        const std::string have = contents(folder.file("out.gif"));
        if (want.empty())
        {
            want = have;
            TS_GifFile file;
            std::string why;
            ASSERT_TRUE(decodeGifFile(folder.file("out.gif"), file, why)) << why;
            EXPECT_EQ(file.frames.size(), size_t(frames));
        }
        else
            EXPECT_TRUE(have == want) << (threads.empty() ? "default" : threads[1])
                                      << " threads: have " << have.size()
                                      << " bytes, want " << want.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RenderProgramThreads,
    testing::Values(ThreadedSequence{"Exr", SequenceKind::Exr, {}},
                    ThreadedSequence{"ExrDithered", SequenceKind::Exr, {"--dither"}},
                    ThreadedSequence{"Png", SequenceKind::Png, {}},
                    ThreadedSequence{"PngDithered", SequenceKind::Png, {"--dither"}}),
    [](const testing::TestParamInfo<ThreadedSequence> &info) { return info.param.caseName; });

// A sequence that cannot be rendered whole, and the frames it renders.
struct BrokenSequence
{
    const char *caseName;
    SequenceKind kind;
    // Spoils the sequence's frames 1 to 6.
    std::function<void(const ZR_TestFolder &, SequenceKind)> spoil;
    int lastFrame;
    // Found in the message.
    std::string mentions;
};

void PrintTo(const BrokenSequence &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramThreadsBroken : public RenderProgram,
                                   public testing::WithParamInterface<BrokenSequence>
{
};

// The frame that stops a render read in turn stops it, with the same words
// and exit, however many threads read ahead; no file is left.
TEST_P(RenderProgramThreadsBroken, StopsAsFramesReadInTurn)
{
    const BrokenSequence &c = GetParam();
    for (int frame = 1; frame <= 6; ++frame)
        writeSequenceFrame(folder, c.kind, frame);
    c.spoil(folder, c.kind);
    ProgramRun want;
    for (const std::vector<std::string> &threads : threadChoices)
    {
        std::vector<std::string> arguments = {"--source", sequencePattern(folder, c.kind),
                                              "--frames", "1", std::to_string(c.lastFrame),
                                              "-o", folder.file("out.gif")};
        arguments.insert(arguments.end(), threads.begin(), threads.end());
        const ProgramRun r = run(arguments);
        const std::string label = threads.empty() ? "default" : threads[1];
        if (threads == threadChoices.front())
        {
            want = r;
            EXPECT_EQ(r.exitCode, 1) << describe(r);
            EXPECT_NE(r.err.find(c.mentions), std::string::npos) << describe(r);
        }
        EXPECT_EQ(r.exitCode, want.exitCode) << label << " threads: " << describe(r);
        EXPECT_EQ(r.err, want.err) << label << " threads";
        EXPECT_EQ(r.out, "") << label << " threads";
        for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
            EXPECT_NE(entry.path().extension(), ".gif")
                << label << " threads left " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RenderProgramThreadsBroken,
    testing::Values(
        BrokenSequence{"UnreadableExrInTheMiddle", SequenceKind::Exr,
                       [](const ZR_TestFolder &folder, SequenceKind kind) {
                           std::ofstream(sequenceFrame(folder, kind, 3)) << "not an image\n";
                       },
                       6, "seq.0003.exr"},
        BrokenSequence{"TruncatedPngInTheMiddle", SequenceKind::Png,
                       [](const ZR_TestFolder &folder, SequenceKind kind) {
                           const std::string path = sequenceFrame(folder, kind, 4);
                           std::filesystem::resize_file(path,
                                                        std::filesystem::file_size(path) - 20);
                       },
                       6, "seq.0004.png"},
        BrokenSequence{"LargerExrInTheMiddle", SequenceKind::Exr,
                       [](const ZR_TestFolder &folder, SequenceKind kind) {
                           writeSequenceFrame(folder, kind, 3, 41, 24);
                       },
                       6, "frame 3: the picture is 41 x 24 pixels"},
        BrokenSequence{"MissingExrLast", SequenceKind::Exr,
                       [](const ZR_TestFolder &, SequenceKind) {}, 7, "seq.0007.exr"},
        BrokenSequence{"MissingPngInTheMiddle", SequenceKind::Png,
                       [](const ZR_TestFolder &folder, SequenceKind kind) {
                           std::filesystem::remove(sequenceFrame(folder, kind, 2));
                       },
                       6, "seq.0002.png\": no such file"}),
    [](const testing::TestParamInfo<BrokenSequence> &info) { return info.param.caseName; });

} // namespace
