/*
 * Checks the files the stream writer produces and the errors it reports. A writer goes through
 * open, addFrame for each frame and close, and the finished file is then read back from disk.
 * Small files are compared with expected bytes. Larger clips are decoded and compared with frames
 * mapped here by the same public steps, where the buffer of mapped pixels is carried from one
 * frame to the next. Last come refused arguments and a device that fails on writing, where the
 * writer has to report the failure in its return values.
 */
#include "GIF_StreamWriter.h"

#include "GIF_ColourTable.h"
#include "GIF_Limits.h"
#include "GIF_TestFrames.h"
#include "TS_GifDecoder.h"
#include "TS_StrictGifCheck.h"
#include "TS_TestFiles.h"
#include "mapping/GIF_ColourMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Leaves the file in place, so the caller can read or decode it again and has to remove it.
std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    return bytes;
}

// A range past the end gives an empty vector instead of reading outside. A file that is too short
// then shows up as a mismatch: 21 bytes from offset 19 of a 20-byte file need 40, so nothing is
// returned.
std::vector<uint8_t> slice(const std::vector<uint8_t> &bytes, size_t at, size_t count)
{
    if (at + count > bytes.size())
        return {};
    return std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + count));
}

// The 19 bytes before any block: the signature, then 320 = 0x0140 as 40 01 and 240 as F0 00, the
// flags, background and aspect bytes, and a global table of two black entries.
const std::vector<uint8_t> header320x240 = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x40,
                                            0x01, 0xF0, 0x00, 0xF0, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00};

TEST(StreamLayout, OpenThenCloseGivesTheTwentyByteFile)
{
    const std::string path = temporaryPath("empty.gif");
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 320, 240, 0));
    ASSERT_TRUE(writer.close());
    std::vector<uint8_t> want = header320x240;
    // The trailer byte that close adds brings the 19 bytes to 20.
    want.push_back(0x3B);
    EXPECT_EQ(hexOf(fileBytes(path)), hexOf(want));
    std::remove(path.c_str());
}

TEST(StreamLayout, NonZeroDelayAddsTheLoopingBlock)
{
    const std::string path = temporaryPath("looping.gif");
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 320, 240, 4));
    ASSERT_TRUE(writer.close());
    std::vector<uint8_t> want = header320x240;
    // The block takes 19 bytes: 3 of introducer, label and size, 11 of name, and 5 with the loop
    // count, where 0 means forever. With the trailer the file has 39 bytes. The delay of 4 is in
    // none of them: open only looks at whether it is zero.
    const std::vector<uint8_t> looping = {0x21, 0xFF, 0x0B, 'N',  'E',  'T', 'S',
                                          'C',  'A',  'P',  'E',  '2',  '.', '0',
                                          0x03, 0x01, 0x00, 0x00, 0x00, 0x3B};
    want.insert(want.end(), looping.begin(), looping.end());
    EXPECT_EQ(hexOf(fileBytes(path)), hexOf(want));
    std::remove(path.c_str());
}

TEST(StreamLayout, EmptyCanvasIsAccepted)
{
    const std::string path = temporaryPath("nothing.gif");
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 0, 0, 0));
    // A canvas without pixels can be opened but takes no frame. The refusal doesn't spoil the
    // file, which still closes to the 20 bytes of an empty one.
    EXPECT_FALSE(writer.addFrame(nullptr, 0, 0, 0, 8, false));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(fileBytes(path).size(), 20u);
    std::remove(path.c_str());
}

TEST(StreamLayout, FrameBlockPrefix)
{
    const std::string path = temporaryPath("prefix.gif");
    const std::vector<uint8_t> frame = photoFrame(320, 240, 9);
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 320, 240, 0));
    // The frame's delay is independent of the one given to open: 300 is written into the frame,
    // while the 0 above keeps the looping block out, so the frame starts at byte 19.
    ASSERT_TRUE(writer.addFrame(frame.data(), 320, 240, 300, 8, false));
    ASSERT_TRUE(writer.close());
    const std::vector<uint8_t> bytes = fileBytes(path);
    // GCE with delay 300, descriptor of the whole canvas, local table flag,
    // entry 0 black, and the minimum code size after the 768-byte table.
    const std::vector<uint8_t> prefix = {0x21, 0xF9, 0x04, 0x05, 0x2C, 0x01, 0x00,
                                         0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x40,
                                         0x01, 0xF0, 0x00, 0x87, 0x00, 0x00, 0x00};
    EXPECT_EQ(hexOf(slice(bytes, 19, prefix.size())), hexOf(prefix));
    // The extension has 8 bytes, the descriptor 10 and the table 256 x 3 = 768, so the code size
    // stands 786 bytes after the frame's start.
    EXPECT_EQ(hexOf(slice(bytes, 19 + 786, 1)), "08");
    EXPECT_EQ(bytes.back(), 0x3B);
    std::remove(path.c_str());
}

