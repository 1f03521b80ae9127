// Sequences read ahead on threads of their own, as a user runs
// zembra-render at several --threads: the file, and the failure of a broken
// sequence, are those of frames read in turn.

#include "ZR_ExrTestFile.h"
#include "ZR_ImageTestFile.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A sequence of scene-linear half RGBA frames, or of 8-bit RGB PNG frames,
// 40 x 24 pixels, each frame's colours its own.
enum class SequenceKind { Exr, Png };

// Zero-pads the frame number to four digits, so frame 3 of an EXR sequence is seq.0003.exr. The
// numbering must agree with the $F4 in sequencePattern, and the broken cases look for these very
// names in the program's message.
std::string sequenceFrame(const ZR_TestFolder &folder, SequenceKind kind, int frame)
{
    // The longest int takes 11 characters, which with "seq.", the extension and the terminator
    // makes 20 bytes, so no name is cut short.
    char name[32];
    std::snprintf(name, sizeof name, "seq.%04d.%s", frame,
                  kind == SequenceKind::Exr ? "exr" : "png");
    return folder.file(name);
}

// Writing a frame again replaces it, which is how a case puts a picture of another size into a
// finished sequence.
void writeSequenceFrame(const ZR_TestFolder &folder, SequenceKind kind, int frame, int width = 40,
                        int height = 24)
{
    // Levels are multiples of 1/32 from 0 to 31/32, exact in half. A frame shifts them by 13 steps
    // modulo 32: pixel (0, 0) of channel 0 is 13/32 in frame 1, 26/32 in frame 2 and 7/32 in frame
    // 3. As 13 and 32 share no factor, frames 1 to 9 differ at every pixel, so a frame put in
    // another's place changes the colours.
    const auto level = [frame](int x, int y, int c) {
        return float((x * 5 + y * 9 + frame * 13 + c * 7) % 32) / 32.0f;
    };
    const std::string path = sequenceFrame(folder, kind, frame);
    if (kind == SequenceKind::Exr) {
        std::vector<ZR_TestChannel> channels;
        // Alpha follows the same formula as the colours, so it varies over the picture too. The
        // callback holds its own copies of c and level, since it outlives the loop turn that makes
        // it.
        for (int c = 0; c < 4; ++c)
            channels.push_back({std::string(1, "RGBA"[c]), Imf::HALF,
                                [level, c](int x, int y) { return level(x, y, c); }});
        ZR_writeTestExr(path, box(0, 0, width - 1, height - 1), channels);
        return;
    }
    // Components lie pixel by pixel, row by row, as whole 8-bit codes: 13/32 gives 103.59, stored
    // as 103, and the highest level, 31/32, gives 247.
    std::vector<float> stored;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                stored.push_back(std::floor(level(x, y, c) * 255.0f));
    const ZR_TestImageKind rgb{"", ZR_TestImageKind::Png, 3, 8};
    ZR_writeTestImage(path, rgb, uint32_t(width), uint32_t(height), stored);
}

std::string sequencePattern(const ZR_TestFolder &folder, SequenceKind kind)
{
    return folder.file(kind == SequenceKind::Exr ? "seq.$F4.exr" : "seq.$F4.png");
}

// The thread counts a render is compared at: every frame encoded at render
// end, encoded during the render, one frame read ahead, several read ahead
// with the encoder on a pool, and the default.
const std::vector<std::vector<std::string>> threadChoices = {
    {"--threads", "1"}, {"--threads", "2"}, {"--threads", "3"}, {"--threads", "9"}, {}};

// The options go into every run of a case, so the runs compared differ in their thread count
// alone.
struct ThreadedSequence {
    const char *caseName;
    SequenceKind kind;
    std::vector<std::string> options;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct's raw bytes.
void PrintTo(const ThreadedSequence &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramThreads : public RenderProgram,
                             public testing::WithParamInterface<ThreadedSequence> {};

// Frames read ahead on other threads make the very file that frames read
// in turn make.
TEST_P(RenderProgramThreads, GiveTheFileOfFramesReadInTurn)
{
    const ThreadedSequence &c = GetParam();
    const int frames = 9;
    for (int frame = 1; frame <= frames; ++frame)
        writeSequenceFrame(folder, c.kind, frame);
    // Empty until the first run, with one thread, fills it; that file is what all later runs are
    // held to.
    std::string want;
    for (const std::vector<std::string> &threads : threadChoices) {
        std::vector<std::string> arguments = {
            "--source", sequencePattern(folder, c.kind), "--frames", "1", std::to_string(frames),
            "-o",       folder.file("out.gif")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), threads.begin(), threads.end());
        const ProgramRun r = run(arguments);
        // Ends the test on a failed run, as the comparison below needs a file that this run wrote.
        // Each run writes the same path, so the bytes are taken before the next one starts.
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_TRUE(noSanitizerReport(r)) << r.err;
        const std::string have = contents(folder.file("out.gif"));
        // Only the first file is decoded, to show that it holds all nine frames; the others need
        // no decoding, as they must equal it byte for byte.
        if (want.empty()) {
            want = have;
            TS_GifFile file;
            std::string why;
            ASSERT_TRUE(decodeGifFile(folder.file("out.gif"), file, why)) << why;
            EXPECT_EQ(file.frames.size(), size_t(frames));
        } else
            EXPECT_TRUE(have == want)
                << (threads.empty() ? "default" : threads[1]) << " threads: have " << have.size()
                << " bytes, want " << want.size();
    }
}

// The case names become part of the test names, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RenderProgramThreads,
    testing::Values(ThreadedSequence{"Exr", SequenceKind::Exr, {}},
                    ThreadedSequence{"ExrDithered", SequenceKind::Exr, {"--dither"}},
                    ThreadedSequence{"Png", SequenceKind::Png, {}},
                    ThreadedSequence{"PngDithered", SequenceKind::Png, {"--dither"}}),
    [](const testing::TestParamInfo<ThreadedSequence> &info) { return info.param.caseName; });

