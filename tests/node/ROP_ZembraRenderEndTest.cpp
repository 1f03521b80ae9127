#include "DriverScene.h"
#include "KeptFrame.h"

#include <ROP_ZembraEnvironment.h>
#include <TS_FileSizeLimit.h>
#include <TS_GifDecoder.h>
#include <TS_StrictGifCheck.h>
#include <TS_TestFiles.h>
#include <reference/GIF_StreamWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// What must be on screen for each frame: RGBA bytes, top row first.
using Picture = std::vector<uint8>;

struct Clip {
    int32 width;
    int32 height;
    std::vector<Picture> pictures;
};

using PixelFunction = std::function<void(int x, int y, int frame, uint8 *rgb)>;

Clip makeClip(int32 width, int32 height, int frames, const PixelFunction &pixel)
{
    Clip clip{width, height, {}};
    for (int f = 0; f < frames; ++f) {
        Picture picture(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8 *p = &picture[(std::size_t(y) * width + x) * 4];
                pixel(x, y, f, p);
                p[3] = 255;
            }
        }
        clip.pictures.push_back(std::move(picture));
    }
    return clip;
}

// Three flat bands under a small square that moves, stands still for one
// frame, then every band changes colour: few colours, so the file can show
// each frame exactly.
Clip fewColours()
{
    return makeClip(24, 16, 5, [](int x, int y, int f, uint8 *rgb) {
        static const uint8 bands[2][3][3] = {
            {{200, 30, 40}, {20, 180, 60}, {30, 50, 220}},
            {{90, 90, 90}, {250, 250, 250}, {10, 10, 10}},
        };
        const int step = f < 3 ? f : 2;
        const bool square = x >= 3 + 5 * step && x < 7 + 5 * step && y >= 6 && y < 10;
        const uint8 yellow[3] = {240, 220, 20};
        const uint8 *colour = square ? yellow : bands[f < 4 ? 0 : 1][y / 6];
        for (int c = 0; c < 3; ++c)
            rgb[c] = colour[c];
    });
}

// Smooth gradients that drift and a disc that moves: far more colours than a
// table holds.
Clip gradients()
{
    return makeClip(64, 48, 4, [](int x, int y, int f, uint8 *rgb) {
        const double dx = x - (16 + 8 * f), dy = y - 24;
        const bool disc = dx * dx + dy * dy < 81;
        rgb[0] = disc ? 250 : uint8(x * 4 + f * 6);
        rgb[1] = disc ? 240 : uint8(y * 5);
        rgb[2] = disc ? 30 : uint8((x + y) * 2 + f * 11);
    });
}

// The raster whose conversion gives the picture: every byte b as the float
// (b + 0.5) / 256, and the picture's top row as the raster's last row.
std::unique_ptr<PXL_Raster> rasterOf(const Clip &clip, std::size_t frame)
{
    const Picture &picture = clip.pictures.at(frame);
    const int32 width = clip.width, height = clip.height;
    return makeRaster(width, height, PXL_FLOAT32, PXL_PACK_RGBA,
                      [&picture, width, height](int x, int y, int c) {
                          const uint8 byte =
                              picture[(std::size_t(height - 1 - y) * width + x) * 4 + c];
                          return (byte + 0.5f) / 256;
                      });
}

// The screens the plain encoder shows for the pictures.
std::vector<Picture> referenceScreens(const Clip &clip, bool dither)
{
    reference::GIF_StreamWriter writer;
    std::vector<Picture> screens;
    if (!writer.open("/dev/null", clip.width, clip.height, 0))
        return screens;
    for (const Picture &picture : clip.pictures) {
        if (!writer.addFrame(picture.data(), clip.width, clip.height, 0, 8, dither))
            return {};
        screens.emplace_back(writer.screen(), writer.screen() + picture.size());
    }
    writer.close();
    return screens;
}

std::string rgbAt(const uint8 *p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
           std::to_string(p[2]) + ")";
}

void writeFile(const std::string &path, const std::vector<uint8> &bytes)
{
    std::FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
}

