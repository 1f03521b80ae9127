/*
 * Runs whole renders, or render end alone, and checks what is left: the file on disk, the messages
 * on the node, the frames it still holds and the script calls it made. Successful renders are
 * judged by decoding the file into screens, failed ones by their single message and by what
 * happened to a file already at the path. The order within render end matters to many cases,
 * because the post-render script runs before the file is written and so lets a test change the
 * conditions for the write. The last fixture gives the node a temporary name and a folder of its
 * own, to check writing beside the target and renaming over it.
 */
#include "RenderEndScene.h"

#include <TS_NewFilesStopped.h>
#include <TS_StrictGifCheck.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ScreenCase {
    const char *name;
    // A function rather than a clip, so the pictures are built when the test runs and not when the
    // cases are registered.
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
    // Stops the test here, since the checks below need a finished file; the list of script runs
    // shows how far the render got.
    ASSERT_TRUE(outcome.completed()) << describeScripts(node->getScriptRuns());
    EXPECT_TRUE(node->getErrors().empty());
    // Render end reads the frames without consuming them, which is what lets it be called a second
    // time.
    EXPECT_EQ(node->frames.count(), clip.pictures.size()) << "frames left in place";

    // Clips marked exact must come back unchanged, with dithering on as well as off. For the
    // others the reference encoder's screens are the standard, with the same dither setting.
    const std::vector<Picture> want = c.exact ? clip.pictures : referenceScreens(clip, c.dither);
    ASSERT_EQ(want.size(), clip.pictures.size());
    expectScreens(clip, want);
}

INSTANTIATE_TEST_SUITE_P(Clips, RenderEndScreens,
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
    // Runs after the earlier file is in place and before the render. It receives the fixture, so
    // it can change the path, the pictures, the frames or the size limit.
    std::function<void(RenderEnd &)> arrange;
    const char *message;
    FileAfter file;
};

void PrintTo(const EndFailureCase &c, std::ostream *os) { *os << c.name; }

class RenderEndFailure : public RenderEnd, public ::testing::WithParamInterface<EndFailureCase> {};

// The checks and their messages are the same whether the frames were encoded
// during the render or are encoded at its end.
void expectOneMessageAfterThePostRenderScript(RenderEnd &f, const EndFailureCase &c)
{
    // A reference, because an arrange step may give the fixture another path, as
    // FolderDoesNotExist does, and the checks at the end must look at that one.
    const std::string &file = f.file;
    const std::vector<uint8> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    // Written before the arrange step, so it goes to the fixture's original path. A case that
    // moves the path must therefore expect Absent.
    if (c.file == FileAfter::Earlier)
        writeFile(file, earlier);
    c.arrange(f);
    const HOST_RenderOutcome outcome = f.driver.render(*f.node, 1, 3);
    // Ends the size limit as soon as the render is over, so the checks do not run under it. Most
    // cases set none, and resetting an empty pointer does nothing.
    f.sizeLimit.reset();

    EXPECT_EQ(outcome.stop, HOST_RENDER_STOPPED_AT_END);
    // All three frames count as rendered even when encoding runs alongside them: the failure shows
    // at render end and does not cut the frames short.
    EXPECT_EQ(outcome.framesRendered, 3);
    const std::vector<OP_ErrorRecord> &errors = f.node->getErrors();
    // Must stop the test when the list is empty, since the next lines read its first element.
    ASSERT_EQ(errors.size(), 1u) << "have " << errors.size() << " messages, want one";
    EXPECT_EQ(errors[0].message, c.message);
    EXPECT_EQ(errors[0].code, 23);
    EXPECT_EQ(errors[0].severity, UT_ERROR_ABORT);
    const std::vector<ROP_ScriptRun> &runs = f.node->getScriptRuns();
    ASSERT_FALSE(runs.empty());
    // Frame 1 is at time 0, so the third and last frame is at 2/24. The script still runs in a
    // render that fails, because the message is attached after it; a message of abort severity
    // attached earlier would have kept it from running.
    EXPECT_TRUE(runs.back() == (ROP_ScriptRun{ROP_POST_RENDER_SCRIPT, 2.0 / 24}))
        << "the post-render script ran last, at the end time: " << describeScripts(runs);
    if (c.file == FileAfter::Absent) {
        EXPECT_FALSE(fileExists(file)) << file;
    } else {
        std::vector<uint8> have;
        EXPECT_TRUE(readFileBytes(file, have)) << file;
        EXPECT_EQ(have, earlier) << "the earlier file at " << file << " is untouched";
        // A write that fails partway must also remove its own partial file, not just spare the
        // target.
        EXPECT_EQ(temporaryFilesBeside(file), 0) << file;
    }
}