// Describes a generated clip. With mostlyStatic the frames share one background and differ only in
// a moving block; without it each frame gets a picture of its own.
struct SequenceCase {
    const char *name;
    bool diffusion;
    int32_t width;
    int32_t height;
    int frames;
    bool mostlyStatic;
};

void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.name; }

class WrittenFile : public testing::TestWithParam<SequenceCase> {};

// Builds the clip for a case. The block is a quarter of the canvas each way, so on a canvas
// narrower than 4 pixels no block is drawn and static frames are all equal.
std::vector<std::vector<uint8_t>> sequence(const SequenceCase &c)
{
    std::vector<std::vector<uint8_t>> frames;
    const std::vector<uint8_t> background = photoFrame(c.width, c.height, 1);
    for (int f = 0; f < c.frames; ++f) {
        std::vector<uint8_t> frame =
            c.mostlyStatic ? background : photoFrame(c.width, c.height, uint32_t(f + 10));
        // A block that moves: changed pixels in an otherwise repeated frame.
        for (int32_t y = 0; y < c.height / 4; ++y)
            for (int32_t x = 0; x < c.width / 4; ++x) {
                // The block moves 3 pixels to the right per frame and wraps at the edge. On a
                // 96-pixel canvas it is 24 wide and covers columns 6 to 29 in frame 2.
                const int32_t px = (x + f * 3) % c.width;
                // The rows start at a third of the height and span a quarter of it, so they end
                // before the bottom. The size_t cast makes the index arithmetic run in that type.
                uint8_t *pixel = &frame[(size_t(y + c.height / 3) * c.width + px) * 4];
                pixel[0] = uint8_t(40 * f);
                pixel[1] = uint8_t(255 - 30 * f);
                // The cast keeps the low 8 bits, so the ramp starts again after 64 columns on a
                // wide canvas.
                pixel[2] = uint8_t(x * 4);
            }
        frames.push_back(frame);
    }
    return frames;
}

