#include "GIF_FrameEncoder.h"
#include "GIF_StreamWriter.h"

#include "GIF_TestFrames.h"
#include "TS_GifDecoder.h"
#include "TS_StrictGifCheck.h"
#include "TS_TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Alpha as transparency: every frame, composited by giflib and by the strict
// walker, must be clear exactly where its alpha is below 128 and show the
// frame's colour elsewhere (its nearest entry, or within the tolerance where
// the pixel is kept), over clips whose transparent area grows and
// shrinks; and every way of coding a file gives the same bytes.

namespace {

using Bytes = std::vector<uint8_t>;

// Large enough that more than one thread shares a frame's cut and mapping.
const int32_t canvasWidth = 240;
const int32_t canvasHeight = 180;
const int32_t unit = 5;

// The opaque part of frame f: a disc whose centre moves and whose radius
// grows and shrinks, on a band along the top that stays; frame 3 is wholly
// transparent and frame 6 wholly opaque. Alpha 128 is opaque and 127 not,
// at the disc's edge. In units of `unit` pixels.
uint8_t alphaAt(int f, int32_t canvasX, int32_t canvasY)
{
    const int32_t x = canvasX / unit;
    const int32_t y = canvasY / unit;
    if (f == 3)
        return 0;
    if (f == 6)
        return 255;
    if (y < 4 && f % 4 != 1)
        return 200;
    const int32_t radii[] = {6, 12, 16, 0, 9, 4, 0, 14, 5, 10};
    const int32_t r = radii[f % 10];
    const int32_t cx = 10 + 3 * f;
    const int32_t cy = 18;
    const int32_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    if (d < r * r - 2 * r)
        return 255;
    if (d < r * r)
        return 128;
    return d < r * r + 2 * r ? 127 : uint8_t(f * 7 % 64);
}

// A still picture with a square moving over it, so that later frames keep
// pixels; the alpha of alphaAt.
std::vector<Bytes> makeClip(TS_Content content, int frames)
{
    std::mt19937 random(23);
    const Bytes still = makeFrame(content, canvasWidth, canvasHeight, random);
    std::vector<Bytes> clip;
    for (int f = 0; f < frames; ++f) {
        Bytes frame = still;
        paintMovingSquare(frame, canvasWidth, canvasHeight, f);
        for (int32_t y = 0; y < canvasHeight; ++y)
            for (int32_t x = 0; x < canvasWidth; ++x)
                frame[(size_t(y) * canvasWidth + size_t(x)) * 4 + 3] = alphaAt(f, x, y);
        clip.push_back(frame);
    }
    return clip;
}

struct AlphaCase {
    const char *name;
    TS_Content content;
    bool crop;
    bool diffusion;
    int32_t tolerance;
    int32_t depth;
};

void PrintTo(const AlphaCase &c, std::ostream *os) { *os << c.name; }

const AlphaCase alphaCases[] = {
    {"FewColours", TS_Content::fewColours, false, false, 0, 8},
    {"FewColoursCropped", TS_Content::fewColours, true, false, 0, 8},
    {"PhotoCropped", TS_Content::photo, true, false, 0, 8},
    {"PhotoWithinTolerance", TS_Content::photo, true, false, 6, 8},
    {"PhotoDiffused", TS_Content::photo, false, true, 0, 8},
    {"PhotoDiffusedCropped", TS_Content::photo, true, true, 0, 8},
    {"FewColoursSmallTable", TS_Content::fewColours, true, false, 0, 3},
};

class AlphaTransparency : public ::testing::TestWithParam<AlphaCase> {
protected:
    void TearDown() override
    {
        for (const std::string &path : paths)
            std::remove(path.c_str());
    }

    std::string path(const std::string &name)
    {
        paths.push_back(temporaryPath(std::string(GetParam().name) + name + ".gif"));
        return paths.back();
    }