// Files in the folder of `path` named as the writer names its temporary
// file for `path`.
int temporaryFilesBeside(const std::string &path)
{
    const std::filesystem::path target(path);
    const std::string prefix = "." + target.filename().string() + ".zembra-";
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(target.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            ++count;
    return count;
}

bool fileExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// An environment variable for the length of a test.
class ScopedVariable {
public:
    ScopedVariable(const char *variable, const char *value) : name(variable)
    {
        setenv(name, value, 1);
    }
    ~ScopedVariable() { unsetenv(name); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name;
};

std::string testFileName(const char *suffix)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name() + suffix;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return temporaryPath(name);
}

class RenderEnd : public DriverScene {
public:
    RenderEnd() : file(testFileName(".gif")) { setOutput(file); }
    ~RenderEnd() override { std::remove(file.c_str()); }

    void setOutput(const std::string &path)
    {
        node->setString(UT_String(path.c_str()), CH_STRING_LITERAL, "output_file", 0, 0);
    }
    void setDither(bool on) { node->setInt("gif_dither", 0, 0, on ? 1 : 0); }

    void showClip(const Clip &clip)
    {
        comp->setPlane("C", [clip](fpreal t) {
            return rasterOf(clip, std::size_t(std::lround(t * 24)));
        });
    }

    HOST_RenderOutcome renderClip(const Clip &clip)
    {
        showClip(clip);
        return driver.render(*node, 1, static_cast<int>(clip.pictures.size()));
    }

    // Decodes the file and compares every frame's screen with the wanted one.
    void expectScreens(const Clip &clip, const std::vector<Picture> &want)
    {
        TS_GifFile gif;
        std::string why;
        ASSERT_TRUE(decodeGifFile(file, gif, why)) << why;
        EXPECT_EQ(gif.width, clip.width);
        EXPECT_EQ(gif.height, clip.height);
        EXPECT_FALSE(gif.loops) << "no looping block";
        ASSERT_EQ(gif.frames.size(), want.size());
        for (std::size_t f = 0; f < want.size(); ++f) {
            const TS_GifFrame &frame = gif.frames[f];
            EXPECT_EQ(frame.delay, 0) << "frame " << f;
            EXPECT_EQ(frame.width, clip.width) << "frame " << f << " covers the canvas";
            EXPECT_EQ(frame.height, clip.height) << "frame " << f << " covers the canvas";
            const int64 at = firstScreenDifference(gif, f, want[f]);
            if (at >= 0)
                ADD_FAILURE() << "frame " << f << " pixel (" << at % clip.width << ", "
                              << at / clip.width << "): have "
                              << rgbAt(&frame.screen[std::size_t(at) * 3]) << ", want "
                              << rgbAt(&want[f][std::size_t(at) * 4]);
        }
    }

    std::string file;
    // A disk that fills up during the render, when a case asks for one.
    std::unique_ptr<TS_FileSizeLimit> sizeLimit;
};

struct ScreenCase {
    const char *name;
    Clip (*clip)();
    bool dither;
    // The pictures themselves, or what the plain encoder maps them to.
    bool exact;
};

void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }

class RenderEndScreens : public RenderEnd, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(RenderEndScreens, EveryCompositedFrameIsShownInOrder)
{
    const ScreenCase &c = GetParam();
    const Clip clip = c.clip();
    setDither(c.dither);
    const HOST_RenderOutcome outcome = renderClip(clip);
    ASSERT_TRUE(outcome.completed()) << describeScripts(node->getScriptRuns());
    EXPECT_TRUE(node->getErrors().empty());
    EXPECT_EQ(node->frames.count(), clip.pictures.size()) << "frames left in place";

