/*
 * Renders a clip whose alpha byte carries a moving disc and judges the node by the file it leaves.
 * The fixture's helper renders once in a chosen encoding mode and hands back the file's bytes, so
 * renders can be compared whole. One test also decodes the file and checks it pixel by pixel
 * against the clip; the other changes only the alpha between two renders.
 */
#include "RenderEndScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Alpha as transparency, which a program driving the render turns on
// through the node's controls: the file shows each frame clear where its
// alpha byte is below 128, whether the frames were encoded during the render
// or at its end; left off, the alpha of the raster changes no byte.

namespace {

// The few-colour clip with a clear disc that grows, then shrinks and moves.
Clip withAlpha()
{
    Clip clip = fewColours();
    for (std::size_t f = 0; f < clip.pictures.size(); ++f) {
        // The radii repeat every five frames, so a clip of any length has one for each frame.
        const int radius = int(std::vector<int>{3, 6, 8, 2, 5}[f % 5]);
        for (int y = 0; y < clip.height; ++y)
            for (int x = 0; x < clip.width; ++x) {
                // The centre moves two pixels right a frame: frame 3 has radius 2 about (14, 8),
                // so on row 8 only x = 13 to 15 are clear, the comparison being strict.
                const int dx = x - 8 - 2 * int(f), dy = y - 8;
                clip.pictures[f][(std::size_t(y) * clip.width + x) * 4 + 3] =
                    dx * dx + dy * dy < radius * radius ? 0 : 255;
            }
    }
    return clip;
}

struct AlphaCase {
    const char *name;
    int32 threads;
    bool dither;
};

void PrintTo(const AlphaCase &c, std::ostream *os) { *os << c.name; }

class RenderEndAlpha : public RenderEnd, public ::testing::WithParamInterface<AlphaCase> {
public:
    std::vector<uint8_t> rendered(const Clip &clip, bool background)
    {
        node->setBackgroundEncoding(background);
        const HOST_RenderOutcome outcome = renderClip(clip);
        EXPECT_EQ(outcome.stop, HOST_RENDER_COMPLETED);
        // A message fails the test even when the render completed.
        for (const OP_ErrorRecord &error : node->getErrors())
            ADD_FAILURE() << error.message;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(readFileBytes(file, bytes));
        return bytes;
    }
};

TEST_P(RenderEndAlpha, FileIsClearWhereAlphaIsBelowOneHalf)
{
    const Clip clip = withAlpha();
    node->setThreadCount(GetParam().threads);
    setDither(GetParam().dither);
    node->setAlphaTransparency(true);
    const std::vector<uint8_t> atTheEnd = rendered(clip, false);
    // Both renders write the same path, so the first one's bytes are taken before this; the
    // decoding below reads this second file.
    const std::vector<uint8_t> during = rendered(clip, true);
    EXPECT_TRUE(during == atTheEnd) << "encoded during the render, the same file";

    TS_GifFile gif;
    std::string why;
    ASSERT_TRUE(decodeGifFile(file, gif, why)) << why;
    // Stops here on a mismatch, since the loops index the decoded frames by the clip's count.
    ASSERT_EQ(gif.frames.size(), clip.pictures.size());
    for (std::size_t f = 0; f < clip.pictures.size(); ++f)
        for (std::size_t p = 0; p < std::size_t(clip.width) * clip.height; ++p) {
            const uint8 *want = &clip.pictures[f][p * 4];
            ASSERT_EQ(gif.frames[f].covered[p] != 0, want[3] >= 128)
                << "frame " << f << " pixel " << p;
            // Dithering may give a pixel a neighbouring palette colour, so exact colours are asked
            // only without it.
            if (want[3] >= 128 && !GetParam().dither) {
                ASSERT_EQ(rgbAt(&gif.frames[f].screen[p * 3]), rgbAt(want))
                    << "frame " << f << " pixel " << p;
            }
        }
}

TEST_P(RenderEndAlpha, AlphaLeftOffChangesNoByte)
{
    Clip opaque = withAlpha();
    node->setThreadCount(GetParam().threads);
    setDither(GetParam().dither);
    const std::vector<uint8_t> withTransparency = rendered(opaque, true);
    // Only every fourth byte, the alpha, is overwritten; the colours stay those of the first
    // render.
    for (Picture &picture : opaque.pictures)
        for (std::size_t p = 3; p < picture.size(); p += 4)
            picture[p] = 255;
    EXPECT_TRUE(rendered(opaque, true) == withTransparency);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndAlpha,
                         ::testing::Values(AlphaCase{"OneThread", 1, false},
                                           AlphaCase{"ThreeThreads", 3, false},
                                           AlphaCase{"ThreeThreadsDither", 3, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