    // The clip through one writer, frame by frame or all at once on
    // `threads`.
    Bytes written(const std::vector<Bytes> &clip, int32_t threads, bool together)
    {
        const AlphaCase &c = GetParam();
        const std::string file =
            path("Writer" + std::to_string(threads) + (together ? "Together" : "Alone"));
        GIF_StreamWriter writer;
        writer.setThreadCount(threads);
        writer.setCrop(c.crop);
        writer.setTolerance(c.tolerance);
        writer.setAlpha(true);
        EXPECT_TRUE(writer.open(file.c_str(), canvasWidth, canvasHeight, 4));
        if (together) {
            std::vector<const uint8_t *> frames;
            for (const Bytes &frame : clip)
                frames.push_back(frame.data());
            size_t failed = 0;
            EXPECT_TRUE(writer.addFrames(frames.data(), frames.size(), canvasWidth, canvasHeight, 4,
                                         c.depth, c.diffusion, failed));
        } else {
            for (const Bytes &frame : clip)
                EXPECT_TRUE(writer.addFrame(frame.data(), canvasWidth, canvasHeight, 4, c.depth,
                                            c.diffusion));
        }
        EXPECT_TRUE(writer.close());
        Bytes bytes;
        EXPECT_TRUE(readFileBytes(file, bytes));
        return bytes;
    }

    // The clip through a frame encoder on `threads`, its blocks written as
    // the node writes them.
    Bytes encoded(const std::vector<Bytes> &clip, int32_t threads)
    {
        const AlphaCase &c = GetParam();
        GIF_FrameEncoder encoder;
        encoder.setThreadCount(threads);
        encoder.setCrop(c.crop);
        encoder.setTolerance(c.tolerance);
        encoder.setAlpha(true);
        EXPECT_TRUE(encoder.open(canvasWidth, canvasHeight, 4, c.depth, c.diffusion));
        for (const Bytes &frame : clip)
            EXPECT_TRUE(encoder.add(frame.data()));
        EXPECT_TRUE(encoder.finish());
        const std::vector<Bytes> blocks = encoder.takeBlocks();
        EXPECT_EQ(blocks.size(), clip.size());
        const std::string file = path("Encoder" + std::to_string(threads));
        GIF_StreamWriter writer;
        EXPECT_TRUE(writer.open(file.c_str(), canvasWidth, canvasHeight, 4));
        for (const Bytes &block : blocks)
            EXPECT_TRUE(writer.addFrameBlock(block.data(), block.size()));
        EXPECT_TRUE(writer.close());
        Bytes bytes;
        EXPECT_TRUE(readFileBytes(file, bytes));
        return bytes;
    }

    std::vector<std::string> paths;
};

int colourDistance(const uint8_t *a, const uint8_t *b)
{
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
           std::abs(int(a[2]) - int(b[2]));
}

// The least distance from `wanted` to an entry of the image's table other
// than the transparent entry 0: a pixel coded by nearest colour shows an
// entry that far away.
int nearestDistance(const TS_ImageData &image, const uint8_t *wanted)
{
    int least = 1 << 20;
    for (size_t e = 1; e * 3 + 2 < image.palette.size(); ++e) {
        const int d = colourDistance(&image.palette[e * 3], wanted);
        least = d < least ? d : least;
    }
    return least;
}

int channelError(const uint8_t *shown, const uint8_t *wanted)
{
    int most = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(shown[c]) - int(wanted[c]));
        most = d > most ? d : most;
    }
    return most;
}