// The file, decoded by giflib and composited as a viewer does, shows on every
// frame exactly the mapped frame that the public steps give.
TEST_P(WrittenFile, DecodedFramesMatchTheMappedFrames)
{
    const SequenceCase &c = GetParam();
    const std::string path = temporaryPath(std::string(c.name) + ".gif");
    const std::vector<std::vector<uint8_t>> frames = sequence(c);
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), c.width, c.height, 0));
    for (const std::vector<uint8_t> &frame : frames)
        ASSERT_TRUE(writer.addFrame(frame.data(), c.width, c.height, 7, 8, c.diffusion));
    ASSERT_TRUE(writer.close());

    TS_GifFile file;
    std::string error;
    ASSERT_TRUE(decodeGifFile(path, file, error)) << error;
    ASSERT_EQ(file.frames.size(), frames.size());
    EXPECT_EQ(file.width, c.width);
    EXPECT_EQ(file.height, c.height);
    // No looping block is expected, because open got delay 0, even though the frames have delay 7.
    EXPECT_FALSE(file.loops);

    // Holds the mapped frame now on the screen: red, green and blue, with the palette index in the
    // fourth byte. It must outlive the loop body, since the next frame is mapped against it.
    std::vector<uint8_t> shown(frames[0].size());
    size_t transparent = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        const TS_GifFrame &decoded = file.frames[f];
        // Null for the first frame, which has nothing before it. Later it points to the same
        // buffer the mapping writes to, so each old pixel is replaced in place by the new one.
        const uint8_t *previous = f == 0 ? nullptr : shown.data();
        GIF_ColourTable table;
        // With diffusion the table is built without the previous frame, yet the mapping below
        // still gets it. Both must follow the writer's own steps, or the palettes compared further
        // down would differ.
        ASSERT_TRUE(buildColourTable(c.diffusion ? nullptr : previous, frames[f].data(), c.width,
                                     c.height, 8, c.diffusion, table));
        if (c.diffusion)
            ASSERT_TRUE(mapWithDiffusion(previous, frames[f].data(), shown.data(), c.width,
                                         c.height, table));
        else
            ASSERT_TRUE(
                mapByNearest(previous, frames[f].data(), shown.data(), c.width, c.height, table));

        EXPECT_EQ(decoded.disposal, 1) << "frame " << f;
        EXPECT_EQ(decoded.transparentIndex, 0) << "frame " << f;
        EXPECT_EQ(decoded.delay, 7) << "frame " << f;
        ASSERT_EQ(decoded.localPalette.size(), 768u) << "frame " << f;
        EXPECT_EQ(slice(decoded.localPalette, 0, 3), std::vector<uint8_t>(3, 0));
        // Starts at 1 because entry 0 is kept for transparency and was checked as black above.
        for (int e = 1; e < 256; ++e)
            ASSERT_EQ(slice(decoded.localPalette, size_t(e) * 3, 3),
                      std::vector<uint8_t>({table.red[e], table.green[e], table.blue[e]}))
                << "frame " << f << ", entry " << e;
        for (size_t i = 0; i < decoded.indices.size(); ++i) {
            ASSERT_EQ(decoded.indices[i], shown[i * 4 + 3]) << "frame " << f << ", pixel " << i;
            // Adds 1 for each transparent pixel after the first frame.
            transparent += f > 0 && decoded.indices[i] == 0;
        }
        // Indices alone don't prove the picture, since a transparent pixel shows what earlier
        // frames left there. This compares the composited screen; -1 means no difference.
        const int64_t differs = firstScreenDifference(file, f, shown);
        ASSERT_EQ(differs, -1) << "frame " << f << ", pixel " << differs;
    }
    // Clips whose whole picture changes may have no unchanged pixel, so only the static ones must
    // show transparency.
    if (frames.size() > 1 && c.mostlyStatic) {
        EXPECT_GT(transparent, 0u);
    }

    std::vector<TS_ImageData> images;
    // Two further readers judge the same file, as a decoder may accept a stream that a stricter
    // one rejects.
    EXPECT_TRUE(checkGifFile(path, images, error)) << error;
    std::string output;
    EXPECT_EQ(runGifsicle(path, output), 0) << output;
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, WrittenFile,
    testing::Values(SequenceCase{"StaticNearest", false, 96, 64, 4, true},
                    SequenceCase{"StaticDiffusion", true, 96, 64, 4, true},
                    SequenceCase{"ChangingNearest", false, 80, 60, 3, false},
                    SequenceCase{"ChangingDiffusion", true, 80, 60, 3, false},
                    SequenceCase{"OnePixelWideDiffusion", true, 1, 50, 3, true},
                    SequenceCase{"OnePixelNearest", false, 1, 1, 2, true},
                    SequenceCase{"LargeNearest", false, 640, 360, 2, true}),
    [](const testing::TestParamInfo<SequenceCase> &info) { return info.param.name; });

// A flat frame of 180 x 180 ends with the table at 511 codes. Strict readers
// reject a closing clear code at 9 bits there.
TEST(StreamChecks, FlatFramePassesStrictReaders)
{
    const std::string path = temporaryPath("flat.gif");
    // The 32400 pixels are coded as runs of 1, 2, 3 and so on. Runs up to 254 cover 32385 and a
    // last one takes the other 15. These 255 codes assign 254 new ones, from 258 to 511, so
    // another size would miss the edge.
    std::vector<uint8_t> frame(180 * 180 * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 30;
        frame[i + 1] = 140;
        frame[i + 2] = 220;
    }
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 180, 180, 0));
    ASSERT_TRUE(writer.addFrame(frame.data(), 180, 180, 0, 8, false));
    ASSERT_TRUE(writer.close());
    std::vector<TS_ImageData> images;
    std::string error;
    EXPECT_TRUE(checkGifFile(path, images, error)) << error;
    std::string output;
    EXPECT_EQ(runGifsicle(path, output), 0) << output;
    std::remove(path.c_str());
}

