// zembra-render as a user runs it: a separate process, with the plug-in it
// loads at run time.

#include "ZR_DemoSource.h"
#include "ZR_ExrTestFile.h"

#include <TS_GifDecoder.h>
#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

// What one run of the renderer left behind. The unnamed namespace keeps it apart from the global
// type of the same name in ZR_RenderProgramRun.h.
struct ProgramRun
{
    // -1 when the program did not exit by itself.
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string
quoted(const std::string &text)
{
    std::string result = "'";
    // A single-quoted sh string cannot hold a quote, so each one closes the string, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string
contents(const std::string &path)
{
    std::vector<uint8_t> bytes;
    readFileBytes(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the renderer through the shell, with its output kept in files of the test's folder. A
// second run in the same test overwrites the files of the first, but each result holds its own
// copy of the text.
class RenderProgram : public testing::Test
{
protected:
    ProgramRun run(const std::vector<std::string> &arguments) const
    {
        std::string command = quoted(ZEMBRA_RENDER);
        for (const std::string &argument : arguments)
            command += " " + quoted(argument);
        const std::string out = folder.file("stdout"), err = folder.file("stderr");
        // Input comes from /dev/null so that the renderer cannot wait for a terminal, and both
        // outputs are files, so it sees no terminal there either.
        command += " </dev/null >" + quoted(out) + " 2>" + quoted(err);
        // system returns only after the command has ended, so the two files are complete when they
        // are read below.
        const int status = std::system(command.c_str());
        ProgramRun result;
        // A status of -1 means that no process could be started; then, as after a death by signal,
        // exitCode keeps its -1.
        if (status != -1 && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        result.out = contents(out);
        result.err = contents(err);
        return result;
    }

    ZR_TestFolder folder;
};

std::string
describe(const ProgramRun &r)
{
    return "exit " + std::to_string(r.exitCode) + ", stdout \"" + r.out +
           "\", stderr \"" + r.err + "\"";
}

// Renders with nothing but an output path, then checks the summary line against the file on disk
// and the decoded GIF against the demo's own size and frame count.
TEST_F(RenderProgram, DemoRendersByDefault)
{
    const std::string gif = folder.file("demo.gif");
    const ProgramRun r = run({"-o", gif});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.err, "") << "no progress when stderr is no terminal";

    // Holds iterators into r.out rather than copies, so r must outlive it unchanged.
    std::smatch summary;
    // The inner replace puts a backslash before each character of the path that is special in a
    // regular expression, so demo.gif is matched as demo\.gif. The one group captures the byte
    // count, compared with the file's size below.
    ASSERT_TRUE(std::regex_match(
        r.out, summary,
        std::regex(std::regex_replace(gif, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                   R"(: 48 frames, 480x270, (\d+) bytes, \d+\.\d\d s\n)")))
        << "have \"" << r.out << "\"";
    EXPECT_EQ(std::stoull(summary[1].str()), std::filesystem::file_size(gif));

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
                               "--dither", "--output", "--plugin"})
        EXPECT_NE(r.out.find(option), std::string::npos) << "no " << option << " in " << r.out;
}

// Options added to both renders of a comparison, so that the two differ only in where their frames
// come from.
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
        // Plane rows count from the bottom and the file's from the top, so file row y takes plane
        // row last - y: with 270 rows, row 0 takes row 269.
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
    // Only the render from files asks for the raw display, because its values must reach the GIF
    // as they stand.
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
    // Compared inside EXPECT_TRUE so that a mismatch reports the two sizes instead of printing
    // both files byte by byte.
    EXPECT_TRUE(have == want) << "have " << have.size() << " bytes, want the demo's "
                              << want.size();
    // Equal bytes could still be two equally broken files, so one of them is decoded and its
    // frames counted.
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

// A command line that must fail, with the exit code and a part of the message it must give.
struct BadInput
{
    const char *caseName;
    // "FOLDER/" at the start of an argument is the test's folder.
    std::vector<std::string> arguments;
    // In the cases below, 2 is for a command line refused for what it says, the missing output
    // folder included, and 1 for a source, plane or plug-in that fails when used.
    int exitCode;
    // Found in the message.
    std::string mentions;
};

void PrintTo(const BadInput &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramBadInput : public RenderProgram,
                              public testing::WithParamInterface<BadInput>
{
};

// Completes the case's arguments to a short render, runs it, and expects a single line of error,
// nothing on standard output and no GIF.
TEST_P(RenderProgramBadInput, EndsWithOneLineAndNoFile)
{
    const BadInput &c = GetParam();
    // Written for every case, though only UnreadableInputFile reads it: a file with the right name
    // whose contents are no EXR.
    std::ofstream(folder.file("junk.1.exr")) << "not an image\n";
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
    // Must stop the test here: for an empty text, find gives npos and size() - 1 wraps round to
    // the same value, so the next check would pass.
    ASSERT_FALSE(r.err.empty());
    // The first line break must be the last character, which allows exactly one line, properly
    // ended.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << describe(r);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos)
        << "have \"" << r.err << "\", want it to mention \"" << c.mentions << "\"";
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.gif")));
}

// The mentioned texts are compared as they stand, with no FOLDER/ replaced, so OutputFolderMissing
// starts its text after the part of the path that depends on the test's folder.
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
        BadInput{"OutputFolderMissing", {"-o", "FOLDER/none/out.gif"}, 2,
                 "/none/out.gif\": the folder \""}),
    [](const testing::TestParamInfo<BadInput> &info) { return info.param.caseName; });

} // namespace
