// zembra-render as a user runs it: a separate process, with the plug-in it
// loads at run time.

#include "GIF_Limits.h"
#include "ZR_DemoSource.h"
#include "ZR_ExrTestFile.h"
#include "ZR_ImageTestFile.h"
#include "ZR_OcioTestConfig.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Only the output is given, so the source, range, rate, method and quality in the expected summary
// are all defaults.
TEST_F(RenderProgram, DemoRendersByDefault)
{
    const std::string gif = folder.file("demo.gif");
    const ProgramRun r = run({"-o", gif});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.err, "") << "no progress when stderr is no terminal";

    std::smatch summary;
    // The path goes into the pattern as literal text: the inner replace puts a backslash before
    // each special character, so "demo.gif" becomes "demo\.gif". The three groups catch the byte
    // count, the total seconds and the wait after the last frame. The match keeps iterators into
    // r.out, so r must outlive summary.
    ASSERT_TRUE(std::regex_match(
        r.out, summary,
        std::regex(
            std::regex_replace(gif, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
            R"(: 48 frames \(1 to 48\), 480x270, 2\.00 s at 24 fps, looping, (\d+) bytes, preview, quality 90, (\d+\.\d\d) s, (\d+\.\d\d) s after the last frame\n)")))
        << "have \"" << r.out << "\"";
    EXPECT_EQ(std::stoull(summary[1].str()), std::filesystem::file_size(gif));
    EXPECT_LE(std::stod(summary[3].str()), std::stod(summary[2].str()))
        << "the wait at the end is part of the render";

    // Decoding the file shows that it holds the picture size and frame count the summary claimed,
    // not merely some bytes.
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
    for (const char *option : {"--frames", "--fps", "--source", "--plane", "--display", "--dither",
                               "--output", "--plugin", "--ocio", "--colorspace", "--view",
                               "--scale", "--max-size", "--method", "--quality", "--max-bytes"})
        EXPECT_NE(r.out.find(option), std::string::npos) << "no " << option << " in " << r.out;
}

// Without --frames, a sequence renders what is on disk, and the summary
// says which frames those were; a gap stops it before anything is written.
TEST_F(RenderProgram, SequenceWithoutFramesRendersWhatIsOnDisk)
{
    // The vector below holds 6 * 4 * 3 values, one for each channel of each pixel. frame % 7 * 30
    // gives 0, 30 and 60 for frames 1001 to 1003, so no two pictures are the same.
    const ZR_TestImageKind rgb{"", ZR_TestImageKind::Png, 3, 8};
    for (const int frame : {1001, 1002, 1003})
        ZR_writeTestImage(folder.file("plate." + std::to_string(frame) + ".png"), rgb, 6, 4,
                          std::vector<float>(6 * 4 * 3, float(frame % 7 * 30)));
    const std::string gif = folder.file("plate.gif");
    ProgramRun r = run({"--source", folder.file("plate.#.png"), "-o", gif});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // rfind with position 0 looks at the start alone, so this is a test for a prefix; the rest of
    // the line holds timings that vary.
    EXPECT_EQ(r.out.rfind(gif + ": 3 frames (1001 to 1003), 6x4, ", 0), 0u) << r.out;
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    EXPECT_EQ(file.frames.size(), 3u);

    // Taking out the middle frame leaves a gap between 1001 and 1003. The GIF of the first run
    // goes too, or the check below that none was written would find the old one.
    std::filesystem::remove(folder.file("plate.1002.png"));
    std::filesystem::remove(gif);
    r = run({"--source", folder.file("plate.%04d.png"), "-o", gif});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: frame 1002 is missing: no file \"" +
                         folder.file("plate.1002.png") +
                         "\" between frames 1001 and 1003 (give --frames to render part of "
                         "them)\n");
    EXPECT_FALSE(std::filesystem::exists(gif));

    // Exit code 2 tells a value that is wrong in itself from the missing frame above, which gives
    // 1.
    r = run({"--source", folder.file("plate.$G.png"), "-o", gif});
    EXPECT_EQ(r.exitCode, 2) << "a bad pattern is a bad value: " << describe(r);

    // An explicit range that stays clear of the gap renders, though frame 1002 is still missing.
    r = run({"--source", folder.file("plate.%04d.png"), "--frames", "1003", "1003", "-o", gif});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.out.rfind(gif + ": 1 frame (1003), 6x4, ", 0), 0u) << r.out;
}

