// PNG, TIFF and JPEG sequences through zembra-render as a user runs it:
// each kind renders as the values its reader gives do from OpenEXR.

#include "ZR_DemoSource.h"
#include "ZR_ExrTestFile.h"
#include "ZR_ImageTestFile.h"
#include "ZR_RenderProgramRun.h"

#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct ImageKindCase {
    ZR_TestImageKind kind;
    std::vector<std::string> options;
};

void PrintTo(const ImageKindCase &c, std::ostream *os) { *os << c.kind.caseName; }

class RenderProgramImageKind : public RenderProgram,
                               public testing::WithParamInterface<ImageKindCase> {};

// What the driver makes of a display value: the 8-bit level it shows.
int levelOf(float value)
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
    for (int frame = 1; frame <= 3; ++frame) {
        ZR_Plane colour, coverage;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        ASSERT_TRUE(demo.plane(frame, "A", coverage, message)) << message;
        const uint32_t w = uint32_t(colour.width()), h = uint32_t(colour.height());
        std::vector<float> stored;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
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
        for (size_t c = 0; c < (alpha ? 4u : 3u); ++c) {
            const size_t sample = c == 3 ? samples - 1 : grey ? 0 : c;
            channels.push_back({std::string(1, "RGBA"[c]), Imf::FLOAT,
                                [&stored, &read, sample, samples, w](int x, int y) {
                                    return read(
                                        stored[(size_t(y) * w + size_t(x)) * samples + sample]);
                                }});
        }
        std::snprintf(name, sizeof name, "values.%04d.exr", frame);
        ZR_writeTestExr(folder.file(name),
                        Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(int(w) - 1, int(h) - 1)),
                        channels);
    }

    // clang-format off
    std::vector<std::string> fromKind = {"--frames", "1", "3", "--source",
                                         folder.file("kind.$F4" + ending), "-o",
                                         // clang-format on
                                         folder.file("kind.gif")};
    // Integer files hold display values; float TIFF is scene-linear like
    // OpenEXR, so both get the same transfer.
    // clang-format off
    std::vector<std::string> fromExr = {"--frames", "1", "3", "--source",
                                        folder.file("values.$F4.exr"), "-o",
                                        // clang-format on
                                        folder.file("exr.gif")};
    if (!floating)
        fromExr.insert(fromExr.end(), {"--display", "raw"});
    std::vector<std::string> fromDemo = {"--frames", "1", "3", "-o", folder.file("demo.gif")};
    for (const std::string &option : GetParam().options)
        for (auto *arguments : {&fromKind, &fromExr, &fromDemo})
            arguments->push_back(option);
    for (const auto *arguments : {&fromKind, &fromExr}) {
        const ProgramRun r = run(*arguments);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }
    std::vector<uint8_t> kindGif, exrGif;
    ASSERT_TRUE(readFileBytes(folder.file("kind.gif"), kindGif));
    ASSERT_TRUE(readFileBytes(folder.file("exr.gif"), exrGif));
    EXPECT_TRUE(kindGif == exrGif)
        << "have " << kindGif.size() << " bytes, want " << exrGif.size() << " as from OpenEXR";
    if (floating || grey || kind.palette)
        return;
    const ProgramRun r = run(fromDemo);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    std::vector<uint8_t> demoGif;
    ASSERT_TRUE(readFileBytes(folder.file("demo.gif"), demoGif));
    EXPECT_TRUE(kindGif == demoGif)
        << "have " << kindGif.size() << " bytes, want the demo's " << demoGif.size();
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
    [](const testing::TestParamInfo<ImageKindCase> &info) { return info.param.kind.caseName; });

}  // namespace