TEST_P(AlphaTransparency, EveryDecoderShowsTheFramesAlphaAsTransparency)
{
    const AlphaCase &c = GetParam();
    const std::vector<Bytes> clip = makeClip(c.content, 10);
    const Bytes bytes = written(clip, 1, false);
    const std::string file = paths.back();

    TS_GifFile decoded;
    std::string error;
    ASSERT_TRUE(decodeGifFile(file, decoded, error)) << error;
    std::vector<TS_ImageData> images;
    ASSERT_TRUE(checkGifBytes(bytes, images, error)) << error;
    std::vector<Bytes> strict;
    ASSERT_TRUE(compositeStrictly(images, canvasWidth, canvasHeight, strict, error)) << error;
    ASSERT_EQ(decoded.frames.size(), clip.size());
    ASSERT_EQ(strict.size(), clip.size());

    for (size_t f = 0; f < clip.size(); ++f)
        for (int64_t p = 0; p < int64_t(canvasWidth) * canvasHeight; ++p) {
            const uint8_t *wanted = &clip[f][size_t(p) * 4];
            const bool opaque = wanted[3] >= 128;
            const TS_GifFrame &frame = decoded.frames[f];
            const uint8_t *strictPixel = &strict[f][size_t(p) * 4];
            ASSERT_EQ(frame.covered[size_t(p)] != 0, opaque)
                << "giflib, frame " << f << " pixel " << p;
            ASSERT_EQ(strictPixel[3] != 0, opaque) << "strict, frame " << f << " pixel " << p;
            if (!opaque)
                continue;
            ASSERT_EQ(std::memcmp(&frame.screen[size_t(p) * 3], strictPixel, 3), 0)
                << "frame " << f << " pixel " << p;
            const TS_ImageData &image = images[f];
            const int32_t x = int32_t(p % canvasWidth) - image.left;
            const int32_t y = int32_t(p / canvasWidth) - image.top;
            const bool inside = x >= 0 && y >= 0 && x < image.width && y < image.height;
            const int index =
                inside ? image.indices[size_t(y) * size_t(image.width) + size_t(x)] : -1;
            // Diffusion keeps and codes the colours its errors ask for: only
            // coverage is checked there.
            if (c.diffusion)
                continue;
            if (index == image.transparentIndex || !inside) {
                ASSERT_LE(channelError(strictPixel, wanted), c.tolerance)
                    << "kept, frame " << f << " pixel " << p;
            } else {
                ASSERT_EQ(colourDistance(strictPixel, wanted), nearestDistance(image, wanted))
                    << "coded, frame " << f << " pixel " << p;
            }
        }
}