TEST_P(RenderEndFailure, AttachesOneMessageWithTheBackgroundThread)
{
    expectOneMessageAfterThePostRenderScript(*this, GetParam());
}

TEST_P(RenderEndFailure, AttachesOneMessageWithoutTheBackgroundThread)
{
    node->setBackgroundEncoding(false);
    expectOneMessageAfterThePostRenderScript(*this, GetParam());
}

// Noise compresses badly, so one frame outgrows any file buffer.
void showNoise(RenderEnd &f)
{
    f.comp->setPlane("C", [](fpreal t) {
        // Seeding from the frame number gives each frame its own noise, yet the same noise
        // whenever that frame is computed again.
        unsigned seed = 12345u + unsigned(std::lround(t * 24));
        // The seed is captured by reference so that it carries on from one value to the next; a
        // copy would not be changeable in this lambda.
        return makeRaster(128, 128, PXL_FLOAT32, PXL_PACK_RGB, [&seed](int, int, int) {
            seed = seed * 1103515245u + 12345u;
            // Uses bits 16 to 23, because the lowest bits of such a generator repeat after a short
            // period. The result runs from 0 to 255/256 and stays below 1.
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
                           // A default-constructed string object instead of one made from an empty
                           // text; both must end in the same message.
                           f.node->setString(UT_String(), CH_STRING_LITERAL, "output_file", 0, 0);
                       },
                       "Zembra: Invalid output gif file specified.", FileAfter::Absent},
        EndFailureCase{"FolderDoesNotExist",
                       [](RenderEnd &f) {
                           // Moves the fixture's own path as well, so the check for an absent file
                           // looks inside the missing folder.
                           f.file = testFileName("_missing") + "/out.gif";
                           f.setOutput(f.file);
                       },
                       "Zembra: Unable to initialize gif writer.", FileAfter::Absent},
        EndFailureCase{"CanvasWiderThan65535",
                       [](RenderEnd &f) {
                           // A GIF stores its canvas sides in 16 bits, so a width of 65536 would
                           // wrap to 0. One row is enough to go over the limit and keeps the
                           // picture small.
                           f.comp->setPlane(
                               "C", [](fpreal) { return makeSolid(GIF_maxCanvasSide + 1, 1); });
                       },
                       "Zembra: Unable to initialize gif writer.", FileAfter::Earlier},
        EndFailureCase{
            "FrameWithNoBytes",
            [](RenderEnd &f) { atRenderEnd(f, [](auto &frames) { frames[1].clear(); }); },
            "Zembra: Invalid raster frame data, zero size.", FileAfter::Earlier},
        EndFailureCase{
            "FrameOneByteShort",
            [](RenderEnd &f) { atRenderEnd(f, [](auto &frames) { frames[2].pop_back(); }); },
            "Zembra: Invalid raster frame data, invalid size.", FileAfter::Earlier},
        EndFailureCase{
            "FrameOneByteLong",
            [](RenderEnd &f) { atRenderEnd(f, [](auto &frames) { frames[0].push_back(0); }); },
            "Zembra: Invalid raster frame data, invalid size.", FileAfter::Earlier},
        EndFailureCase{"FirstBadFrameDecides",
                       [](RenderEnd &f) {
                           atRenderEnd(f, [](auto &frames) {
                               // The two faults have different messages, so the expected one shows
                               // that the frames are checked in order: the short frame at index 1
                               // is reported before the empty one at index 2.
                               frames[1].pop_back();
                               frames[2].clear();
                           });
                       },
                       "Zembra: Invalid raster frame data, invalid size.", FileAfter::Earlier},
        EndFailureCase{"DiskFullWhileWritingAFrame",
                       [](RenderEnd &f) {
                           showNoise(f);
                           // This Linux device can be opened but refuses writes as a full disk
                           // does, so the writer starts normally and fails once its buffer is
                           // flushed.
                           f.setOutput("/dev/full");
                       },
                       "Zembra: Unable to write a gif frame.", FileAfter::Absent},
        EndFailureCase{"DiskFullInTheOutputFolder",
                       [](RenderEnd &f) {
                           showNoise(f);
                           // A frame has 128 x 128 = 16384 pixels of noise, far more than 4096
                           // bytes can hold, so the limit is hit in the middle of a frame. The
                           // target is an ordinary path here, which lets the case check the
                           // earlier file too.
                           f.sizeLimit = std::make_unique<TS_FileSizeLimit>(4096);
                       },
                       "Zembra: Unable to write a gif frame.", FileAfter::Earlier},
        // The header alone stays in the file buffer until the file is closed.
        EndFailureCase{"DiskFullWhenFinishing",
                       [](RenderEnd &f) {
                           f.setOutput("/dev/full");
                           // With no frames the whole file is 20 bytes, too few to force a flush
                           // while writing, so the failure can only appear on closing.
                           atRenderEnd(f, [](auto &frames) { frames.clear(); });
                       },
                       "Zembra: Unable to finalize gif writer.", FileAfter::Absent}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RenderEnd, NoFramesGiveTheTwentyByteFile)
{
    // A last frame below the first makes an empty range, so render start is followed directly by
    // render end.
    const HOST_RenderOutcome outcome = driver.render(*node, 1, 0);
    ASSERT_TRUE(outcome.completed())
        << (node->getErrors().empty() ? std::string("no message") : node->getErrors()[0].message);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(file, bytes));
    EXPECT_EQ(bytes.size(), 20u);
    // giflib refuses a file without images, so the strict reader checks it.
    std::vector<TS_ImageData> images;
    std::string why;
    ASSERT_TRUE(checkGifBytes(bytes, images, why)) << why;
    EXPECT_TRUE(images.empty());
    // The size check above reports a mismatch but lets the test go on, so this one guards the
    // reads up to index 9.
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    // After the six signature bytes come the width and the height, two bytes each; the combined
    // value is 0 only if all four bytes are.
    EXPECT_EQ(bytes[6] | bytes[7] | bytes[8] | bytes[9], 0) << "a 0 x 0 canvas";
}

TEST_F(RenderEnd, SecondRenderEndWritesTheSameFileAgain)
{
    setDither(true);
    ASSERT_TRUE(renderClip(gradients()).completed());
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(readFileBytes(file, first));
    // Takes the first file away, so that one found later can only come from the second render end.
    ASSERT_EQ(std::remove(file.c_str()), 0);

    // Called with no new start or frames, so it has to work from the frames still held by the
    // node.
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
    // Renders the same four frames with fixed settings and returns the bytes, giving one reference
    // file for each dither mode.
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
    // If both modes gave the same bytes, the comparison further down could not show which value
    // was read.
    ASSERT_FALSE(dithered == plain) << "the clip must tell the two modes apart";

    std::vector<fpreal> fileTimes, ditherTimes;
    // Answers differently at any time but 0 and records each time asked for. The render ends at
    // 3/24, so a node that read the name at the end time would write to the late path.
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
    // A single evaluation: the name is not read at render start, nor again while the file is
    // written.
    EXPECT_EQ(fileTimes, (std::vector<fpreal>{0}));
    // Once at render end, and once at render start for the encoding during
    // the render.
    EXPECT_EQ(ditherTimes, (std::vector<fpreal>{0, 0}));
}

struct SeverityCase {
    const char *name;
    UT_ErrorSeverity severity;
    // Whether the post-render script is expected to run; the file is expected in all three cases.
    bool postRender;
};

void PrintTo(const SeverityCase &c, std::ostream *os) { *os << c.name; }

class RenderEndSeverity : public RenderEnd, public ::testing::WithParamInterface<SeverityCase> {};

TEST_P(RenderEndSeverity, FromFourSkipsThePostRenderScriptButWritesTheFile)
{
    const SeverityCase &c = GetParam();
    // The message is attached before the render starts, so its severity is already in place when
    // render end decides about the script.
    driver.setBeforeStart([&c](ROP_Node &n) { n.appendError(c.severity, 1, "attached by test"); });
    ASSERT_TRUE(renderClip(fewColours()).completed());
    const std::vector<ROP_ScriptRun> &runs = node->getScriptRuns();
    // The test for an empty list comes first because back() must not be called on one, and a
    // skipped script may leave the list empty.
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
        // Looks for the file while the script is running. Frame 6 is at 5/24, so the time times 24
        // prints as 5.000000, and the single entry expected below also shows that the script ran
        // once.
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
    // What onRenderEnd returns: 1 when it succeeds, 0 when it fails.
    int result;
    bool written;
};

void PrintTo(const ThrowCase &c, std::ostream *os) { *os << c.name; }

class RenderEndThrow : public RenderEnd, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(RenderEndThrow, NoExceptionLeavesTheRenderEnd)
{
    const ThrowCase &c = GetParam();
    // A normal render fills the node with two frames first. The throwing function is installed
    // only afterwards, so it affects the direct call to render end alone.
    ASSERT_TRUE(driver.render(*node, 1, 2).completed());
    ASSERT_EQ(std::remove(file.c_str()), 0);
    c.arrange(*this);
    // Neither of the possible results, so an exception that escapes cannot look like a returned
    // value.
    int result = -1;
    EXPECT_NO_THROW(result = node->onRenderEnd());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(fileExists(file), c.written);
    // The frames stay on the node even when render end fails.
    EXPECT_EQ(node->frames.count(), 2u);
}

// A throwing script counts for no more than one that returns false, so the file is still written.
// Without a file name there is nowhere to write, so that exception becomes a failed render end.
INSTANTIATE_TEST_SUITE_P(Hooks, RenderEndThrow,
                         ::testing::Values(ThrowCase{"PostRenderScript",
                                                     [](RenderEnd &f) {
                                                         f.node->setScriptHook(
                                                             ROP_POST_RENDER_SCRIPT,
                                                             [](fpreal) -> bool {
                                                                 throw std::runtime_error("x");
                                                             });
                                                     },
                                                     1, true},
                                           ThrowCase{"FileNameEvaluation",
                                                     [](RenderEnd &f) {
                                                         f.node->setStringFunction(
                                                             "output_file",
                                                             [](fpreal) -> std::string {
                                                                 throw std::bad_alloc();
                                                             });
                                                     },
                                                     0, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A program that gives the node a temporary name through its controls has
// the file written under it beside the target and renamed over the target;
// a host gives none. The folder is the test's own, as some cases take its
// changes away.
class RenderEndWithAName : public RenderEnd {
public:
    RenderEndWithAName() : folder(testFileName("_folder"))
    {
        // Clears what an interrupted earlier run may have left, since the tests count the
        // temporary files in this folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Replaces the path the base fixture chose, so its helpers check the file in this folder.
        file = folder + "/out.gif";
        setOutput(file);
    }
    ~RenderEndWithAName() override { std::filesystem::remove_all(folder); }

    const std::string folder;
    // Made from the target's file name and a fixed number, so the test knows in advance which name
    // to look for. It is a bare name without a folder.
    const std::string name = GIF_TemporaryName::of("out.gif", 0x00c0ffeeu);
};

TEST_F(RenderEndWithAName, WritesTheFileUnderTheNameGiven)
{
    // Encoding at render end reports the frames encoded before the file is
    // closed, while it is still under its temporary name.
    node->setBackgroundEncoding(false);
    node->setTemporaryName(name);
    bool underTheName = false;
    int temporaryFiles = 0;
    // Records what is on disk during encoding for the checks after the render; if it is called
    // more than once, the last call's findings stay.
    node->setFramesEncodedCallback([&](int64) {
        underTheName = fileExists(folder + "/" + name);
        temporaryFiles = temporaryFilesBeside(file);
    });
    const Clip clip = fewColours();
    ASSERT_TRUE(renderClip(clip).completed()) << node->getErrors().size() << " messages";
    EXPECT_TRUE(underTheName);
    // One file in all, so the node used the given name and made no temporary file under another.
    EXPECT_EQ(temporaryFiles, 1);
    EXPECT_FALSE(node->replaceFailed());
    expectScreens(clip, clip.pictures);
    EXPECT_EQ(temporaryFilesBeside(file), 0);
}

// A folder that takes no new file at render end: with a name given, the
// render fails and the earlier file stays whole; a host's node, given none,
// rewrites the file in place as it always has.
struct LockedFolderCase {
    const char *name;
    bool nameGiven;
    bool completes;
};

void PrintTo(const LockedFolderCase &c, std::ostream *os) { *os << c.name; }

class RenderEndInALockedFolder : public RenderEndWithAName,
                                 public ::testing::WithParamInterface<LockedFolderCase> {};

TEST_P(RenderEndInALockedFolder, RewritesInPlaceOnlyWithoutAName)
{
    const LockedFolderCase &c = GetParam();
    const std::vector<uint8> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    writeFile(file, earlier);
    if (c.nameGiven)
        node->setTemporaryName(name);
    std::unique_ptr<TS_NewFilesStopped> stop;
    // The script is the last step under the test's control before the file is written, so the
    // frames are rendered normally and only the writing meets the locked folder.
    node->setScriptHook(ROP_POST_RENDER_SCRIPT, [&](fpreal) {
        stop = std::make_unique<TS_NewFilesStopped>(folder);
        return true;
    });
    const Clip clip = fewColours();
    const HOST_RenderOutcome outcome = renderClip(clip);
    // The pointer is filled only inside the script, so it has to be checked before it is used
    // below.
    ASSERT_TRUE(stop) << "the post-render script did not run";
    if (!stop->stopped())
        GTEST_SKIP() << "a folder cannot be made to refuse new files here";
    // Lifts the block before the checks, once the render's outcome is known.
    stop.reset();

    EXPECT_EQ(outcome.completed(), c.completes);
    EXPECT_EQ(temporaryFilesBeside(file), 0);
    if (c.completes) {
        EXPECT_TRUE(node->getErrors().empty());
        // A rewrite in place has no earlier file to fall back on, so the new contents must be
        // complete.
        expectScreens(clip, clip.pictures);
        return;
    }
    const std::vector<OP_ErrorRecord> &errors = node->getErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Zembra: Unable to initialize gif writer.");
    std::vector<uint8> have;
    EXPECT_TRUE(readFileBytes(file, have));
    EXPECT_EQ(have, earlier);
}

INSTANTIATE_TEST_SUITE_P(Names, RenderEndInALockedFolder,
                         ::testing::Values(LockedFolderCase{"NameGiven", true, false},
                                           LockedFolderCase{"AsInAHost", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A complete file that cannot be renamed over its target is told apart
// from one that could not be written, with the rename's errno; the next
// render that succeeds clears it.
TEST_F(RenderEndWithAName, RenameThatFailsIsToldApart)
{
    node->setBackgroundEncoding(false);
    node->setTemporaryName(name);
    node->setFramesEncodedCallback([this](int64) {
        // Puts a folder where the target should be after the frames are encoded but before the
        // rename, so the temporary file is written in full and only the rename fails. A repeated
        // call does no harm, as creating an existing folder is not an error.
        std::filesystem::create_directory(file);
        // A file inside keeps the folder from being removed or replaced as an empty one could be.
        writeFile(file + "/inside", {'x'});
    });
    const Clip clip = fewColours();
    EXPECT_FALSE(renderClip(clip).completed());
    const std::vector<OP_ErrorRecord> &errors = node->getErrors();
    ASSERT_EQ(errors.size(), 1u);
    // The same message as for a file that could not be closed, so only replaceFailed() tells the
    // two apart.
    EXPECT_EQ(errors[0].message, "Zembra: Unable to finalize gif writer.");
    EXPECT_TRUE(node->replaceFailed());
    EXPECT_NE(node->writeError(), 0);
    // The finished temporary file is removed after the failed rename.
    EXPECT_EQ(temporaryFilesBeside(file), 0);

    std::filesystem::remove_all(file);
    // The callback has to go as well as the folder, or the next render would put the obstacle
    // back.
    node->setFramesEncodedCallback(nullptr);
    EXPECT_TRUE(renderClip(clip).completed());
    // The same node is used again, so these checks show that a success clears both the flag and
    // the stored error.
    EXPECT_FALSE(node->replaceFailed());
    EXPECT_EQ(node->writeError(), 0);
}

}  // namespace
