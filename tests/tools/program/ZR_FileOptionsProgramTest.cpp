// zembra-render's options for how the file is written, run as a separate
// process, against the file of a driver left at its defaults.
#include "ZR_DemoSource.h"
#include "ZR_ExrTestFile.h"
#include "ZR_PlaneProvider.h"
#include "ZR_RenderProgramRun.h"

#include <COP2/COP2_Node.h>
#include <HOST/HOST_PluginLoader.h>
#include <HOST/HOST_RenderDriver.h>
#include <HOST/HOST_Scene.h>
#include <OP/OP_Network.h>
#include <OP/OP_Operator.h>
#include <ROP/ROP_Node.h>
#include <TS_GifDecoder.h>
#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// The renderer's exit code, its output thrown away.
int runRenderer(const std::vector<std::string> &arguments)
{
    // The command goes through the shell, so the redirections apply to the renderer: with stdin
    // from /dev/null it can't wait for input, and what it prints doesn't mix with the test's own
    // output.
    const int status =
        std::system((renderCommand(arguments) + " >/dev/null 2>&1 </dev/null").c_str());
    // std::system returns a wait status, not the exit code. -1 lies outside the exit codes 0 to
    // 255, so an abnormal end can't pass for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The demo's first `frames` frames through the plug-in, in this process, on a
// driver whose file parameters were never set.
bool renderWithDriverDefaults(const std::string &output, int frames, std::string &message)
{
    // Declared before the loader, which is given this scene's driver table, so that the scene is
    // destroyed after it.
    HOST_Scene scene;
    HOST_PluginLoader loader(scene.getDriverTable());
    if (!loader.load(ROP_ZEMBRA, &message))
        return false;
    // Looked up in the table the loader was given, so this must come after load().
    OP_Operator *type = scene.getDriverTable()->getOperator("zembra");
    if (!type) {
        message = "no zembra node type";
        return false;
    }
    OP_Network *img = scene.getRoot()->createChild<OP_Network>("img");
    COP2_Node *comp = img->createChild<COP2_Node>("source");
    // The 24.0 here and the one given to the render driver below must agree, or the source and the
    // file would run at different rates.
    comp->setPlaneProvider(
        std::make_shared<ZR_PlaneProvider>(std::make_unique<ZR_DemoSource>(), 24.0));
    OP_Network *out = scene.getRoot()->createChild<OP_Network>("out");
    // The cast gives null both for a node that wasn't created and for one that isn't a ROP_Node,
    // so one check covers both.
    auto *driver = dynamic_cast<ROP_Node *>(out->createNode(type, "zembra1"));
    if (!driver) {
        message = "no driver node";
        return false;
    }
    // The path is made of the node names given above, "img" and "source". These two parameters are
    // the only ones set; setting more would defeat the comparison with the driver's defaults.
    driver->userSetString("cop2_path", "/img/source", 0);
    driver->userSetString("output_file", output.c_str(), 0);
    HOST_RenderDriver renderer(scene, 24.0);
    if (!renderer.render(*driver, 1, frames).completed()) {
        message = "the render failed";
        return false;
    }
    return true;
}

class FileOptionsProgram : public testing::Test {
protected:
    // Child processes inherit this environment, so a colour configuration set on the user's
    // machine would otherwise reach the renderer as well as the driver in this process.
    FileOptionsProgram() { unsetenv("OCIO"); }

    // EXPECT is used because ASSERT can't return from a function with a result. After a failed
    // decode the test is marked failed but goes on with whatever the file holds.
    TS_GifFile decoded(const std::string &path)
    {
        TS_GifFile file;
        std::string why;
        EXPECT_TRUE(decodeGifFile(path, file, why)) << why;
        return file;
    }

    ZR_TestFolder folder;
};

// The options are spelled out because the renderer's own defaults differ from the node's: without
// them it would loop, crop and use a tolerance.
TEST_F(FileOptionsProgram, NodeDefaultsSpelledOutWriteTheDriversDefaultFile)
{
    std::string message;
    ASSERT_TRUE(renderWithDriverDefaults(folder.file("driver.gif"), 5, message)) << message;
    ASSERT_EQ(runRenderer({"--frames", "1", "5", "--method", "classic", "--playback", "none",
                           "--tolerance", "0", "--crop=false", "--colors", "256", "-o",
                           folder.file("renderer.gif")}),
              0);
    std::vector<uint8_t> want, have;
    ASSERT_TRUE(readFileBytes(folder.file("driver.gif"), want));
    ASSERT_TRUE(readFileBytes(folder.file("renderer.gif"), have));
    // Compared as a bool so that a failure prints the two sizes and not the whole content of both
    // files.
    EXPECT_TRUE(have == want) << "have " << have.size() << " bytes, want the driver's "
                              << want.size();
}

// The renderer's own defaults for the classic method: looping at the scene's
// rate, cropped frames, a tolerance, a full table.
TEST_F(FileOptionsProgram, DefaultsLoopAtTheSceneRateWithCroppedFrames)
{
    const std::string gif = folder.file("demo.gif");
    ASSERT_EQ(runRenderer({"--frames", "1", "12", "--method", "classic", "-o", gif}), 0);
    const TS_GifFile file = decoded(gif);
    EXPECT_TRUE(file.loops);
    ASSERT_EQ(file.frames.size(), 12u);
    int32_t sum = 0;
    bool cropped = false;
    for (const TS_GifFrame &frame : file.frames) {
        sum += frame.delay;
        // 256 colours of 3 bytes each make 768.
        EXPECT_EQ(frame.localPalette.size(), 768u);
        cropped = cropped || frame.width * frame.height < file.width * file.height;
    }
    // The sum is checked because one frame lasts 100/24 = 4.17 hundredths, which no whole delay
    // can hold; 12 frames last exactly 50.
    EXPECT_EQ(sum, 50) << "12 frames at 24 a second";
    EXPECT_TRUE(cropped) << "the demo's still parts are left out of later frames";
}

struct PlaybackRun {
    const char *caseName;
    std::vector<std::string> options;
    bool loops;
    std::vector<int32_t> delays;
};

void PrintTo(const PlaybackRun &c, std::ostream *os) { *os << c.caseName; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class FileOptionsPlayback : public FileOptionsProgram,
                            public testing::WithParamInterface<PlaybackRun> {};

TEST_P(FileOptionsPlayback, DelaysFollowTheRate)
{
    std::vector<std::string> arguments = {"--frames", "1", "6", "-o", folder.file("rate.gif")};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    ASSERT_EQ(runRenderer(arguments), 0);
    const TS_GifFile file = decoded(folder.file("rate.gif"));
    EXPECT_EQ(file.loops, GetParam().loops);
    std::vector<int32_t> delays;
    for (const TS_GifFrame &frame : file.frames)
        delays.push_back(frame.delay);
    // Comparing whole lists also checks the number of frames.
    EXPECT_EQ(delays, GetParam().delays);
}

// Delays are differences of rounded end times, so rounding errors don't add up: at 24 fps the
// frames end at 4.17, 8.33, 12.5, 16.67, 20.83 and 25, rounded to 4, 8, 13, 17, 21 and 25, giving
// 4, 4, 5, 4, 4, 4. At 60 fps a frame would last 1.67, and each gets 2.
INSTANTIATE_TEST_SUITE_P(
    Rates, FileOptionsPlayback,
    testing::Values(
        PlaybackRun{"Default", {}, true, {4, 4, 5, 4, 4, 4}},
        PlaybackRun{"Fps30", {"--fps", "30"}, true, {3, 4, 3, 3, 4, 3}},
        PlaybackRun{"OnceAt12", {"--fps", "12", "--playback", "once"}, false, {8, 9, 8, 8, 9, 8}},
        PlaybackRun{"Fps60", {"--fps", "60"}, true, {2, 2, 2, 2, 2, 2}},
        PlaybackRun{"None", {"--playback", "none"}, false, {0, 0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<PlaybackRun> &info) { return info.param.caseName; });

// The summary's playing time is the sum of the delays in the file, as an
// independent decoder reads them, and says when the node capped them.
struct SummaryRun {
    const char *caseName;
    std::vector<std::string> options;
    // What the summary says of the playback.
    const char *playback;
};

void PrintTo(const SummaryRun &c, std::ostream *os) { *os << c.caseName; }

class SummaryPlaybackProgram : public RenderProgram,
                               public testing::WithParamInterface<SummaryRun> {};

TEST_P(SummaryPlaybackProgram, SaysWhatTheFilePlays)
{
    const std::string gif = folder.file("played.gif");
    const ProgramRun r = run(with(GetParam().options, {"-o", gif}));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    int64_t hundredths = 0;
    for (const TS_GifFrame &frame : file.frames)
        hundredths += frame.delay;
    std::smatch said;
    // Exactly two decimals are required, so the second group counts hundredths: "1966.05" gives
    // 1966 * 100 + 5 = 196605.
    ASSERT_TRUE(std::regex_search(r.out, said, std::regex(R"(, (\d+)\.(\d\d) s at )"))) << r.out;
    EXPECT_EQ(std::stoll(said[1].str()) * 100 + std::stoll(said[2].str()), hundredths);
    EXPECT_NE(r.out.find(std::string("), 480x270, ") + GetParam().playback + ", "),
              std::string::npos)
        << r.out;
}

// At 0.001 fps a frame would last 100000 hundredths; capped at 65535, three make 1966.05 s. At
// 23.976 fps, 24 frames last 1.001 s, shown as 1.00. At 120 fps each of the ten frames takes 2
// hundredths, hence 0.20 s and the stated 50 fps.
INSTANTIATE_TEST_SUITE_P(
    Rates, SummaryPlaybackProgram,
    testing::Values(SummaryRun{"SlowestRateCapsTheDelays",
                               {"--fps", "0.001", "--frames", "1", "3"},
                               "1966.05 s at 0.001 fps, looping, delays capped at 655.35 s"},
                    SummaryRun{"FilmRateOnce",
                               {"--fps", "23.976", "--frames", "1", "24", "--playback", "once"},
                               "1.00 s at 23.976 fps, once"},
                    SummaryRun{"OneFrameTakesTheShortestDelay",
                               {"--frames", "1", "1"},
                               "0.02 s at 24 fps, looping"},
                    SummaryRun{"AboveFiftyPlaysAtFifty",
                               {"--fps", "120", "--frames", "1", "10"},
                               "0.20 s at 50 fps, looping"}),
    [](const testing::TestParamInfo<SummaryRun> &info) { return info.param.caseName; });

}  // namespace