    const std::vector<Picture> want = c.exact ? clip.pictures : referenceScreens(clip, c.dither);
    ASSERT_EQ(want.size(), clip.pictures.size());
    expectScreens(clip, want);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, RenderEndScreens,
    ::testing::Values(ScreenCase{"FewColoursNearest", fewColours, false, true},
                      ScreenCase{"FewColoursDither", fewColours, true, true},
                      ScreenCase{"GradientsNearest", gradients, false, false},
                      ScreenCase{"GradientsDither", gradients, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Absent: no file at the path, before or after. Earlier: a file the user
// already had at the path comes through the failure byte for byte, with no
// temporary file left beside it.
enum class FileAfter { Absent, Earlier };

struct EndFailureCase {
    const char *name;
    std::function<void(RenderEnd &)> arrange;
    const char *message;
    FileAfter file;
};

void PrintTo(const EndFailureCase &c, std::ostream *os) { *os << c.name; }

class RenderEndFailure : public RenderEnd, public ::testing::WithParamInterface<EndFailureCase> {};

// Alters the kept frames once the render reaches its end.
void atRenderEnd(RenderEnd &f, std::function<void(std::vector<std::vector<uint8>> &)> alter)
{
    f.node->setScriptHook(ROP_POST_RENDER_SCRIPT, [&f, alter](fpreal) {
        ROP_ZembraFrameStore &kept = f.node->frames;
        std::vector<std::vector<uint8>> frames;
        for (std::size_t k = 0; k < kept.count(); ++k)
            frames.push_back(keptFrame(*f.node, k));
        alter(frames);
        kept.clear();
        for (const std::vector<uint8> &frame : frames)
            EXPECT_TRUE(kept.append(frame.data(), frame.size()));
        return true;
    });
}

// The checks and their messages are the same whether the frames were encoded
// during the render or are encoded at its end.
void expectOneMessageAfterThePostRenderScript(RenderEnd &f, const EndFailureCase &c)
{
    const std::string &file = f.file;
    const std::vector<uint8> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    if (c.file == FileAfter::Earlier)
        writeFile(file, earlier);
    c.arrange(f);
    const HOST_RenderOutcome outcome = f.driver.render(*f.node, 1, 3);
    f.sizeLimit.reset();

    EXPECT_EQ(outcome.stop, HOST_RENDER_STOPPED_AT_END);
    EXPECT_EQ(outcome.framesRendered, 3);
    const std::vector<OP_ErrorRecord> &errors = f.node->getErrors();
    ASSERT_EQ(errors.size(), 1u) << "have " << errors.size() << " messages, want one";
    EXPECT_EQ(errors[0].message, c.message);
    EXPECT_EQ(errors[0].code, 23);
    EXPECT_EQ(errors[0].severity, UT_ERROR_ABORT);
    const std::vector<ROP_ScriptRun> &runs = f.node->getScriptRuns();
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs.back() == (ROP_ScriptRun{ROP_POST_RENDER_SCRIPT, 2.0 / 24}))
        << "the post-render script ran last, at the end time: " << describeScripts(runs);
    if (c.file == FileAfter::Absent) {
        EXPECT_FALSE(fileExists(file)) << file;
    } else {
        std::vector<uint8> have;
        EXPECT_TRUE(readFileBytes(file, have)) << file;
        EXPECT_EQ(have, earlier) << "the earlier file at " << file << " is untouched";
        EXPECT_EQ(temporaryFilesBeside(file), 0) << file;
    }
}

TEST_P(RenderEndFailure, AttachesOneMessageWithTheBackgroundThread)
{
    expectOneMessageAfterThePostRenderScript(*this, GetParam());
}

TEST_P(RenderEndFailure, AttachesOneMessageWithoutTheBackgroundThread)
{
    const ScopedVariable off("ZEMBRA_BACKGROUND", "0");
    expectOneMessageAfterThePostRenderScript(*this, GetParam());
}

// Noise compresses badly, so one frame outgrows any file buffer.
void showNoise(RenderEnd &f)
{
    f.comp->setPlane("C", [](fpreal t) {
        unsigned seed = 12345u + unsigned(std::lround(t * 24));
        return makeRaster(128, 128, PXL_FLOAT32, PXL_PACK_RGB, [&seed](int, int, int) {
            seed = seed * 1103515245u + 12345u;
            return float((seed >> 16) & 0xff) / 256;
        });
    });
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RenderEndFailure,
    ::testing::Values(
        EndFailureCase{"FileNameEmpty", [](RenderEnd &f) { f.setOutput(""); },
                       "Zembra: Invalid output gif file specified.", FileAfter::Absent},
        EndFailureCase{"FileNameWithNoText",
                       [](RenderEnd &f) {
                           f.node->setString(UT_String(), CH_STRING_LITERAL, "output_file", 0, 0);
                       },
                       "Zembra: Invalid output gif file specified.", FileAfter::Absent},
        EndFailureCase{"FolderDoesNotExist",
                       [](RenderEnd &f) {
                           f.file = testFileName("_missing") + "/out.gif";
                           f.setOutput(f.file);
                       },
                       "Zembra: Unable to initialize gif writer.", FileAfter::Absent},
        EndFailureCase{"CanvasWiderThan65535",
                       [](RenderEnd &f) {
                           f.comp->setPlane("C", [](fpreal) { return makeSolid(65536, 1); });
                       },
                       "Zembra: Unable to initialize gif writer.", FileAfter::Earlier},
        EndFailureCase{"FrameWithNoBytes",
                       [](RenderEnd &f) {
                           atRenderEnd(f, [](auto &frames) { frames[1].clear(); });
                       },
                       "Zembra: Invalid raster frame data, zero size.", FileAfter::Earlier},
        EndFailureCase{"FrameOneByteShort",
                       [](RenderEnd &f) {
                           atRenderEnd(f, [](auto &frames) { frames[2].pop_back(); });
                       },
                       "Zembra: Invalid raster frame data, invalid size.", FileAfter::Earlier},
        EndFailureCase{"FrameOneByteLong",
                       [](RenderEnd &f) {
                           atRenderEnd(f, [](auto &frames) { frames[0].push_back(0); });
                       },
                       "Zembra: Invalid raster frame data, invalid size.", FileAfter::Earlier},
        EndFailureCase{"FirstBadFrameDecides",
                       [](RenderEnd &f) {
                           atRenderEnd(f, [](auto &frames) {
                               frames[1].pop_back();
                               frames[2].clear();
                           });
                       },
                       "Zembra: Invalid raster frame data, invalid size.", FileAfter::Earlier},
        EndFailureCase{"DiskFullWhileWritingAFrame",
                       [](RenderEnd &f) {
                           showNoise(f);
                           f.setOutput("/dev/full");
                       },
                       "Zembra: Unable to write a gif frame.", FileAfter::Absent},
        EndFailureCase{"DiskFullInTheOutputFolder",
                       [](RenderEnd &f) {
                           showNoise(f);
                           f.sizeLimit = std::make_unique<TS_FileSizeLimit>(4096);
                       },
                       "Zembra: Unable to write a gif frame.", FileAfter::Earlier},
        // The header alone stays in the file buffer until the file is closed.
        EndFailureCase{"DiskFullWhenFinishing",
                       [](RenderEnd &f) {
                           f.setOutput("/dev/full");
                           atRenderEnd(f, [](auto &frames) { frames.clear(); });
                       },
                       "Zembra: Unable to finalize gif writer.", FileAfter::Absent}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RenderEnd, NoFramesGiveTheTwentyByteFile)
{
    const HOST_RenderOutcome outcome = driver.render(*node, 1, 0);
    ASSERT_TRUE(outcome.completed()) << (node->getErrors().empty()
                                             ? std::string("no message")
                                             : node->getErrors()[0].message);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(file, bytes));
    EXPECT_EQ(bytes.size(), 20u);
    // giflib refuses a file without images, so the strict reader checks it.
    std::vector<TS_ImageData> images;
    std::string why;
    ASSERT_TRUE(checkGifBytes(bytes, images, why)) << why;
    EXPECT_TRUE(images.empty());
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    EXPECT_EQ(bytes[6] | bytes[7] | bytes[8] | bytes[9], 0) << "a 0 x 0 canvas";
}

TEST_F(RenderEnd, SecondRenderEndWritesTheSameFileAgain)
{
    setDither(true);
    ASSERT_TRUE(renderClip(gradients()).completed());
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(readFileBytes(file, first));
    ASSERT_EQ(std::remove(file.c_str()), 0);

    EXPECT_EQ(node->onRenderEnd(), 1);
    ASSERT_TRUE(readFileBytes(file, second)) << "written again";
    EXPECT_TRUE(first == second) << "have " << second.size() << " bytes, want the same "
                                 << first.size() << " bytes";
    EXPECT_EQ(node->frames.count(), 4u);
    EXPECT_TRUE(node->getErrors().empty());
}

TEST_F(RenderEnd, FileNameAndDitherAreReadAtTimeZero)
{
    const Clip clip = gradients();
    showClip(clip);
    const std::string ditheredFile = testFileName("_dithered.gif");
    const std::string plainFile = testFileName("_plain.gif");
    const std::string lateFile = testFileName("_late.gif");
    auto renderTo = [&](const std::string &path, bool dither) {
        setOutput(path);
        setDither(dither);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(driver.render(*node, 1, 4).completed());
        EXPECT_TRUE(readFileBytes(path, bytes)) << path;
        std::remove(path.c_str());
        return bytes;
    };
    const std::vector<uint8_t> dithered = renderTo(ditheredFile, true);
    const std::vector<uint8_t> plain = renderTo(plainFile, false);
    ASSERT_FALSE(dithered == plain) << "the clip must tell the two modes apart";

    std::vector<fpreal> fileTimes, ditherTimes;
    node->setStringFunction("output_file", [&](fpreal t) {
        fileTimes.push_back(t);
        return t == 0 ? file : lateFile;
    });
    node->setIntFunction("gif_dither", [&](fpreal t) -> exint {
        ditherTimes.push_back(t);
        return t == 0 ? 1 : 0;
    });
    ASSERT_TRUE(driver.render(*node, 1, 4).completed());
    EXPECT_FALSE(fileExists(lateFile));
    std::vector<uint8_t> animated;
    ASSERT_TRUE(readFileBytes(file, animated));
    EXPECT_TRUE(animated == dithered) << "dithered, as at time 0";
    EXPECT_EQ(fileTimes, (std::vector<fpreal>{0}));
    // Once at render end, and once at render start for the encoding during
    // the render.
    EXPECT_EQ(ditherTimes, (std::vector<fpreal>{0, 0}));
}

struct SeverityCase {
    const char *name;
    UT_ErrorSeverity severity;
    bool postRender;
};

void PrintTo(const SeverityCase &c, std::ostream *os) { *os << c.name; }

class RenderEndSeverity : public RenderEnd, public ::testing::WithParamInterface<SeverityCase> {};

TEST_P(RenderEndSeverity, FromFourSkipsThePostRenderScriptButWritesTheFile)
{
    const SeverityCase &c = GetParam();
    driver.setBeforeStart([&c](ROP_Node &n) { n.appendError(c.severity, 1, "attached by test"); });
    ASSERT_TRUE(renderClip(fewColours()).completed());
    const std::vector<ROP_ScriptRun> &runs = node->getScriptRuns();
    EXPECT_EQ(!runs.empty() && runs.back().kind == ROP_POST_RENDER_SCRIPT, c.postRender)
        << describeScripts(runs);
    expectScreens(fewColours(), fewColours().pictures);
}

INSTANTIATE_TEST_SUITE_P(Severities, RenderEndSeverity,
                         ::testing::Values(SeverityCase{"Warning", UT_ERROR_WARNING, true},
                                           SeverityCase{"Abort", UT_ERROR_ABORT, false},
                                           SeverityCase{"Fatal", UT_ERROR_FATAL, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RenderEnd, PostRenderScriptRunsAtTheEndTimeBeforeTheFileIsWritten)
{
    std::vector<std::string> seen;
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, [&](fpreal t) {
        seen.push_back(std::to_string(t * 24) + (fileExists(file) ? " file" : " no file"));
        return false;
    });
    ASSERT_TRUE(driver.render(*node, 3, 6).completed()) << "the script's result is ignored";
    EXPECT_EQ(seen, (std::vector<std::string>{"5.000000 no file"}));
    EXPECT_TRUE(fileExists(file));
}

struct ThrowCase {
    const char *name;
    std::function<void(RenderEnd &)> arrange;
    int result;
    bool written;
};

void PrintTo(const ThrowCase &c, std::ostream *os) { *os << c.name; }

class RenderEndThrow : public RenderEnd, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(RenderEndThrow, NoExceptionLeavesTheRenderEnd)
{
    const ThrowCase &c = GetParam();
    ASSERT_TRUE(driver.render(*node, 1, 2).completed());
    ASSERT_EQ(std::remove(file.c_str()), 0);
    c.arrange(*this);
    int result = -1;
    EXPECT_NO_THROW(result = node->onRenderEnd());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(fileExists(file), c.written);
    EXPECT_EQ(node->frames.count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, RenderEndThrow,
    ::testing::Values(
        ThrowCase{"PostRenderScript",
                  [](RenderEnd &f) {
                      f.node->setScriptHook(ROP_POST_RENDER_SCRIPT,
                                            [](fpreal) -> bool { throw std::runtime_error("x"); });
                  },
                  1, true},
        ThrowCase{"FileNameEvaluation",
                  [](RenderEnd &f) {
                      f.node->setStringFunction("output_file",
                                                [](fpreal) -> std::string { throw std::bad_alloc(); });
                  },
                  0, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct ThreadsCase {
    const char *name;
    const char *value;
    int32 threads;
};

void PrintTo(const ThreadsCase &c, std::ostream *os) { *os << c.name; }

class ThreadsFromEnvironment : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadsFromEnvironment, OnlyAPositiveIntegerIsTaken)
{
    EXPECT_EQ(ROP_ZembraEnvironment::threadCount(GetParam().value), GetParam().threads);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ThreadsFromEnvironment,
    ::testing::Values(ThreadsCase{"Unset", nullptr, 0}, ThreadsCase{"Empty", "", 0},
                      ThreadsCase{"One", "1", 1}, ThreadsCase{"Eight", "8", 8},
                      ThreadsCase{"LeadingZero", "08", 8}, ThreadsCase{"Zero", "0", 0},
                      ThreadsCase{"Negative", "-4", 0}, ThreadsCase{"Plus", "+4", 0},
                      ThreadsCase{"LeadingSpace", " 4", 0}, ThreadsCase{"TrailingText", "4x", 0},
                      ThreadsCase{"Fraction", "2.5", 0}, ThreadsCase{"Word", "all", 0},
                      ThreadsCase{"Largest", "2147483647", 2147483647},
                      ThreadsCase{"BeyondInt32", "2147483648", 0}),
    [](const auto &info) { return std::string(info.param.name); });


struct ThreadedEndCase {
    const char *name;
    Clip (*clip)();
    bool dither;
    // The kept frame to cut short at render end, or none (-1).
    int shortFrame;
};

void PrintTo(const ThreadedEndCase &c, std::ostream *os) { *os << c.name; }

class RenderEndThreads : public RenderEnd,
                         public ::testing::WithParamInterface<ThreadedEndCase> {
public:
    // The file and the messages of one render at the given ZEMBRA_THREADS.
    std::vector<uint8_t> renderWith(const char *threads, std::vector<std::string> &messages)
    {
        const ThreadedEndCase &c = GetParam();
        const ScopedVariable variable("ZEMBRA_THREADS", threads);
        setDither(c.dither);
        if (c.shortFrame >= 0)
            atRenderEnd(*this, [&c](auto &frames) { frames[std::size_t(c.shortFrame)].pop_back(); });
        renderClip(c.clip());
        messages.clear();
        for (const OP_ErrorRecord &error : node->getErrors())
            messages.push_back(error.message);
        // A render that fails leaves no file.
        std::vector<uint8_t> bytes;
        EXPECT_EQ(readFileBytes(file, bytes), messages.empty());
        std::remove(file.c_str());
        return bytes;
    }
};

TEST_P(RenderEndThreads, EveryThreadCountWritesTheSameFile)
{
    std::vector<std::string> want, have;
    const std::vector<uint8_t> serial = renderWith("1", want);
    EXPECT_EQ(want.size(), GetParam().shortFrame >= 0 ? 1u : 0u);
    for (const char *threads : {"2", "8", "all"}) {
        const std::vector<uint8_t> threaded = renderWith(threads, have);
        EXPECT_EQ(have, want) << "ZEMBRA_THREADS=" << threads;
        EXPECT_TRUE(threaded == serial) << "ZEMBRA_THREADS=" << threads << ": have "
                                        << threaded.size() << " bytes, want the same "
                                        << serial.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, RenderEndThreads,
    ::testing::Values(ThreadedEndCase{"GradientsNearest", gradients, false, -1},
                      ThreadedEndCase{"GradientsDither", gradients, true, -1},
                      ThreadedEndCase{"ThirdFrameShortNearest", gradients, false, 2},
                      ThreadedEndCase{"ThirdFrameShortDither", gradients, true, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BackgroundFromEnvironment, OnlyZeroTurnsItOff)
{
    EXPECT_TRUE(ROP_ZembraEnvironment::backgroundEncoding(nullptr));
    EXPECT_TRUE(ROP_ZembraEnvironment::backgroundEncoding(""));
    EXPECT_TRUE(ROP_ZembraEnvironment::backgroundEncoding("1"));
    EXPECT_TRUE(ROP_ZembraEnvironment::backgroundEncoding("00"));
    EXPECT_FALSE(ROP_ZembraEnvironment::backgroundEncoding("0"));
}

// Noise in a frame large enough that the background thread is still
// encoding when the next operation comes.
std::unique_ptr<PXL_Raster> slowNoise(fpreal t)
{
    unsigned seed = 777u + unsigned(std::lround(t * 24));
    return makeRaster(256, 192, PXL_FLOAT32, PXL_PACK_RGB, [&seed](int, int, int) {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) & 0xff) / 256;
    });
}

// The same noise every frame under a square that moves: each frame's
// unchanged pixels are written transparent only where the frame before it
// was read as it was mapped.
std::unique_ptr<PXL_Raster> slowNoiseUnderSquare(fpreal t)
{
    const int left = 16 * int(std::lround(t * 24));
    unsigned seed = 777u;
    return makeRaster(256, 192, PXL_FLOAT32, PXL_PACK_RGB, [&seed, left](int x, int y, int) {
        seed = seed * 1103515245u + 12345u;
        const bool square = x >= left && x < left + 16 && y >= 40 && y < 56;
        return square ? 0.9f : float((seed >> 16) & 0xff) / 256;
    });
}

class RenderEndBackground : public RenderEnd {
public:
    // The file of a render of frames 1..last, its messages, and where it
    // stopped; the file is removed.
    std::vector<uint8_t> renderedFile(int last, std::vector<std::string> &messages,
                                      HOST_RenderStop &stop)
    {
        const HOST_RenderOutcome outcome = driver.render(*node, 1, last);
        stop = outcome.stop;
        messages.clear();
        for (const OP_ErrorRecord &error : node->getErrors())
            messages.push_back(error.message);
        std::vector<uint8_t> bytes;
        readFileBytes(file, bytes);
        std::remove(file.c_str());
        return bytes;
    }

    std::vector<uint8_t> renderedFile(int last)
    {
        std::vector<std::string> messages;
        HOST_RenderStop stop;
        std::vector<uint8_t> bytes = renderedFile(last, messages, stop);
        EXPECT_EQ(stop, HOST_RENDER_COMPLETED);
        EXPECT_TRUE(messages.empty()) << messages.front();
        return bytes;
    }

    // The same render with every frame encoded at render end.
    std::vector<uint8_t> renderedAtTheEnd(int last)
    {
        const ScopedVariable off("ZEMBRA_BACKGROUND", "0");
        return renderedFile(last);
    }
};

void expectSameFile(const std::vector<uint8_t> &have, const std::vector<uint8_t> &want)
{
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(have == want) << "have " << have.size() << " bytes, want the same "
                              << want.size() << " bytes";
}

struct BackgroundCase {
    const char *name;
    Clip (*clip)();
    bool dither;
    const char *threads;
};

void PrintTo(const BackgroundCase &c, std::ostream *os) { *os << c.name; }

class RenderEndBackgroundThread : public RenderEndBackground,
                                  public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(RenderEndBackgroundThread, WritesTheFileOfEncodingAtTheEnd)
{
    const BackgroundCase &c = GetParam();
    const Clip clip = c.clip();
    const int last = int(clip.pictures.size());
    const ScopedVariable threads("ZEMBRA_THREADS", c.threads);
    showClip(clip);
    setDither(c.dither);
    const std::vector<uint8_t> want = renderedAtTheEnd(last);
    expectSameFile(renderedFile(last), want);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, RenderEndBackgroundThread,
    ::testing::Values(BackgroundCase{"FewColoursNearest", fewColours, false, "1"},
                      BackgroundCase{"FewColoursDither", fewColours, true, "1"},
                      BackgroundCase{"GradientsNearest", gradients, false, "1"},
                      BackgroundCase{"GradientsDither", gradients, true, "1"},
                      BackgroundCase{"GradientsNearestAllThreads", gradients, false, "all"},
                      BackgroundCase{"GradientsDitherAllThreads", gradients, true, "all"}),
    [](const auto &info) { return std::string(info.param.name); });

// How captured frames reach the background thread.
enum class Arrival {
    asCaptured,
    // Each frame only once every frame before it is encoded.
    slowly,
    // The thread is held after the first frame's block until the last frame
    // is captured, then finds all the others queued at once.
    inABurst,
};

struct ArrivalCase {
    const char *name;
    bool dither;
    Arrival arrival;
};

void PrintTo(const ArrivalCase &c, std::ostream *os) { *os << c.name; }

class RenderEndBackgroundThreadArrival : public RenderEndBackground,
                                         public ::testing::WithParamInterface<ArrivalCase> {};

// At 8 threads, diffusion keeps up to 8 frames mapping at once, each behind
// the one before it, and nearest colour encodes blocks behind the mapping;
// the blocks are those of encoding at the end however the frames come.
TEST_P(RenderEndBackgroundThreadArrival, WritesTheFileOfEncodingAtTheEnd)
{
    const ArrivalCase &c = GetParam();
    const int last = 9;
    const ScopedVariable threads("ZEMBRA_THREADS", "8");
    comp->setPlane("C", slowNoiseUnderSquare);
    setDither(c.dither);
    const std::vector<uint8_t> want = renderedAtTheEnd(last);

    std::mutex lock;
    std::condition_variable changed;
    int64 encoded = 0;
    bool allCaptured = false;
    std::vector<int64> reported;
    node->setFramesEncodedCallback([&](int64 frames) {
        std::unique_lock<std::mutex> hold(lock);
        reported.push_back(frames);
        encoded = frames;
        changed.notify_all();
        if (c.arrival == Arrival::inABurst)
            changed.wait(hold, [&] { return allCaptured; });
    });
    if (c.arrival == Arrival::slowly)
        node->setScriptHook(ROP_PRE_FRAME_SCRIPT, [&](fpreal t) {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return encoded >= std::lround(t * 24); });
            return true;
        });
    if (c.arrival == Arrival::inABurst)
        node->setScriptHook(ROP_POST_FRAME_SCRIPT, [&](fpreal t) {
            const std::lock_guard<std::mutex> hold(lock);
            allCaptured = std::lround(t * 24) == last - 1;
            changed.notify_all();
            return true;
        });
    expectSameFile(renderedFile(last), want);
    node->setScriptHook(ROP_PRE_FRAME_SCRIPT, nullptr);
    node->setScriptHook(ROP_POST_FRAME_SCRIPT, nullptr);
    node->setFramesEncodedCallback(nullptr);
    EXPECT_EQ(reported, (std::vector<int64>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, RenderEndBackgroundThreadArrival,
    ::testing::Values(ArrivalCase{"NearestAsCaptured", false, Arrival::asCaptured},
                      ArrivalCase{"NearestSlowly", false, Arrival::slowly},
                      ArrivalCase{"NearestInABurst", false, Arrival::inABurst},
                      ArrivalCase{"DitherAsCaptured", true, Arrival::asCaptured},
                      ArrivalCase{"DitherSlowly", true, Arrival::slowly},
                      ArrivalCase{"DitherInABurst", true, Arrival::inABurst}),
    [](const auto &info) { return std::string(info.param.name); });

// Render end writes what the frames were when they were captured: frames
// altered in place afterwards, which no caller may do, show which blocks went
// into the file.
// Render end writes the blocks made during the render and encodes nothing
// itself: no frame is reported encoded after the post-render script.
TEST_F(RenderEndBackground, BlocksMadeWhileTheThreadRanAreWritten)
{
    const Clip clip = gradients();
    showClip(clip);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dither" : "nearest");
        setDither(dither);
        const std::vector<uint8_t> want = renderedAtTheEnd(4);
        std::atomic<bool> ended{false};
        std::atomic<int> reportsAfterTheEnd{0};
        node->setScriptHook(ROP_POST_RENDER_SCRIPT, [&ended](fpreal) {
            ended = true;
            return true;
        });
        node->setFramesEncodedCallback([&](int64) {
            if (ended)
                ++reportsAfterTheEnd;
        });
        expectSameFile(renderedFile(4), want);
        node->setFramesEncodedCallback(nullptr);
        node->setScriptHook(ROP_POST_RENDER_SCRIPT, nullptr);
        EXPECT_EQ(reportsAfterTheEnd, 0);
    }
}

// Frames changed after they were encoded (only a test can change them) are
// encoded again: the file always shows the frames the node keeps.
TEST_F(RenderEndBackground, FramesChangedSinceTheirBlocksAreEncodedAgain)
{
    const Clip clip = gradients();
    showClip(clip);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dither" : "nearest");
        setDither(dither);
        const std::vector<uint8_t> captured = renderedAtTheEnd(4);
        atRenderEnd(*this, [](auto &frames) {
            for (std::vector<uint8> &frame : frames)
                std::fill(frame.begin(), frame.end(), uint8(0));
        });
        const std::vector<uint8_t> blackened = renderedAtTheEnd(4);
        EXPECT_FALSE(blackened == captured) << "the clip must show the difference";
        expectSameFile(renderedFile(4), blackened);
        node->setScriptHook(ROP_POST_RENDER_SCRIPT, nullptr);
    }
}

enum class Script { PreRender, PostRender };

struct DitherScriptCase {
    const char *name;
    Script script;
    bool ditherAfterScript;
};

void PrintTo(const DitherScriptCase &c, std::ostream *os) { *os << c.name; }

class RenderEndBackgroundThreadDither
    : public RenderEndBackground,
      public ::testing::WithParamInterface<DitherScriptCase> {};

TEST_P(RenderEndBackgroundThreadDither, FileFollowsTheToggleAsRenderEndReadsIt)
{
    const DitherScriptCase &c = GetParam();
    const Clip clip = gradients();
    showClip(clip);
    setDither(c.ditherAfterScript);
    const std::vector<uint8_t> want = renderedAtTheEnd(4);

    setDither(!c.ditherAfterScript);
    node->setScriptHook(c.script == Script::PreRender ? ROP_PRE_RENDER_SCRIPT
                                                      : ROP_POST_RENDER_SCRIPT,
                        [this, &c](fpreal) {
                            setDither(c.ditherAfterScript);
                            return true;
                        });
    expectSameFile(renderedFile(4), want);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RenderEndBackgroundThreadDither,
    ::testing::Values(DitherScriptCase{"PreRenderTurnsItOn", Script::PreRender, true},
                      DitherScriptCase{"PreRenderTurnsItOff", Script::PreRender, false},
                      DitherScriptCase{"PostRenderTurnsItOn", Script::PostRender, true},
                      DitherScriptCase{"PostRenderTurnsItOff", Script::PostRender, false}),
    [](const auto &info) { return std::string(info.param.name); });

class RenderEndBackgroundThreadModes : public RenderEndBackground,
                                      public ::testing::WithParamInterface<bool> {};

// Frame 3 of 5 has another size: the render stops there with its message and
// no render end, leaving the user's file alone; the next render is whole.
TEST_P(RenderEndBackgroundThreadModes, FailedFrameLeavesNoFileAndTheNextRenderIsWhole)
{
    const std::unique_ptr<ScopedVariable> off =
        GetParam() ? nullptr : std::make_unique<ScopedVariable>("ZEMBRA_BACKGROUND", "0");
    const std::vector<uint8> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    writeFile(file, earlier);
    comp->setPlane("C", [](fpreal t) {
        return std::lround(t * 24) == 2 ? makeSolid(8, 8) : slowNoise(t);
    });
    const HOST_RenderOutcome outcome = driver.render(*node, 1, 5);
    EXPECT_EQ(outcome.stop, HOST_RENDER_STOPPED_AT_FRAME);
    EXPECT_EQ(outcome.frame, 3);
    ASSERT_EQ(node->getErrors().size(), 1u);
    EXPECT_EQ(node->getErrors()[0].message, "Zembra: Unable to process COP2 node raster.");
    std::vector<uint8> have;
    EXPECT_TRUE(readFileBytes(file, have));
    EXPECT_EQ(have, earlier);
    EXPECT_EQ(temporaryFilesBeside(file), 0);

    comp->setPlane("C", slowNoise);
    const std::vector<uint8_t> whole = renderedFile(5);
    if (GetParam())
        expectSameFile(whole, renderedAtTheEnd(5));
    else
        EXPECT_FALSE(whole.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndBackgroundThreadModes, ::testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "Background" : "AtTheEnd");
                         });

// The host starts a render again before the last one ended, while its frames
// are still being encoded: the new render waits for that work and is whole.
TEST_F(RenderEndBackground, RenderStartedAgainWhileTheThreadEncodes)
{
    comp->setPlane("C", slowNoise);
    setDither(true);
    const std::vector<uint8_t> want = renderedAtTheEnd(6);
    for (int round = 0; round < 3; ++round) {
        node->onRenderStart(6, 0, 5.0 / 24);
        for (int f = 0; f < 6; ++f)
            ASSERT_EQ(node->onRenderFrame(f / 24.0, nullptr), 1);
    }
    EXPECT_FALSE(fileExists(file));
    expectSameFile(renderedFile(6), want);
}

class RenderEndBackgroundThreadDeleted : public RenderEndBackground,
                                         public ::testing::WithParamInterface<bool> {};

// With diffusion, several frames are in flight on the encoder's workers when
// the node goes.
TEST_P(RenderEndBackgroundThreadDeleted, NodeDeletedWhileTheThreadEncodes)
{
    const ScopedVariable threads("ZEMBRA_THREADS", "8");
    comp->setPlane("C", slowNoise);
    setDither(GetParam());
    node->onRenderStart(6, 0, 5.0 / 24);
    for (int f = 0; f < 6; ++f)
        ASSERT_EQ(node->onRenderFrame(f / 24.0, nullptr), 1);
    ASSERT_TRUE(out->destroyNode(node));
    node = nullptr;
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(temporaryFilesBeside(file), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderEndBackgroundThreadDeleted, ::testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "Dither" : "Nearest");
                         });

// The host hears of every frame once it is encoded: one by one from the
// background thread, all at once when render end encodes them.
TEST_P(RenderEndBackgroundThreadModes, FramesEncodedAreReportedToTheHost)
{
    const std::unique_ptr<ScopedVariable> off =
        GetParam() ? nullptr : std::make_unique<ScopedVariable>("ZEMBRA_BACKGROUND", "0");
    std::mutex lock;
    std::vector<int64> reported;
    node->setFramesEncodedCallback([&](int64 frames) {
        const std::lock_guard<std::mutex> hold(lock);
        reported.push_back(frames);
    });
    comp->setPlane("C", slowNoise);
    renderedFile(4);
    const std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(reported, GetParam() ? (std::vector<int64>{1, 2, 3, 4}) : (std::vector<int64>{4}));
}

// Frames and blocks kept in the temporary file rather than in memory
// (ZEMBRA_FRAME_MEMORY=0) give the file of frames kept in memory, however
// the frames are encoded, and stay the node's until the next render.
struct FramesOnDiskCase {
    const char *name;
    bool dither;
    bool background;
    const char *threads;
};

void PrintTo(const FramesOnDiskCase &c, std::ostream *os) { *os << c.name; }

class RenderEndFramesOnDisk : public RenderEndBackground,
                              public ::testing::WithParamInterface<FramesOnDiskCase> {};

TEST_P(RenderEndFramesOnDisk, WriteTheFileOfFramesInMemory)
{
    const FramesOnDiskCase &c = GetParam();
    const ScopedVariable threads("ZEMBRA_THREADS", c.threads);
    comp->setPlane("C", slowNoiseUnderSquare);
    setDither(c.dither);
    const std::vector<uint8_t> want = renderedAtTheEnd(6);
    setDither(!c.dither);
    const std::vector<uint8_t> wantToggled = renderedAtTheEnd(6);
    setDither(c.dither);

    const ScopedVariable onDisk("ZEMBRA_FRAME_MEMORY", "0");
    const std::unique_ptr<ScopedVariable> off =
        c.background ? nullptr : std::make_unique<ScopedVariable>("ZEMBRA_BACKGROUND", "0");
    expectSameFile(renderedFile(6), want);
    EXPECT_EQ(node->frames.bytesInMemory(), 0u);
    EXPECT_EQ(node->frames.bytesInFile(), 6u * 256 * 192 * 4);

    // Render end again, with no render start between, writes the same file.
    ASSERT_EQ(node->onRenderEnd(), 1);
    std::vector<uint8_t> again;
    ASSERT_TRUE(readFileBytes(file, again));
    expectSameFile(again, want);

    // A post-render script that flips the toggle has the frames encoded
    // again from the file.
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, [this, &c](fpreal) {
        setDither(!c.dither);
        return true;
    });
    expectSameFile(renderedFile(6), wantToggled);
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RenderEndFramesOnDisk,
    ::testing::Values(FramesOnDiskCase{"NearestBackground", false, true, "8"},
                      FramesOnDiskCase{"DitherBackground", true, true, "8"},
                      FramesOnDiskCase{"NearestBackgroundOneThread", false, true, "1"},
                      FramesOnDiskCase{"NearestAtTheEnd", false, false, "8"},
                      FramesOnDiskCase{"DitherAtTheEnd", true, false, "8"}),
    [](const auto &info) { return std::string(info.param.name); });

// The node goes while frames read back from the temporary file are in
// flight.
TEST_F(RenderEndBackground, NodeWithFramesOnDiskDeletedWhileTheThreadEncodes)
{
    const ScopedVariable threads("ZEMBRA_THREADS", "8");
    const ScopedVariable onDisk("ZEMBRA_FRAME_MEMORY", "0");
    comp->setPlane("C", slowNoise);
    setDither(true);
    node->onRenderStart(6, 0, 5.0 / 24);
    for (int f = 0; f < 6; ++f)
        ASSERT_EQ(node->onRenderFrame(f / 24.0, nullptr), 1);
    ASSERT_TRUE(out->destroyNode(node));
    node = nullptr;
    EXPECT_FALSE(fileExists(file));
}

}  // namespace
