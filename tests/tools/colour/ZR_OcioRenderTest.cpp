// Renders through an OpenColorIO configuration, as a user runs
// zembra-render: the view the options name is the one the GIF shows.

#include "ZR_ExrTestFile.h"
#include "ZR_ImageTestFile.h"
#include "ZR_OcioTestConfig.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One run of the program: its arguments, how it learns of the configuration and the single colour
// that must fill the screen.
struct OcioCase {
    const char *caseName;
    // "FOLDER/" at the start of an argument is the test's folder.
    std::vector<std::string> arguments;
    // Names the configuration through the environment instead.
    bool fromEnvironment;
    // The colour on screen.
    uint8_t want[3];
};

// Lets GoogleTest name the case in a failure instead of dumping its bytes.
void PrintTo(const OcioCase &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramOcio : public RenderProgram, public testing::WithParamInterface<OcioCase> {};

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
        channels.push_back(
            {std::string(1, "RGB"[k]), Imf::FLOAT, [v = linear[k]](int, int) { return v; }});
    ZR_writeTestExr(folder.file("flat.1.exr"), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(7, 3)),
                    channels);
    // The same values as 16-bit PNG: (0.3, 0.6, 0.1) x 65535 to the nearest.
    const ZR_TestImageKind png{"", ZR_TestImageKind::Png, 3, 16};
    std::vector<float> stored;
    for (int p = 0; p < 32; ++p)
        stored.insert(stored.end(), {19661, 39321, 6554});
    ZR_writeTestImage(folder.file("flat.1.png"), png, 8, 4, stored);

    // Coded as the node codes, so that the flat frame shows its colour exactly.
    std::vector<std::string> arguments = {
        "--frames", "1", "1", "--method", "classic", "-o", folder.file("out.gif")};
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
        OcioCase{"DefaultView",
                 {"--source", "FOLDER/flat.$F.exr", "--ocio", "FOLDER/config.ocio"},
                 false,
                 {92, 23, 31}},
        OcioCase{"FromTheEnvironment", {"--source", "FOLDER/flat.$F.exr"}, true, {92, 23, 31}},
        OcioCase{"FlatView",
                 {"--source", "FOLDER/flat.$F.exr", "--ocio", "FOLDER/config.ocio", "--view",
                  "screen/flat"},
                 false,
                 {76, 153, 25}},
        OcioCase{"RawTurnsItOff",
                 {"--source", "FOLDER/flat.$F.exr", "--display", "raw"},
                 true,
                 {76, 153, 25}},
        OcioCase{"PngThroughItsColourSpace",
                 {"--source", "FOLDER/flat.$F.png", "--ocio", "FOLDER/config.ocio", "--colorspace",
                  "linear"},
                 false,
                 {92, 23, 31}},
        OcioCase{
            "PngDisplayValuesWithout", {"--source", "FOLDER/flat.$F.png"}, false, {76, 153, 25}},
        OcioCase{"ScaledBeforeTheTransform",
                 {"--source", "FOLDER/flat.$F.exr", "--ocio", "FOLDER/config.ocio", "--scale", "3"},
                 false,
                 {92, 23, 31}}),
    [](const testing::TestParamInfo<OcioCase> &info) { return info.param.caseName; });

}  // namespace