// One row is one command line that must fail, with the exit code and a part of the message it must
// give.
struct BadInput {
    const char *caseName;
    // "FOLDER/" at the start of an argument is the test's folder.
    std::vector<std::string> arguments;
    // In the rows below, 2 goes with a bad option, pattern, colour configuration or output path,
    // and 1 with a plug-in, source or picture that fails the render.
    int exitCode;
    // Found in the message.
    std::string mentions;
};

void PrintTo(const BadInput &c, std::ostream *os) { *os << c.caseName; }

// RenderProgram is also used with TEST_F, so the parameter comes in through WithParamInterface
// instead of a second test base class.
class RenderProgramBadInput : public RenderProgram, public testing::WithParamInterface<BadInput> {};

// Each row gets the same set of input files, whether it names them or not, so a row needs nothing
// but its arguments.
TEST_P(RenderProgramBadInput, EndsWithOneLineAndNoFile)
{
    const BadInput &c = GetParam();
    // This file serves two rows: as frame 1 of an unreadable sequence and as an unreadable colour
    // configuration.
    std::ofstream(folder.file("junk.1.exr")) << "not an image\n";
    ZR_writeOcioTestConfig(folder.file("config.ocio"));
    const ZR_TestImageKind rgb{"", ZR_TestImageKind::Png, 3, 8};
    ZR_writeTestImage(folder.file("cut.1.png"), rgb, 32, 16, std::vector<float>(32 * 16 * 3, 9));
    ZR_writeTestImage(folder.file("cut.2.png"), rgb, 32, 16, std::vector<float>(32 * 16 * 3, 9));
    // Cutting 20 bytes off the end leaves the start of the PNG as it was, so the fault shows up in
    // the later data. cut.2.png stays whole.
    std::filesystem::resize_file(folder.file("cut.1.png"),
                                 std::filesystem::file_size(folder.file("cut.1.png")) - 20);
    ZR_writeOneBitTestTiff(folder.file("bits.1.tif"));
    // 5 x 3 is smaller than the 4 of --scale 4 in its height, which the row
    // ScaleLargerThanTheFrame relies on.
    ZR_writeTestImage(folder.file("small.1.png"), rgb, 5, 3, std::vector<float>(5 * 3 * 3, 9));
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
        // The loop variable is a copy, so the shared row stays unchanged. 7 is the length of
        // "FOLDER/".
        if (argument.rfind("FOLDER/", 0) == 0)
            argument = folder.file(argument.substr(7));
        arguments.push_back(argument);
    }
    // A short render into the folder, unless the case says otherwise.
    auto given = [&c](const char *option) {
        // This searches the row's own arguments, not the list being built, so what is appended
        // below cannot influence the answer.
        return std::find(c.arguments.begin(), c.arguments.end(), option) != c.arguments.end();
    };
    // The defaults are added only where the row has no such option: FramesOutOfOrder keeps its 5
    // 2, and OutputFolderMissing its own path.
    if (!given("-o"))
        arguments.insert(arguments.end(), {"-o", folder.file("out.gif")});
    if (!given("--frames"))
        arguments.insert(arguments.end(), {"--frames", "1", "2"});
    const ProgramRun r = run(arguments);

    EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
    EXPECT_EQ(r.out, "") << describe(r);
    EXPECT_EQ(r.err.rfind("zembra-render: ", 0), 0u) << describe(r);
    // The line check below needs this: for an empty message, find gives npos and size() - 1 wraps
    // round to the same value, so the two would compare equal.
    ASSERT_FALSE(r.err.empty());
    // The first line break must be the last character, which rules out both a second line and a
    // missing end of line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << describe(r);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos)
        << "have \"" << r.err << "\", want it to mention \"" << c.mentions << "\"";
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.gif")));
}