// A sequence that cannot be rendered whole, and the frames it renders.
struct BrokenSequence {
    const char *caseName;
    SequenceKind kind;
    // Spoils the sequence's frames 1 to 6.
    std::function<void(const ZR_TestFolder &, SequenceKind)> spoil;
    // Only frames 1 to 6 are written, so 7 here asks for a frame that has no file, with nothing to
    // spoil.
    int lastFrame;
    // Found in the message.
    std::string mentions;
};

void PrintTo(const BrokenSequence &c, std::ostream *os) { *os << c.caseName; }

// A fixture of its own, because a parameterized suite takes one parameter type.
class RenderProgramThreadsBroken : public RenderProgram,
                                   public testing::WithParamInterface<BrokenSequence> {};

// The frame that stops a render read in turn stops it, with the same words
// and exit, however many threads read ahead; no file is left.
TEST_P(RenderProgramThreadsBroken, StopsAsFramesReadInTurn)
{
    const BrokenSequence &c = GetParam();
    for (int frame = 1; frame <= 6; ++frame)
        writeSequenceFrame(folder, c.kind, frame);
    // Comes after all six frames are written, since the cases truncate, replace or remove files
    // that must already exist.
    c.spoil(folder, c.kind);
    ProgramRun want;
    for (const std::vector<std::string> &threads : threadChoices) {
        std::vector<std::string> arguments = {"--source",
                                              sequencePattern(folder, c.kind),
                                              "--frames",
                                              "1",
                                              std::to_string(c.lastFrame),
                                              "-o",
                                              folder.file("out.gif")};
        arguments.insert(arguments.end(), threads.begin(), threads.end());
        const ProgramRun r = run(arguments);
        const std::string label = threads.empty() ? "default" : threads[1];
        // The one-thread run sets the standard and is the only one checked against the case's
        // expected words.
        if (threads == threadChoices.front()) {
            want = r;
            EXPECT_EQ(r.exitCode, 1) << describe(r);
            EXPECT_NE(r.err.find(c.mentions), std::string::npos) << describe(r);
        }
        EXPECT_EQ(r.exitCode, want.exitCode) << label << " threads: " << describe(r);
        // The whole error text is compared, so an extra complaint about a later frame, met while
        // reading ahead, would fail here.
        EXPECT_EQ(r.err, want.err) << label << " threads";
        EXPECT_EQ(r.out, "") << label << " threads";
        // Looks for any .gif in the folder, not just out.gif, and after each run, so that a
        // leftover is blamed on the right thread count.
        for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
            EXPECT_NE(entry.path().extension(), ".gif")
                << label << " threads left " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RenderProgramThreadsBroken,
    testing::Values(BrokenSequence{"UnreadableExrInTheMiddle", SequenceKind::Exr,
                                   [](const ZR_TestFolder &folder, SequenceKind kind) {
                                       // The temporary stream empties the existing frame and
                                       // closes at the end of the statement, so the text is on
                                       // disk before the program runs.
                                       std::ofstream(sequenceFrame(folder, kind, 3))
                                           << "not an image\n";
                                   },
                                   6, "seq.0003.exr"},
                    BrokenSequence{"TruncatedPngInTheMiddle", SequenceKind::Png,
                                   [](const ZR_TestFolder &folder, SequenceKind kind) {
                                       // A PNG ends in a 12-byte end chunk, so losing 20 bytes
                                       // takes that and the last 8 bytes of the chunk before it,
                                       // while the start of the file stays intact.
                                       const std::string path = sequenceFrame(folder, kind, 4);
                                       std::filesystem::resize_file(
                                           path, std::filesystem::file_size(path) - 20);
                                   },
                                   6, "seq.0004.png"},
                    BrokenSequence{"LargerExrInTheMiddle", SequenceKind::Exr,
                                   [](const ZR_TestFolder &folder, SequenceKind kind) {
                                       // This file is sound by itself; only its width, 41 against
                                       // the other frames' 40, stops the render.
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

}  // namespace