TEST(StreamFailures, OpenRefusesWhatItCannotWrite)
{
    const std::string path = temporaryPath("refused.gif");
    GIF_StreamWriter writer;
    // The writer is reused for all the calls, so each failed open must leave it closed.
    EXPECT_FALSE(writer.open("/nonexistent-folder/out.gif", 4, 4, 0));
    EXPECT_FALSE(writer.open(path.c_str(), GIF_maxCanvasSide + 1, 1, 0));
    EXPECT_FALSE(writer.open(path.c_str(), 1, GIF_maxCanvasSide + 1, 0));
    EXPECT_FALSE(writer.open(path.c_str(), -1, 4, 0));
    EXPECT_FALSE(writer.open(nullptr, 4, 4, 0));
    std::FILE *probe = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(probe, nullptr) << "a refused canvas must not create the file";
    if (probe != nullptr)
        std::fclose(probe);
    // 64 bytes are a full 4 x 4 frame, so addFrame is refused for want of an open file and not for
    // its arguments.
    const std::vector<uint8_t> frame(64, 0);
    EXPECT_FALSE(writer.addFrame(frame.data(), 4, 4, 0, 8, false));
    EXPECT_FALSE(writer.close());
}

TEST(StreamFailures, FramesOutsideTheContractAreRefused)
{
    const std::string path = temporaryPath("contract.gif");
    const std::vector<uint8_t> frame(16 * 4, 100);
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 4, 4, 0));
    // A second open is refused while a file is open, and the first file stays in use.
    EXPECT_FALSE(writer.open(path.c_str(), 4, 4, 0));
    EXPECT_FALSE(writer.addFrame(frame.data(), 0, 4, 0, 8, false));
    // 2 x 8 has the same 16 pixels as the canvas, so comparing pixel counts would not be enough:
    // both sides must match.
    EXPECT_FALSE(writer.addFrame(frame.data(), 2, 8, 0, 8, false));
    EXPECT_FALSE(writer.addFrame(frame.data(), 4, 4, GIF_maxDelay + 1, 8, false));
    EXPECT_FALSE(writer.addFrame(frame.data(), 4, 4, 0, 1, false));
    EXPECT_FALSE(writer.addFrame(nullptr, 4, 4, 0, 8, false));
    ASSERT_TRUE(writer.close());
    // The size of an empty file shows that none of the refused frames left a byte behind.
    EXPECT_EQ(fileBytes(path).size(), 20u);
    EXPECT_FALSE(writer.close());
    EXPECT_FALSE(writer.addFrame(frame.data(), 4, 4, 0, 8, false));
    std::remove(path.c_str());
}

// The side of a square frame. 2 gives a frame small enough to wait in the buffer, 200 one whose
// codes need many sub-blocks of at most 255 bytes.
struct FullCase {
    const char *name;
    int32_t side;
};

void PrintTo(const FullCase &c, std::ostream *os) { *os << c.name; }

class WriteError : public testing::TestWithParam<FullCase> {};

// /dev/full accepts the open and every buffered byte, then fails each write
// to the device: the frame that could not be written and the close say so.
TEST_P(WriteError, ReportedByAddFrameAndClose)
{
    const FullCase &c = GetParam();
    const std::vector<uint8_t> frame = photoFrame(c.side, c.side, 2);
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open("/dev/full", c.side, c.side, 0));
    EXPECT_FALSE(writer.addFrame(frame.data(), c.side, c.side, 0, 8, false));
    // The error stays: a second frame fails too, and close then reports failure for the file as a
    // whole.
    EXPECT_FALSE(writer.addFrame(frame.data(), c.side, c.side, 0, 8, false));
    EXPECT_FALSE(writer.close());
    // Nothing is open any more, so closing again is refused as it is after a successful close.
    EXPECT_FALSE(writer.close());
}

INSTANTIATE_TEST_SUITE_P(Frames, WriteError,
                         testing::Values(FullCase{"SmallerThanTheBuffer", 2},
                                         FullCase{"ManySubBlocks", 200}),
                         [](const testing::TestParamInfo<FullCase> &info) {
                             return info.param.name;
                         });

TEST(WriteError, CloseReportsAFailedTrailer)
{
    GIF_StreamWriter writer;
    // Opening succeeds because the header is still only in the buffer. With no frame to flush it,
    // close is the first call that can notice the failed write.
    ASSERT_TRUE(writer.open("/dev/full", 4, 4, 0));
    EXPECT_FALSE(writer.close());
}

}  // namespace