// In PluginWithoutTheNodeType the library itself is there, and what must be named is the node type
// it lacks; MissingPlugin covers a path that cannot be opened. The lambda turns caseName into the
// test's name, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProgramBadInput,
    testing::Values(
        BadInput{"MissingInputFile", {"--source", "FOLDER/gone.$F.exr"}, 1, "no such file"},
        BadInput{"UnreadableInputFile", {"--source", "FOLDER/junk.$F.exr"}, 1, "junk.1.exr"},
        BadInput{
            "BadFramePattern", {"--source", "FOLDER/shot.$G.exr"}, 2, "unknown variable \"$G\""},
        BadInput{"PlaneTheSourceLacks", {"--plane", "Pz"}, 1, "Pz"},
        BadInput{"UnknownOption", {"--colour"}, 2, "colour"},
        BadInput{"FramesOutOfOrder", {"--frames", "5", "2"}, 2, "--frames"},
        BadInput{
            "MissingPlugin", {"--plugin", "/nonexistent/ROP_Zembra.so"}, 1, "cannot be opened"},
        BadInput{"PluginWithoutTheNodeType", {"--plugin", OTHER_PLUGIN}, 1, "\"zembra\""},
        BadInput{"UnreadableOcioConfig",
                 {"--source", "FOLDER/cut.$F.png", "--ocio", "FOLDER/junk.1.exr"},
                 2,
                 "cannot be read"},
        BadInput{"UnknownOcioView",
                 {"--source", "FOLDER/cut.$F.png", "--ocio", "FOLDER/config.ocio", "--view",
                  "screen/filmic"},
                 // clang-format off
                 2, "has no view \"filmic\""},
        BadInput{"ViewWithoutConfig", {"--source", "FOLDER/cut.$F.png", "--view", "a/b"}, 2,
                 // clang-format on
                 "--view needs an OpenColorIO configuration"},
        BadInput{"TruncatedPng", {"--source", "FOLDER/cut.$F.png"}, 1, "cut.1.png"},
        BadInput{"OneBitTiff", {"--source", "FOLDER/bits.$F.tif"}, 1, "1-bit"},
        BadInput{"ScaleZero", {"--scale", "0"}, 2, "--scale needs a whole number of 1 or more"},
        BadInput{"MaxSizeNotANumber", {"--max-size", "big"}, 2, "--max-size"},
        BadInput{"ScaleAndMaxSize",
                 {"--scale", "2", "--max-size", "100"},
                 2,
                 "cannot be given together"},
        // clang-format off
        BadInput{"ScaleLargerThanTheFrame", {"--source", "FOLDER/small.$F.png", "--scale", "4"},
                 1, "--scale 4 is larger than the 5 x 3 picture"},
        BadInput{"OutputFolderMissing", {"-o", "FOLDER/none/out.gif"}, 2,
                 // clang-format on
                 "/none/out.gif\": the folder \""}),
    [](const testing::TestParamInfo<BadInput> &info) { return info.param.caseName; });

// Unlike the table above, this one compares the whole message, and it also checks that a refused
// render leaves the folder as it found it, with an earlier GIF still intact at the usual output
// path.
TEST_P(RenderProgramRefusal, EndsWithOneLineAndKeepsTheFiles)
{
    const Refusal &c = GetParam();
    for (int frame = 1; frame <= 3; ++frame)
        writeFrame(folder.file(frameName(frame)), frame, 4, 2);
    // The preparation runs after the three 4 x 2 frames are written, because some rows replace one
    // of them or link to it.
    c.prepare(folder);
    // An earlier good GIF at the output path.
    const std::string output = folder.file("out.gif");
    // This run has no --source, so it does not read the row's prepared input and must succeed for
    // each row.
    const ProgramRun earlier = run({"--frames", "1", "2", "-o", output});
    ASSERT_EQ(earlier.exitCode, 0) << describe(earlier);

    // Notes the bytes of each entry before the refused run. stdout and stderr are left out because
    // they hold the output of the runs themselves. A folder is noted as an empty string, and a
    // symbolic link by the bytes of the file it leads to.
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
    // EXPECT_TRUE on the comparison keeps the bytes of a whole GIF or plug-in out of the failure
    // message, which names the path instead.
    for (const auto &[path, bytes] : before)
        EXPECT_TRUE(contents(path) == bytes) << path << " changed";
    // The loop above finds changed or lost entries; this one finds new ones, such as a temporary
    // file that was not removed.
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        EXPECT_TRUE(before.count(entry.path().string()) || entry.path().filename() == "stdout" ||
                    entry.path().filename() == "stderr")
            << "left behind: " << entry.path();
}

