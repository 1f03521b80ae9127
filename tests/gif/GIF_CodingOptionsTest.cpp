/*
 * Builds short synthetic clips, writes them to temporary files under different options and
 * compares what comes back with the source frames or with a second file. makeClip supplies the
 * RGBA frames, encode takes them through setting options, open, addFrame and close, and decode
 * reads the result twice with separate checks. Index 0 is the transparent entry, so the tests
 * count or inspect it to learn which pixels a frame left as they were. The delay tests also send
 * the same frames through addFrames and through a frame encoder, and expect identical bytes.
 */
#include "GIF_FrameEncoder.h"
#include "GIF_Limits.h"
#include "GIF_StreamWriter.h"

#include "GIF_TestFrames.h"
#include "TS_GifDecoder.h"
#include "TS_StrictGifCheck.h"
#include "TS_TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Cropped frames, the unchanged-pixel tolerance, colour counts and delays per
// frame, each checked by decoding the file with giflib.

namespace {

using Bytes = std::vector<uint8_t>;

// Says how makeClip derives each frame after the first. Only corners starts from the frame before,
// so its changes pile up; movingSquare and jitter start from the first frame each time.
enum class Motion {
    movingSquare,  // one picture with a small square moving over it
    unchanged,     // the first frame again and again
    corners,       // one pixel changed, at each corner in turn
    independent,   // a new picture every frame
    jitter,        // the first picture with every channel moved by up to 3
};

struct Clip {
    const char *name;
    int32_t width;
    int32_t height;
    TS_Content content;
    Motion motion;
    int frames;
    // The palette holds every colour of the clip, so that in nearest colour
    // exactly the pixels whose colour changed are coded.
    bool exact;
};

void PrintTo(const Clip &c, std::ostream *os) { *os << c.name; }

// Tests pick clips[0] and clips[6] by position, so new entries belong at the end. The one-row and
// one-column photos can be exact because 70 pixels and 4 changed ones make at most 74 colours,
// which fit a table of 256 with its transparent entry.
const Clip clips[] = {
    {"PhotoMovingSquare", 96, 64, TS_Content::photo, Motion::movingSquare, 6, false},
    {"NoChange", 40, 30, TS_Content::fewColours, Motion::unchanged, 4, true},
    {"NoChangeOnPhoto", 40, 30, TS_Content::photo, Motion::unchanged, 4, false},
    {"CornerPixels", 33, 21, TS_Content::fewColours, Motion::corners, 9, true},
    {"CornerPixelsOnPhoto", 48, 40, TS_Content::photo, Motion::corners, 9, false},
    {"NoiseIndependent", 37, 23, TS_Content::noise, Motion::independent, 4, false},
    {"Jitter", 64, 48, TS_Content::photo, Motion::jitter, 5, false},
    {"OnePixel", 1, 1, TS_Content::noise, Motion::independent, 4, false},
    {"OneRow", 70, 1, TS_Content::photo, Motion::corners, 5, true},
    {"OneColumn", 1, 70, TS_Content::photo, Motion::corners, 5, true},
};

// The corner that frame f (from 1) of a corners clip changes: top left, top
// right, bottom left, bottom right, in turn.
void cornerOf(const Clip &c, int f, int32_t &x, int32_t &y)
{
    // In a 33 by 21 clip frame 1 gives (0, 0), frame 2 (32, 0), frame 3 (0, 20), frame 4 (32, 20),
    // and frame 5 starts again at (0, 0). With a height of 1 the top and bottom corners are the
    // same pixel.
    const int corner = (f - 1) % 4;
    x = corner % 2 == 0 ? 0 : c.width - 1;
    y = corner < 2 ? 0 : c.height - 1;
}

std::vector<Bytes> makeClip(const Clip &c)
{
    // The fixed seed gives the same clip in every run, so a failure can be repeated.
    std::mt19937 random(77);
    std::vector<Bytes> frames;
    frames.push_back(makeFrame(c.content, c.width, c.height, random));
    for (int f = 1; f < c.frames; ++f) {
        // A corners frame must differ from its predecessor in one pixel only. Starting from the
        // first frame would also undo the previous corner and so change two.
        Bytes frame = c.motion == Motion::corners ? frames.back() : frames[0];
        switch (c.motion) {
        case Motion::movingSquare:
            paintMovingSquare(frame, c.width, c.height, f);
            break;
        case Motion::unchanged:
            break;
        case Motion::corners: {
            int32_t x = 0, y = 0;
            cornerOf(c, f, x, y);
            // Rows follow each other without padding, 4 bytes a pixel: (32, 20) at width 33 is
            // pixel 692, byte 2768.
            uint8_t *pixel = &frame[(size_t(y) * size_t(c.width) + size_t(x)) * 4];
            // The sum wraps at 256, so 200 becomes 41. Adding 97 modulo 256 can never give the old
            // value back, which guarantees a changed pixel where a clamped sum might not.
            pixel[0] = uint8_t(pixel[0] + 97);
            pixel[1] = uint8_t(pixel[1] + 31);
            break;
        }
        case Motion::independent:
            frame = makeFrame(c.content, c.width, c.height, random);
            break;
        case Motion::jitter:
            // Each colour byte moves by -3 to 3 and is clamped, so 254 + 3 stays at 255; every
            // fourth byte, the alpha, is left alone. Two jittered frames can therefore differ by
            // up to 6 on a channel.
            for (size_t i = 0; i < frame.size(); ++i)
                if (i % 4 != 3)
                    frame[i] =
                        uint8_t(std::min(255, std::max(0, int(frame[i]) + int(random() % 7) - 3)));
            break;
        }
        frames.push_back(frame);
    }
    return frames;
}

struct Coding {
    int32_t tolerance = 0;
    bool crop = false;
    int32_t depth = 8;
    bool diffusion = false;
};

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failure it
// carries on and returns what it could read. An empty delays list means 0 for each frame,
// otherwise it must hold one entry per frame. An openDelay other than 0 makes the file loop.
Bytes encode(const std::string &path, const std::vector<Bytes> &frames, int32_t width,
             int32_t height, const Coding &coding, const std::vector<int32_t> &delays = {},
             int32_t openDelay = 0)
{
    GIF_StreamWriter writer;
    EXPECT_TRUE(writer.setTolerance(coding.tolerance));
    writer.setCrop(coding.crop);
    EXPECT_TRUE(writer.open(path.c_str(), width, height, openDelay));
    for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_TRUE(writer.addFrame(frames[f].data(), width, height, delays.empty() ? 0 : delays[f],
                                    coding.depth, coding.diffusion))
            << "frame " << f;
    EXPECT_TRUE(writer.close());
    Bytes bytes;
    EXPECT_TRUE(readFileBytes(path, bytes));
    return bytes;
}

// Both readers must accept the file, but only the first one's result is returned; the second one's
// images are dropped. A failure does not stop the caller, so callers assert the frame count before
// indexing the frames.
TS_GifFile decode(const std::string &path)
{
    TS_GifFile file;
    std::string error;
    EXPECT_TRUE(decodeGifFile(path, file, error)) << error;
    std::vector<TS_ImageData> images;
    EXPECT_TRUE(checkGifFile(path, images, error)) << error;
    return file;
}

class CroppedClip : public testing::TestWithParam<std::tuple<Clip, bool>> {};

// Every decoder composites a cropped file into the screens of the whole
// frames: the same tables, the same indices inside the rectangle, and the
// screen left as it was outside it.
TEST_P(CroppedClip, ShowsTheScreensOfTheUncroppedFile)
{
    const Clip &c = std::get<0>(GetParam());
    Coding coding;
    coding.diffusion = std::get<1>(GetParam());
    const std::vector<Bytes> frames = makeClip(c);
    const std::string whole = temporaryPath(std::string(c.name) + "_whole.gif");
    const std::string cropped = temporaryPath(std::string(c.name) + "_cropped.gif");
    // The two files differ in the crop setting alone, so a difference between their screens comes
    // from cropping.
    encode(whole, frames, c.width, c.height, coding);
    coding.crop = true;
    encode(cropped, frames, c.width, c.height, coding);

    const TS_GifFile want = decode(whole);
    const TS_GifFile have = decode(cropped);
    ASSERT_EQ(have.frames.size(), frames.size());
    ASSERT_EQ(want.frames.size(), frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        const TS_GifFrame &frame = have.frames[f];
        // Disposal 1 leaves the picture in place, and the next cropped frame relies on that for
        // everything outside its rectangle.
        EXPECT_EQ(frame.disposal, 1) << "frame " << f;
        EXPECT_EQ(frame.transparentIndex, 0) << "frame " << f;
        EXPECT_EQ(frame.localPalette, want.frames[f].localPalette) << "frame " << f;
        ASSERT_TRUE(frame.screen == want.frames[f].screen) << "frame " << f;
        // The first frame has no screen beneath it to keep, so it is written at full size even
        // when cropping is on.
        if (f == 0) {
            EXPECT_EQ(frame.width, c.width);
            EXPECT_EQ(frame.height, c.height);
        }
        // Only here can the rectangle be foretold from the source. Diffusion, or a palette short
        // of colours, can change the coded colour of a pixel whose source did not change, and so
        // widen the rectangle.
        if (f == 0 || coding.diffusion || !c.exact)
            continue;
        int32_t x = 0, y = 0;
        if (c.motion == Motion::unchanged) {
            // A frame with nothing to code still has to exist to carry its delay. It becomes one
            // transparent pixel at the top left.
            EXPECT_EQ(frame.width, 1) << "frame " << f;
            EXPECT_EQ(frame.height, 1) << "frame " << f;
            EXPECT_EQ(frame.left, 0) << "frame " << f;
            EXPECT_EQ(frame.top, 0) << "frame " << f;
            EXPECT_EQ(frame.indices, Bytes(1, 0)) << "frame " << f;
        } else if (c.motion == Motion::corners) {
            // The rectangle shrinks to the one changed pixel: frame 4 of the 33 by 21 clip must be
            // 1 by 1 at left 32, top 20. The frame number is the one makeClip passed to cornerOf.
            cornerOf(c, int(f), x, y);
            EXPECT_EQ(frame.left, x) << "frame " << f;
            EXPECT_EQ(frame.top, y) << "frame " << f;
            EXPECT_EQ(frame.width, 1) << "frame " << f;
            EXPECT_EQ(frame.height, 1) << "frame " << f;
        }
    }
    std::remove(whole.c_str());
    std::remove(cropped.c_str());
}

// Ten clips, each with and without diffusion, make 20 tests. gtest needs unique names of letters,
// digits and underscores, hence the joined form such as NoChangeDiffusion.
INSTANTIATE_TEST_SUITE_P(Clips, CroppedClip,
                         testing::Combine(testing::ValuesIn(clips), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Clip, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Diffusion" : "Nearest");
                         });

class ToleranceClip : public testing::TestWithParam<std::tuple<Clip, int32_t>> {};

// In nearest colour a pixel left transparent shows a colour within the
// tolerance of the frame's own on each channel.
TEST_P(ToleranceClip, TransparentPixelsStayWithinItOfTheirSource)
{
    const Clip &c = std::get<0>(GetParam());
    Coding coding;
    coding.tolerance = std::get<1>(GetParam());
    const std::vector<Bytes> frames = makeClip(c);
    const std::string path = temporaryPath(std::string(c.name) + "_tolerance.gif");
    encode(path, frames, c.width, c.height, coding);
    const TS_GifFile file = decode(path);
    ASSERT_EQ(file.frames.size(), frames.size());
    // The first frame is left out because no earlier screen can show through it.
    for (size_t f = 1; f < frames.size(); ++f) {
        const TS_GifFrame &frame = file.frames[f];
        // The files are written without cropping, so position p in the indices is also pixel p of
        // the screen and of the source. A cropped frame would need its left and top added.
        for (size_t p = 0; p < frame.indices.size(); ++p) {
            if (frame.indices[p] != 0)
                continue;
            for (int ch = 0; ch < 3; ++ch) {
                // The screen has 3 bytes a pixel and the source 4, so channel 2 of pixel 10 is
                // byte 32 in one and byte 42 in the other.
                const int shown = frame.screen[p * 3 + size_t(ch)];
                const int source = frames[f][p * 4 + size_t(ch)];
                // With tolerance 8 a source value of 100 may show as 92 to 108, and with 0 only as
                // 100. At 255 the bound always holds, and what remains tested is that the file
                // decodes.
                ASSERT_LE(std::abs(shown - source), coding.tolerance)
                    << "frame " << f << ", pixel " << p << ", channel " << ch;
            }
        }
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Clips, ToleranceClip,
                         testing::Combine(testing::ValuesIn(clips), testing::Values(0, 2, 8, 255)),
                         [](const testing::TestParamInfo<std::tuple<Clip, int32_t>> &info) {
                             return std::string(std::get<0>(info.param).name) + "Tolerance" +
                                    std::to_string(std::get<1>(info.param));
                         });

class ToleranceMode : public testing::TestWithParam<bool> {};

// Tolerance 0 is the exact test; a larger one keeps more pixels on a
// background that moves by a little every frame, and still decodes.
TEST_P(ToleranceMode, ZeroIsExactAndMoreKeepsMore)
{
    const Clip &c = clips[6];
    // Stops the test if the table's order changes and position 6 no longer holds the jittered
    // clip.
    ASSERT_EQ(c.motion, Motion::jitter);
    const std::vector<Bytes> frames = makeClip(c);
    const std::string path = temporaryPath("tolerance_mode.gif");
    Coding coding;
    coding.diffusion = GetParam();
    const Bytes exact = encode(path, frames, c.width, c.height, coding);
    // This writer never has its tolerance set, so equal bytes show that the default is 0. It
    // writes over the same path, which is fine because the first file's bytes are already in
    // memory.
    GIF_StreamWriter plain;
    ASSERT_TRUE(plain.open(path.c_str(), c.width, c.height, 0));
    for (const Bytes &frame : frames)
        ASSERT_TRUE(plain.addFrame(frame.data(), c.width, c.height, 0, 8, coding.diffusion));
    ASSERT_TRUE(plain.close());
    Bytes today;
    ASSERT_TRUE(readFileBytes(path, today));
    EXPECT_TRUE(exact == today) << "tolerance 0 writes the file of a writer never given one";

    size_t keptBefore = 0;
    // The order must be rising, since each count is compared with the one before. The jitter
    // reaches 6 between two frames, so 4 covers part of it and 16 all of it, leaving the rest to
    // palette error.
    for (int32_t tolerance : {0, 4, 16}) {
        coding.tolerance = tolerance;
        encode(path, frames, c.width, c.height, coding);
        const TS_GifFile file = decode(path);
        size_t kept = 0;
        for (size_t f = 1; f < file.frames.size(); ++f)
            for (uint8_t index : file.frames[f].indices)
                kept += index == 0;
        // Tolerance 0 has nothing to be compared with and only sets the starting count.
        if (tolerance > 0) {
            EXPECT_GT(kept, keptBefore) << "tolerance " << tolerance;
        }
        keptBefore = kept;
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Modes, ToleranceMode, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Diffusion" : "Nearest");
                         });

// The writer and the frame encoder each have a setter of their own, so the limits are tried on
// both.
TEST(ToleranceLimits, ZeroTo255AreTakenOthersRefused)
{
    GIF_StreamWriter writer;
    EXPECT_TRUE(writer.setTolerance(0));
    EXPECT_TRUE(writer.setTolerance(255));
    EXPECT_FALSE(writer.setTolerance(256));
    EXPECT_FALSE(writer.setTolerance(-1));
    GIF_FrameEncoder encoder;
    EXPECT_TRUE(encoder.setTolerance(255));
    EXPECT_FALSE(encoder.setTolerance(256));
    EXPECT_FALSE(encoder.setTolerance(-1));
}

class ColourCount : public testing::TestWithParam<std::tuple<int32_t, bool>> {};

TEST_P(ColourCount, TablesHaveThatManyEntriesAndTheFileDecodes)
{
    const int32_t depth = std::get<0>(GetParam());
    Coding coding;
    coding.depth = depth;
    coding.diffusion = std::get<1>(GetParam());
    // Cropping and a small tolerance are on as well, so the small tables are tried together with
    // transparent pixels and partial frames.
    coding.crop = true;
    coding.tolerance = 3;
    const Clip &c = clips[0];
    const std::vector<Bytes> frames = makeClip(c);
    const std::string path = temporaryPath("colour_count.gif");
    encode(path, frames, c.width, c.height, coding);
    const TS_GifFile file = decode(path);
    ASSERT_EQ(file.frames.size(), frames.size());
    // Depth 3 gives 8 entries and a palette of 24 bytes, and the largest index allowed is then 7.
    // The transparent entry counts as one of the 8.
    const size_t entries = size_t(1) << depth;
    for (size_t f = 0; f < file.frames.size(); ++f) {
        EXPECT_EQ(file.frames[f].localPalette.size(), entries * 3) << "frame " << f;
        for (uint8_t index : file.frames[f].indices)
            ASSERT_LT(index, entries) << "frame " << f;
    }
    std::remove(path.c_str());
}

// The end of Range is excluded, so the depths are 2 to 8, which is 4 to 256 colours.
INSTANTIATE_TEST_SUITE_P(Depths, ColourCount,
                         testing::Combine(testing::Range(2, 9), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int32_t, bool>> &info) {
                             return std::to_string(1 << std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "ColoursDiffusion"
                                                             : "ColoursNearest");
                         });

// Frames of their own delays, in a file with or without the looping block,
// by addFrame, by addFrames, and by a frame encoder's blocks given their
// delays only when written.
TEST(FrameDelays, EachFrameCarriesItsOwnWithOrWithoutLooping)
{
    const Clip &c = clips[0];
    const std::vector<Bytes> frames = makeClip(c);
    // One delay for each of the clip's six frames. They differ so that a shifted or shared delay
    // shows, and the last is the largest allowed.
    const std::vector<int32_t> delays = {4, 4, 5, 4, 2, GIF_maxDelay};
    const std::string path = temporaryPath("frame_delays.gif");
    for (int32_t openDelay : {0, 1}) {
        SCOPED_TRACE(openDelay ? "looping" : "once");
        const Bytes oneByOne = encode(path, frames, c.width, c.height, Coding(), delays, openDelay);
        const TS_GifFile file = decode(path);
        EXPECT_EQ(file.loops, openDelay != 0);
        ASSERT_EQ(file.frames.size(), delays.size());
        for (size_t f = 0; f < delays.size(); ++f)
            EXPECT_EQ(file.frames[f].delay, delays[f]) << "frame " << f;

        // These pointers borrow the frames' storage, so the frames must stay alive and unchanged
        // until addFrames returns.
        std::vector<const uint8_t *> pointers;
        for (const Bytes &frame : frames)
            pointers.push_back(frame.data());
        GIF_StreamWriter writer;
        ASSERT_TRUE(writer.open(path.c_str(), c.width, c.height, openDelay));
        size_t failed = 0;
        ASSERT_TRUE(writer.addFrames(pointers.data(), delays.data(), pointers.size(), c.width,
                                     c.height, 8, false, failed));
        ASSERT_TRUE(writer.close());
        Bytes bytes;
        ASSERT_TRUE(readFileBytes(path, bytes));
        EXPECT_TRUE(bytes == oneByOne) << "addFrames with delays";

        GIF_FrameEncoder encoder;
        ASSERT_TRUE(encoder.open(c.width, c.height, 0, 8, false));
        // The encoder is not told the delays. They enter only through addFrameBlock below, yet the
        // file must equal the one written frame by frame.
        for (const Bytes &frame : frames)
            ASSERT_TRUE(encoder.add(frame.data()));
        // The blocks are taken after finish, one for each added frame in the order added, which
        // lets block f be paired with delay f.
        ASSERT_TRUE(encoder.finish());
        const std::vector<Bytes> blocks = encoder.takeBlocks();
        GIF_StreamWriter prepared;
        ASSERT_TRUE(prepared.open(path.c_str(), c.width, c.height, openDelay));
        for (size_t f = 0; f < blocks.size(); ++f)
            ASSERT_TRUE(prepared.addFrameBlock(blocks[f].data(), blocks[f].size(), delays[f]));
        ASSERT_TRUE(prepared.close());
        ASSERT_TRUE(readFileBytes(path, bytes));
        EXPECT_TRUE(bytes == oneByOne) << "blocks given their delays";
    }
    std::remove(path.c_str());
}

TEST(FrameDelays, OutOfRangeDelaysAreRefusedWhereAddFrameRefusesThem)
{
    const Clip &c = clips[0];
    const std::vector<Bytes> frames = makeClip(c);
    const std::string path = temporaryPath("bad_delays.gif");
    std::vector<const uint8_t *> pointers;
    for (const Bytes &frame : frames)
        pointers.push_back(frame.data());
    const std::vector<int32_t> delays = {4, 4, GIF_maxDelay + 1, 4, 4, 4};
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), c.width, c.height, 0));
    // Starts at a value that is no frame's index, so the check for 2 proves that addFrames set it.
    size_t failed = 99;
    EXPECT_FALSE(writer.addFrames(pointers.data(), delays.data(), pointers.size(), c.width,
                                  c.height, 8, false, failed));
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::refusedArgument);

    const uint8_t block[8] = {0x21, 0xF9, 0x04, 0x05, 0, 0, 0, 0};
    GIF_StreamWriter blocks;
    ASSERT_TRUE(blocks.open(path.c_str(), c.width, c.height, 0));
    // Each of the four calls spoils one thing: a delay below 0, a delay one above the largest, a
    // length of 7 and a null pointer.
    EXPECT_FALSE(blocks.addFrameBlock(block, sizeof block, -1));
    EXPECT_FALSE(blocks.addFrameBlock(block, sizeof block, GIF_maxDelay + 1));
    EXPECT_FALSE(blocks.addFrameBlock(block, 7, 4)) << "too short to hold a delay";
    EXPECT_FALSE(blocks.addFrameBlock(nullptr, 8, 4));
    EXPECT_EQ(blocks.lastFailure(), GIF_Failure::refusedArgument);
    std::remove(path.c_str());
}

}  // namespace
