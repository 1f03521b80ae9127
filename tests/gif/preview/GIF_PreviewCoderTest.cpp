#include "GIF_FrameEncoder.h"
#include "GIF_StreamWriter.h"
#include "TS_Frames.h"
#include "TS_GifDecoder.h"
#include "TS_TestFiles.h"
#include "base/GIF_ColourDistance.h"
#include "format/GIF_Format.h"
#include "preview/GIF_PreviewCoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// A clip of `count` frames of moving content on a small canvas.
Frames movingClip(TS_Content content, int32_t width, int32_t height, int32_t count)
{
    std::mt19937 random(7);
    Frames frames;
    for (int32_t f = 0; f < count; ++f) {
        std::vector<uint8_t> frame = makeFrame(content, width, height, random, f);
        paintMovingSquare(frame, width, height, f);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The file of a clip's blocks as a writer would put them together.
bool writeClipFile(const std::string &path, int32_t width, int32_t height,
                   const std::vector<std::vector<uint8_t>> &blocks)
{
    // The header, the screen's descriptor and its global table of two
    // black entries.
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a'};
    bytes.resize(19);
    GIF_Format::putField(&bytes[6], width);
    GIF_Format::putField(&bytes[8], height);
    bytes[10] = GIF_Format::screenFlags;
    for (const std::vector<uint8_t> &block : blocks)
        bytes.insert(bytes.end(), block.begin(), block.end());
    bytes.push_back(GIF_Format::trailer);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

GIF_CodingOptions previewOptions(int32_t quality, bool dither)
{
    GIF_CodingOptions options;
    options.method = GIF_CodingOptions::Method::preview;
    options.quality = quality;
    options.dither = dither;
    options.crop = true;
    return options;
}

struct CodedClip {
    std::vector<std::vector<uint8_t>> blocks;
    // The coder's screen after each frame, 4 bytes a pixel.
    Frames screens;
    TS_GifFile file;
};

// Codes `frames` with the coder alone and decodes its file with giflib.
void codeAndDecode(const Frames &frames, int32_t width, int32_t height,
                   const GIF_CodingOptions &options, const std::string &name, CodedClip &clip)
{
    GIF_PreviewCoder coder;
    ASSERT_TRUE(coder.start(width, height, options));
    const size_t bytes = size_t(width) * size_t(height) * 4;
    for (const std::vector<uint8_t> &frame : frames) {
        ASSERT_TRUE(coder.code(frame.data(), 4, options.depth, options.dither));
        clip.blocks.emplace_back(coder.block(), coder.block() + coder.blockSize());
        clip.screens.emplace_back(coder.screenShown(), coder.screenShown() + bytes);
    }
    const std::string path = temporaryPath(name);
    ASSERT_TRUE(writeClipFile(path, width, height, clip.blocks));
    std::string why;
    ASSERT_TRUE(decodeGifFile(path, clip.file, why)) << why;
    std::remove(path.c_str());
    ASSERT_EQ(clip.file.frames.size(), frames.size());
}

struct ScreenCase {
    const char *name;
    TS_Content content;
    int32_t quality;
    bool dither;
};

class PreviewScreen : public testing::TestWithParam<ScreenCase> {};

// What the coder takes as the screen, against which the next frame is
// coded, must be what a decoder shows, lossy strings and kept pixels
// included, or the error grows from frame to frame.
TEST_P(PreviewScreen, IsWhatGiflibShows)
{
    const ScreenCase &c = GetParam();
    const int32_t width = 61;
    const int32_t height = 37;
    CodedClip clip;
    codeAndDecode(movingClip(c.content, width, height, 8), width, height,
                  previewOptions(c.quality, c.dither), std::string("screen_") + c.name + ".gif",
                  clip);
    for (size_t f = 0; f < clip.screens.size(); ++f)
        EXPECT_EQ(firstScreenDifference(clip.file, f, clip.screens[f]), -1) << "frame " << f;
    // The first frame is the first thing on screen: nothing of it is left
    // to a page behind it.
    for (uint8_t covered : clip.file.frames[0].covered)
        ASSERT_EQ(covered, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, PreviewScreen,
    testing::Values(ScreenCase{"rendered_best", TS_Content::rendered, 100, false},
                    ScreenCase{"rendered_default", TS_Content::rendered,
                               GIF_CodingOptions::defaultQuality, false},
                    ScreenCase{"photo_low", TS_Content::photo, 20, false},
                    ScreenCase{"regions_default", TS_Content::regions,
                               GIF_CodingOptions::defaultQuality, false},
                    ScreenCase{"rendered_dither", TS_Content::rendered,
                               GIF_CodingOptions::defaultQuality, true},
                    ScreenCase{"ramps_dither_low", TS_Content::ramps, 20, true}),
    [](const testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

// The least distance from `source` to an entry of the frame's table, the
// black entries that pad a table to its size left out.
int32_t nearestEntry(const std::vector<uint8_t> &palette, const uint8_t *source)
{
    size_t entries = palette.size() / 3;
    while (entries > 2 && palette[entries * 3 - 3] == 0 && palette[entries * 3 - 2] == 0 &&
           palette[entries * 3 - 1] == 0)
        --entries;
    int32_t best = INT32_MAX;
    for (size_t i = 1; i < entries; ++i) {
        const int32_t d = GIF_ColourDistance::between(&palette[i * 3], source);
        best = d < best ? d : best;
    }
    return best;
}

class PreviewBound : public testing::TestWithParam<int32_t> {};

// Every pixel on screen is within the quality's distances of its source: a
// frame's pixel shows its nearest entry, or the screen when that is not
// much worse or close enough already, and a lossy string adds at most its
// bound.
TEST_P(PreviewBound, HoldsForEveryPixelOnScreen)
{
    const int32_t quality = GetParam();
    const int32_t width = 64;
    const int32_t height = 40;
    const Frames frames = movingClip(TS_Content::photo, width, height, 6);
    CodedClip clip;
    codeAndDecode(frames, width, height, previewOptions(quality, false),
                  "bound_" + std::to_string(quality) + ".gif", clip);
    const GIF_PreviewCoder::Distances d = GIF_PreviewCoder::distancesFor(quality);
    for (size_t f = 0; f < frames.size(); ++f) {
        const TS_GifFrame &frame = clip.file.frames[f];
        for (int64_t p = 0; p < int64_t(width) * height; ++p) {
            const uint8_t *source = &frames[f][size_t(p) * 4];
            const int32_t entry = nearestEntry(frame.localPalette, source);
            const int32_t allowed =
                (f == 0 ? entry : std::max(d.resend, entry + d.slack)) + d.lossy;
            ASSERT_LE(GIF_ColourDistance::between(&frame.screen[size_t(p) * 3], source), allowed)
                << "frame " << f << ", pixel " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Qualities, PreviewBound, testing::Values(100, 80, 50, 1));

// The preview method codes one frame after the other, so the file is the
// same whatever the threads, whether the writer codes the frames or a frame
// encoder makes the blocks.
TEST(PreviewFiles, AreTheSameAtEveryThreadCountAndThroughBlocks)
{
    const int32_t width = 80;
    const int32_t height = 45;
    const Frames frames = movingClip(TS_Content::rendered, width, height, 5);
    std::vector<const uint8_t *> pointers;
    for (const std::vector<uint8_t> &frame : frames)
        pointers.push_back(frame.data());
    for (const bool dither : {false, true}) {
        GIF_CodingOptions options = previewOptions(GIF_CodingOptions::defaultQuality, dither);
        options.playback = GIF_CodingOptions::Playback::loop;
        std::vector<uint8_t> first;
        for (const int32_t threads : {1, 2, 3, 8}) {
            const std::string path = temporaryPath("threads_" + std::to_string(threads) + ".gif");
            GIF_StreamWriter writer;
            ASSERT_TRUE(writer.setThreadCount(threads));
            ASSERT_TRUE(writer.open(path.c_str(), width, height, options));
            size_t failed = 0;
            ASSERT_TRUE(writer.addFrames(pointers.data(), pointers.size(), width, height, 4,
                                         options.depth, dither, failed));
            ASSERT_TRUE(writer.close());
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(readFileBytes(path, bytes));
            std::remove(path.c_str());
            if (first.empty())
                first = bytes;
            EXPECT_EQ(bytes, first) << threads << " threads, dither " << dither;

            GIF_FrameEncoder encoder;
            ASSERT_TRUE(encoder.setThreadCount(threads));
            ASSERT_TRUE(encoder.open(width, height, options));
            for (const uint8_t *frame : pointers)
                ASSERT_TRUE(encoder.add(frame));
            ASSERT_TRUE(encoder.finish());
            GIF_StreamWriter blockWriter;
            ASSERT_TRUE(blockWriter.open(path.c_str(), width, height, options));
            for (const std::vector<uint8_t> &block : encoder.takeBlocks())
                ASSERT_TRUE(blockWriter.addFrameBlock(block.data(), block.size(), 4));
            ASSERT_TRUE(blockWriter.close());
            ASSERT_TRUE(readFileBytes(path, bytes));
            std::remove(path.c_str());
            EXPECT_EQ(bytes, first) << "blocks at " << threads << " threads, dither " << dither;
        }
    }
}

// A frame the screen already shows exactly sends nothing: one transparent
// pixel.
TEST(PreviewFixtures, RepeatedFramesSendOneTransparentPixel)
{
    std::mt19937 random(3);
    const std::vector<uint8_t> frame = makeFrame(TS_Content::regions, 50, 30, random);
    for (const bool dither : {false, true}) {
        CodedClip clip;
        codeAndDecode({frame, frame, frame}, 50, 30, previewOptions(100, dither), "repeated.gif",
                      clip);
        for (size_t f = 1; f < 3; ++f) {
            const TS_GifFrame &coded = clip.file.frames[f];
            EXPECT_EQ(coded.width * coded.height, 1) << "frame " << f << ", dither " << dither;
            EXPECT_EQ(coded.indices[0], coded.transparentIndex);
        }
    }
}

// A picture of five colours gets the five exactly, in the smallest table
// that holds them beside the transparent entry.
TEST(PreviewFixtures, FewColoursGetTheSmallestTable)
{
    std::mt19937 random(5);
    const std::vector<uint8_t> frame = makeFrame(TS_Content::fewColours, 40, 20, random);
    CodedClip clip;
    codeAndDecode({frame}, 40, 20, previewOptions(100, false), "few.gif", clip);
    EXPECT_EQ(clip.file.frames[0].localPalette.size(), 8u * 3);
    EXPECT_EQ(firstScreenDifference(clip.file, 0, frame), -1);
}

// With diffusion, a background that stands still is refined in the first
// frames and then never sent again, however the diffused pattern around
// the moving part would come out.
TEST(PreviewFixtures, DiffusionLeavesStillPixelsAlone)
{
    const int32_t width = 96;
    const int32_t height = 54;
    std::mt19937 random(9);
    const std::vector<uint8_t> background = makeFrame(TS_Content::gradient, width, height, random);
    Frames frames;
    for (int32_t f = 0; f < GIF_PreviewCoder::refiningFrames + 4; ++f) {
        frames.push_back(background);
        paintMovingSquare(frames.back(), width, height, f);
    }
    CodedClip clip;
    codeAndDecode(frames, width, height, previewOptions(GIF_CodingOptions::defaultQuality, true),
                  "still.gif", clip);
    for (size_t f = GIF_PreviewCoder::refiningFrames; f < frames.size(); ++f) {
        const TS_GifFrame &coded = clip.file.frames[f];
        for (int32_t y = 0; y < coded.height; ++y)
            for (int32_t x = 0; x < coded.width; ++x) {
                const size_t p = size_t(coded.top + y) * width + size_t(coded.left + x);
                const bool still =
                    std::equal(&frames[f][p * 4], &frames[f][p * 4] + 3, &frames[f - 1][p * 4]) &&
                    std::equal(&frames[f][p * 4], &frames[f][p * 4] + 3, &background[p * 4]);
                if (still) {
                    ASSERT_EQ(coded.indices[size_t(y) * coded.width + x], coded.transparentIndex)
                        << "frame " << f << " at " << coded.left + x << ", " << coded.top + y;
                }
            }
    }
}

}  // namespace

namespace {

// A writer takes the mapping mode frame by frame: diffusion that starts in
// the middle of a clip starts from what the screen shows.
TEST(PreviewFixtures, DiffusionFromTheMiddleOfAClip)
{
    const int32_t width = 70;
    const int32_t height = 40;
    const Frames frames = movingClip(TS_Content::rendered, width, height, 6);
    GIF_PreviewCoder coder;
    ASSERT_TRUE(
        coder.start(width, height, previewOptions(GIF_CodingOptions::defaultQuality, false)));
    CodedClip clip;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    for (size_t f = 0; f < frames.size(); ++f) {
        ASSERT_TRUE(coder.code(frames[f].data(), 4, 8, f >= 3));
        clip.blocks.emplace_back(coder.block(), coder.block() + coder.blockSize());
        clip.screens.emplace_back(coder.screenShown(), coder.screenShown() + bytes);
    }
    const std::string path = temporaryPath("switch.gif");
    ASSERT_TRUE(writeClipFile(path, width, height, clip.blocks));
    std::string why;
    ASSERT_TRUE(decodeGifFile(path, clip.file, why)) << why;
    std::remove(path.c_str());
    ASSERT_EQ(clip.file.frames.size(), frames.size());
    for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_EQ(firstScreenDifference(clip.file, f, clip.screens[f]), -1) << "frame " << f;
}

}  // namespace

namespace {

size_t clipBytes(const Frames &frames, int32_t width, int32_t height, int32_t quality)
{
    GIF_PreviewCoder coder;
    if (!coder.start(width, height, previewOptions(quality, false)))
        return 0;
    size_t bytes = 0;
    for (const std::vector<uint8_t> &frame : frames) {
        if (!coder.code(frame.data(), 4, 8, false))
            return 0;
        bytes += coder.blockSize();
    }
    return bytes;
}

// A lower quality never gives a larger file: what a size limit's search
// relies on. Pixels that lossy strings leave off their sources once came
// back to be sent again, and kept pixels scattered among sent ones broke
// the strings, so that middle qualities made the largest files of drifting
// ramps.
TEST(PreviewFixtures, LowerQualitiesGiveSmallerFiles)
{
    const int32_t width = 96;
    const int32_t height = 64;
    for (const TS_Content content : {TS_Content::ramps, TS_Content::rendered, TS_Content::photo}) {
        const Frames frames = movingClip(content, width, height, 8);
        size_t larger = SIZE_MAX;
        for (const int32_t quality : {100, 90, 70, 50, 30, 10, 1}) {
            const size_t bytes = clipBytes(frames, width, height, quality);
            ASSERT_GT(bytes, 0u);
            EXPECT_LE(bytes, larger) << "quality " << quality << ", content " << int(content);
            larger = bytes;
        }
    }
}

}  // namespace