// A 2147426893 x 1431693603 float picture whose byte count wraps, with one
// data row of 20000 pixels.
void wrappingPicture(const ZR_TestFolder &folder)
{
    // The corners of a box are inclusive, so the width is 2 * 1073713446 + 1 = 2147426893. With
    // three floats, 12 bytes a pixel, the picture takes 2 * 2^64 + 82516 bytes, which a 64-bit
    // count would hold as a mere 82516. The size therefore has to be checked before it is
    // multiplied out.
    const std::string header =
        ZR_rawExrHeader(box(-1073713446, -715846801, 1073713446, 715846801), box(0, 5, 19999, 5),
                        {{"R", Imf::FLOAT}, {"G", Imf::FLOAT}, {"B", Imf::FLOAT}});
    // The row holds its channels one after the other, 20000 * 4 bytes each and 240000 in all. Four
    // bytes of 0x3f make a float of about 0.75.
    std::string chunk;
    for (int c = 0; c < 3; ++c)
        chunk += std::string(20000 * 4, '\x3f');
    // The data window has one line, so the offset table has one entry of 8 bytes and the chunk
    // starts at header.size() + 8. The chunk opens with its line number, 5, and its byte count.
    ZR_writeBytes(folder.file("bomb.exr"), header + ZR_rawUint64(header.size() + 8) +
                                               ZR_rawInt32(5) + ZR_rawInt32(int32_t(chunk.size())) +
                                               chunk);
}

// 360 bytes that claim a 40000 x 40000 picture.
void hugePicture(const ZR_TestFolder &folder)
{
    // The data window is a single pixel, so one offset completes the table. The refusal has to
    // come from the size in the header: 40000 * 40000 pixels at 4 bytes are 6400000000 bytes,
    // above the 4294967295 a frame can hold.
    ZR_writeBytes(folder.file("bomb.exr"),
                  ZR_rawExrHeader(box(0, 0, 39999, 39999), box(0, 0, 0, 0),
                                  {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}}) +
                      ZR_rawUint64(0));
}

// 20 KB whose offset table claims a 40000 x 40000 data window of
// ZIP-compressed lines (16 to a chunk), behind a 100 x 100 picture.
void hugeDataWindow(const ZR_TestFolder &folder)
{
    const std::string header = ZR_rawExrHeader(
        box(0, 0, 99, 99), box(0, 0, 39999, 39999),
        {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}}, Imf::ZIP_COMPRESSION);
    std::string offsets;
    // 40000 lines at 16 to a chunk make 2500 chunks. Each offset points to the same place, the
    // first byte after the table of 2500 * 8 bytes, where just 64 zero bytes follow.
    for (int chunk = 0; chunk < 2500; ++chunk)
        offsets += ZR_rawUint64(header.size() + 2500 * 8);
    ZR_writeBytes(folder.file("bomb.exr"), header + offsets + std::string(64, '\0'));
}

// The name holds escape, bell and line break characters. The message must spell them out as \x1b,
// \x07 and \x0a: written raw, they would act on the terminal and break the one-line message.
void planeNamedWithControls(const ZR_TestFolder &folder)
{
    ZR_writeTestExr(folder.file("names.exr"), box(0, 0, 0, 0),
                    {{"\x1b]0;owned\x07\x1b[2J\n", Imf::HALF, [](int, int) { return 0.0f; }}});
}

// Overwrites frame 2 alone, so the render accepts frame 1 at 4 x 2 and meets the other size when
// it is already under way.
void secondFrameLarger(const ZR_TestFolder &folder)
{
    writeFrame(folder.file(frameName(2)), 2, 5, 3);
}

// With inclusive corners, 0 to GIF_maxCanvasSide is one pixel more than a GIF can hold: 65536
// instead of 65535. The file has no planes but R, so its row asks for that one.
void widerThanAGif(const ZR_TestFolder &folder)
{
    ZR_writeBytes(folder.file("wide.exr"), ZR_rawExrHeader(box(0, 0, GIF_maxCanvasSide, 0),
                                                           box(0, 0, 0, 0), {{"R", Imf::HALF}}) +
                                               ZR_rawUint64(0));
}