TEST_P(AlphaTransparency, EveryWayOfCodingGivesTheSameFile)
{
    const std::vector<Bytes> clip = makeClip(GetParam().content, 10);
    const Bytes alone = written(clip, 1, false);
    for (int32_t threads : {1, 2, 3, 8}) {
        EXPECT_EQ(written(clip, threads, true), alone) << "writer, " << threads << " threads";
        EXPECT_EQ(encoded(clip, threads), alone) << "encoder, " << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, AlphaTransparency, ::testing::ValuesIn(alphaCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Offsets in a frame block: the Graphic Control Extension's packed byte, and
// the Image Descriptor's rectangle.
const size_t controlFlags = 3;
const size_t rectangleWidth = 13;

struct Block {
    int disposal;
    int32_t width;
    int32_t height;
};

// Each frame block's disposal and rectangle, walked from the header on.
std::vector<Block> blocksOf(const Bytes &bytes)
{
    std::vector<Block> blocks;
    size_t at = 19;
    while (at < bytes.size() && bytes[at] == 0x21) {
        const uint8_t *b = &bytes[at];
        blocks.push_back({(b[controlFlags] >> 2) & 7,
                          b[rectangleWidth] | b[rectangleWidth + 1] << 8,
                          b[rectangleWidth + 2] | b[rectangleWidth + 3] << 8});
        at += 18 + (size_t(3) << ((b[17] & 7) + 1));
        TS_ImageData image;
        size_t used = 0;
        std::string error;
        if (!checkImageData(bytes.data() + at, bytes.size() - at,
                            size_t(blocks.back().width) * size_t(blocks.back().height), image, used,
                            error))
            break;
        at += used;
    }
    return blocks;
}

// Disposal to the background only where the next frame clears a pixel
// shown; a frame whose transparent area only shrinks keeps what it can and
// is cropped to what changed.
TEST(AlphaTransparencyBlocks, DisposeOnlyWhereTheNextFrameClearsAPixelShown)
{
    std::mt19937 random(5);
    Bytes opaque = makeFrame(TS_Content::fewColours, 40, 30, random);
    const auto withAlpha = [&](int32_t transparentColumns) {
        Bytes frame = opaque;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < transparentColumns; ++x)
                frame[(size_t(y) * 40 + size_t(x)) * 4 + 3] = 0;
        return frame;
    };
    // Transparent columns: 20, then fewer (shrinks), the same, more (grows).
    const std::vector<Bytes> clip = {withAlpha(20), withAlpha(10), withAlpha(10), withAlpha(30),
                                     withAlpha(30)};
    const std::string file = temporaryPath("AlphaBlocks.gif");
    GIF_StreamWriter writer;
    writer.setCrop(true);
    writer.setAlpha(true);
    ASSERT_TRUE(writer.open(file.c_str(), 40, 30, 0));
    for (const Bytes &frame : clip)
        ASSERT_TRUE(writer.addFrame(frame.data(), 40, 30, 0, 8, false));
    ASSERT_TRUE(writer.close());
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(file, bytes));
    std::remove(file.c_str());

    const std::vector<Block> blocks = blocksOf(bytes);
    ASSERT_EQ(blocks.size(), clip.size());
    EXPECT_EQ(blocks[0].disposal, 1);
    EXPECT_EQ(blocks[0].width, 20);
    EXPECT_EQ(blocks[1].disposal, 1);
    EXPECT_EQ(blocks[1].width, 10) << "only the columns that became opaque are coded";
    EXPECT_EQ(blocks[2].disposal, 2) << "the next frame clears columns 10 to 29";
    EXPECT_EQ(blocks[2].width, 30) << "the disposal's rectangle covers every pixel shown";
    EXPECT_EQ(blocks[3].disposal, 1);
    EXPECT_EQ(blocks[3].width, 10) << "drawn again over a cleared canvas";
    EXPECT_EQ(blocks[4].disposal, 2) << "the last frame leaves a looping file cleared";
    EXPECT_EQ(blocks[4].width, 10);
}

// The table's entries go to the opaque pixels alone, and with diffusion the
// transparent pixels pass no error on: the opaque pixels' two colours come
// out exact under a table of three entries however many colours lie under
// transparent pixels.
TEST(AlphaTransparencyBlocks, TransparentPixelsTakeNoEntryAndPassNoError)
{
    std::mt19937 random(9);
    Bytes frame = makeFrame(TS_Content::noise, 32, 32, random);
    const uint8_t colours[2][3] = {{160, 160, 160}, {90, 90, 90}};
    for (size_t p = 0; p < 32 * 32; ++p) {
        const bool opaque = p % 5 == 0;
        frame[p * 4 + 3] = opaque ? 255 : 0;
        if (opaque)
            std::memcpy(&frame[p * 4], colours[p / 5 % 2], 3);
    }
    for (const bool diffusion : {false, true}) {
        const std::string file = temporaryPath("AlphaEntries.gif");
        GIF_StreamWriter writer;
        writer.setAlpha(true);
        ASSERT_TRUE(writer.open(file.c_str(), 32, 32, 0));
        ASSERT_TRUE(writer.addFrame(frame.data(), 32, 32, 0, 2, diffusion));
        ASSERT_TRUE(writer.close());
        TS_GifFile decoded;
        std::string error;
        ASSERT_TRUE(decodeGifFile(file, decoded, error)) << error;
        std::remove(file.c_str());
        ASSERT_EQ(decoded.frames.size(), 1u);
        for (size_t p = 0; p < 32 * 32; ++p) {
            ASSERT_EQ(decoded.frames[0].covered[p] != 0, frame[p * 4 + 3] != 0) << p;
            if (frame[p * 4 + 3] != 0) {
                ASSERT_EQ(std::memcmp(&decoded.frames[0].screen[p * 3], &frame[p * 4], 3), 0)
                    << "pixel " << p << (diffusion ? ", diffusion" : "");
            }
        }
    }
}

}  // namespace