// A hard link gives the same file a second name that no comparison or resolving of paths can match
// to the first; the program has to compare the files themselves.
void linkToAnInput(const ZR_TestFolder &folder)
{
    std::filesystem::create_hard_link(folder.file(frameName(2)), folder.file("alias.gif"));
}

// The output is a symbolic link that leads to the plug-in. A copy is used so that a render that
// did write there would spoil the copy and not the built library.
void pluginCopy(const ZR_TestFolder &folder)
{
    std::filesystem::copy_file(ROP_ZEMBRA, folder.file("ROP_Zembra.so"));
    std::filesystem::create_symlink(folder.file("ROP_Zembra.so"), folder.file("plugin.gif"));
}

void subfolder(const ZR_TestFolder &folder)
{
    std::filesystem::create_directory(folder.file("sub"));
}

// The want texts are exact, with FOLDER/ filled in before the comparison. -2147483648 to
// 2147483647 is 2^32 frames, which a 32-bit count would take for 0, and 0 to 2147483647 is one
// more than an int holds. At 1e-310 fps a single frame lasts about 1e310 s, beyond the largest
// double of about 1.8e308. /dev/full opens normally and fails each write for lack of space, so
// that error comes from the writing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProgramRefusal,
    testing::Values(
        Refusal{"PictureWhoseSizeWraps",
                wrappingPicture,
                {"--frames", "1", "1", "--source", "FOLDER/bomb.exr", "-o", "FOLDER/out.gif"},
                1,
                "frame 1, \"FOLDER/bomb.exr\": the picture is 2147426893 x 1431693603 "
                "pixels; a GIF holds at most 65535 x 65535"},
        Refusal{"PictureOfSixGigabytes",
                hugePicture,
                {"--frames", "1", "1", "--source", "FOLDER/bomb.exr", "-o", "FOLDER/out.gif"},
                1,
                "frame 1, \"FOLDER/bomb.exr\": the picture is 40000 x 40000 pixels, a frame "
                "of 6400000000 bytes; a frame holds at most 4294967295 bytes"},
        Refusal{"DataWindowTheFileDoesNotHold",
                hugeDataWindow,
                {"--frames", "1", "1", "--source", "FOLDER/bomb.exr", "-o", "FOLDER/out.gif"},
                1,
                "frame 1, \"FOLDER/bomb.exr\": cannot read the file: Error reading pixel data "
                "from image file \"FOLDER/bomb.exr\". Unexpected data block y coordinate."},
        Refusal{"PlaneNameWithControls",
                planeNamedWithControls,
                {"--frames", "1", "1", "--source", "FOLDER/names.exr", "-o", "FOLDER/out.gif"},
                1,
                "frame 1, \"FOLDER/names.exr\": no plane \"C\" (planes: "
                "\"\\x1b]0;owned\\x07\\x1b[2J\\x0a\")"},
        Refusal{"FrameOfAnotherSize", secondFrameLarger, with(sequence, {"-o", "FOLDER/out.gif"}),
                1,
                "frame 2: the picture is 5 x 3 pixels, frame 1 was 4 x 2; every frame "
                "must have the size of the first"},
        Refusal{"CanvasWiderThanAGif",
                widerThanAGif,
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
        Refusal{"OutputIsThePlugin",
                pluginCopy,
                {"--plugin", "FOLDER/ROP_Zembra.so", "-o", "FOLDER/plugin.gif"},
                2,
                "cannot write \"FOLDER/plugin.gif\": it is the plug-in the render loads"},
        Refusal{"OutputIsAFolder",
                subfolder,
                {"-o", "FOLDER/sub"},
                2,
                "cannot write \"FOLDER/sub\": it is a folder"},
        Refusal{"OutputInAFileNotAFolder",
                nothing,
                {"-o", "FOLDER/out.gif/x.gif"},
                2,
                "cannot write \"FOLDER/out.gif/x.gif\": Not a directory"},
        Refusal{"WholeIntFrameRange",
                nothing,
                {"--frames", "-2147483648", "2147483647", "-o", "FOLDER/out.gif"},
                2,
                "--frames -2147483648 2147483647: 4294967296 frames, more than the 100000 "
                "a render can have (see --help)"},
        Refusal{"EndlessFrameRange",
                nothing,
                {"--frames", "0", "2147483647", "-o", "FOLDER/out.gif"},
                2,
                "--frames 0 2147483647: 2147483648 frames, more than the 100000 a render "
                "can have (see --help)"},
        Refusal{"FpsWithoutFiniteTimes",
                nothing,
                {"--fps", "1e-310", "--frames", "1", "3", "-o", "FOLDER/out.gif"},
                2,
                "--fps 1e-310: frame 2 has no finite time of its own at that rate (see --help)"},
        Refusal{"CropNeitherTrueNorFalse",
                nothing,
                {"--crop=maybe", "-o", "FOLDER/out.gif"},
                2,
                "--crop needs true, t, 1, false, f or 0, have \"maybe\" (see --help)"},
        // clang-format off
        Refusal{"DitherNeitherTrueNorFalse", nothing, {"--dither=yes", "-o", "FOLDER/out.gif"},
                2, "--dither needs true, t, 1, false, f or 0, have \"yes\" (see --help)"},
        Refusal{"DiskFullDevice", nothing, {"--frames", "1", "2", "-o", "/dev/full"}, 1,
                // clang-format on
                "Zembra: Unable to write a gif frame. (/dev/full, 480 x 270): No space left on "
                "device"}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });

TEST_F(RenderProgram, DitherFollowsItsValue)
{
    // The options come by value so that the common ones can be appended. The lambda returns a
    // string, so it uses EXPECT_EQ: the ASSERT macros work only in functions that return void.
    const auto render = [this](const std::string &name, std::vector<std::string> options) {
        options.insert(options.end(), {"--frames", "1", "3", "-o", folder.file(name)});
        const ProgramRun r = run(options);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return contents(folder.file(name));
    };
    const std::string nearest = render("nearest.gif", {});
    const std::string diffused = render("diffused.gif", {"--dither"});
    // The comparisons below rest on this one: if dithering changed nothing, they would pass for
    // any reading of the values.
    EXPECT_NE(nearest, diffused);
    EXPECT_EQ(render("false.gif", {"--dither=false"}), nearest);
    EXPECT_EQ(render("zero.gif", {"--dither=0"}), nearest);
    EXPECT_EQ(render("one.gif", {"--dither=1"}), diffused);
}

// The default plug-in is the one at the program's side, wherever the tree
// has gone: a program copied next to another library loads that one.
TEST_F(RenderProgram, DefaultPluginIsFoundBesideTheProgram)
{
    namespace fs = std::filesystem;
    const fs::path program = fs::path(ZEMBRA_RENDER);
    // The way from the program's folder to its plug-in, worked out from the path text alone. If
    // the program were in /b/bin and the plug-in in /b/lib, this would be "../lib/" and the file
    // name.
    const fs::path relative = fs::path(ROP_ZEMBRA).lexically_relative(program.parent_path());
    const fs::path tree = folder.file("tree");
    const fs::path copy = tree / "bin" / program.filename();
    // Applies the same relative path to the copied program. The result is normalised because the
    // expected message below contains this exact text, without any "..".
    const fs::path plugin = (copy.parent_path() / relative).lexically_normal();
    fs::create_directories(copy.parent_path());
    fs::create_directories(plugin.parent_path());
    fs::copy_file(program, copy);
    // The other library is stored under the default plug-in's name. The complaint that it adds no
    // "zembra" node type, together with its path, then proves that this file was loaded and not
    // the one in the build tree.
    fs::copy_file(OTHER_PLUGIN, plugin);

    const std::string err = folder.file("stderr");
    // system starts the copy through a shell, so the paths are quoted. No --plugin is given, which
    // leaves the choice to the program.
    const int status =
        std::system((quoted(copy.string()) + " -o " + quoted(folder.file("out.gif")) +
                     " </dev/null >/dev/null 2>" + quoted(err))
                        .c_str());
    // system returns a wait status, not an exit code; WEXITSTATUS has a meaning only once
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(contents(err),
              "zembra-render: " + plugin.string() + ": the library adds no \"zembra\" node type\n");
}

}  // namespace
