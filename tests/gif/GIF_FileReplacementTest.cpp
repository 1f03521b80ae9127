// The user's file at the output path is replaced only by a complete file:
// every way a write can end early leaves an earlier file as it was and no
// temporary file behind.

#include "GIF_Limits.h"
#include "GIF_StreamWriter.h"

#include "GIF_TestFrames.h"
#include "TS_FileSizeLimit.h"
#include "TS_GifDecoder.h"
#include "TS_NewFilesStopped.h"
#include "TS_TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Edge length of the frames in most tests here; FailedWrite takes a larger one for its alpha
// cases. Two things bound it: two coded frames must fit in a pipe's buffer, since the pipe test
// writes and reads on one thread, and one coded frame must exceed 400 bytes, or the limit of 400
// would not strike inside addFrame.
const int32_t side = 48;

// A folder of the test's own, removed with everything in it.
class Folder {
public:
    explicit Folder(const std::string &name) : path(temporaryPath(name))
    {
        // Clears what a run that ended without the destructor may have left. The tests compare
        // entries() with exact lists, so one stale file would fail them. remove_all on a path that
        // does not exist is no error.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }

    // Only joins the path; nothing is created, so a test can also ask for a file in a subfolder
    // that does not exist, such as "missing/out.gif".
    std::string file(const std::string &name) const { return (fs::path(path) / name).string(); }

    // Lists the names directly in the folder, without descending into subfolders. Comparing the
    // whole list is how the tests notice a temporary file left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted to compare equal with a
        // literal vector. Tests that expect a temporary name list it before "out.gif" or
        // "real.gif" for the same reason.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Const, so the folder the destructor removes is the one the constructor made.
    const std::string path;
};

// A failed read is recorded with EXPECT, as ASSERT cannot be used in a function that returns a
// value. The caller goes on with whatever was read, so a comparison after it may report a second
// failure.
std::vector<uint8_t> bytesOf(const std::string &path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    return bytes;
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // The stream is closed when the function returns, so the bytes are in the file before the
    // caller looks at it. Binary mode keeps them unaltered.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// What a user already has at the path: a complete GIF of other frames.
std::vector<uint8_t> writeEarlierFile(const std::string &path)
{
    // An 8 by 8 frame with a seed of its own makes the content differ from what the tests write
    // later, so a file that was replaced cannot pass for the earlier one. The bytes are read back
    // from disk for the caller to compare with.
    GIF_StreamWriter writer;
    const std::vector<uint8_t> frame = photoFrame(8, 8, 77);
    EXPECT_TRUE(writer.open(path.c_str(), 8, 8, 0));
    EXPECT_TRUE(writer.addFrame(frame.data(), 8, 8, 0, 8, false));
    EXPECT_TRUE(writer.close());
    return bytesOf(path);
}

// Two frames of the test's size, written completely.
bool writeTwoFrames(const std::string &path, uint32_t seed)
{
    // The seed decides both frames (seed and seed + 1), so two calls with the same seed must give
    // identical files. The tests rely on this to compare a replaced file with one written
    // elsewhere.
    GIF_StreamWriter writer;
    const std::vector<uint8_t> first = photoFrame(side, side, seed);
    const std::vector<uint8_t> second = photoFrame(side, side, seed + 1);
    // The chain stops at the first step that fails; the writer is then destroyed with its file
    // unfinished, and the caller sees false.
    return writer.open(path.c_str(), side, side, 0) &&
           writer.addFrame(first.data(), side, side, 0, 8, false) &&
           writer.addFrame(second.data(), side, side, 0, 8, true) && writer.close();
}

TEST(FileReplacement, CompleteFileReplacesTheEarlierOne)
{
    const Folder folder("replace_complete");
    const std::string path = folder.file("out.gif");
    writeEarlierFile(path);
    ASSERT_TRUE(writeTwoFrames(path, 5));

    // The reference is written where no file was before. Equal bytes then show that nothing of the
    // earlier file, neither content nor length, shaped the result.
    const Folder alone("replace_alone");
    ASSERT_TRUE(writeTwoFrames(alone.file("out.gif"), 5));
    EXPECT_EQ(bytesOf(path), bytesOf(alone.file("out.gif")));
    // Equality alone would also hold for two files broken in the same way, so the result is
    // decoded as well and must hold both frames.
    TS_GifFile decoded;
    std::string error;
    ASSERT_TRUE(decodeGifFile(path, decoded, error)) << error;
    EXPECT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.gif"});
}

TEST(FileReplacement, TemporaryFileLiesBesideTheTargetWhileWriting)
{
    const Folder folder("replace_beside");
    const std::string path = folder.file("shot.gif");
    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 4, 4, 0));
    // Listed while the writer is still open. Exactly one entry means that the target does not
    // exist yet, only the file being written. The size check has to be an ASSERT because during[0]
    // is read next.
    const std::vector<std::string> during = folder.entries();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(GIF_TemporaryName::matchesTarget(during[0], "shot.gif")) << during[0];
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"shot.gif"});
}

// The ways a write can stop before the target is replaced. The first two never call close and
// leave the cleanup to the destructor; in the others close is called and must return false.
enum class Ending {
    destroyedBeforeAnyFrame,
    destroyedAfterAFrame,
    diskFullInAFrame,
    diskFullForTheTrailer,
    targetBecameAFolder,
};

// The name serves both as the suffix of the test's name and as part of its folder names, so it
// must be unique and use only characters valid in a test name.
struct EndingCase {
    const char *name;
    Ending ending;
    // What lastFailure() must give at the step that fails. The two destroyed cases have no such
    // step and do not check it, hence none.
    GIF_Failure failure;
};

// GoogleTest finds this overload by argument lookup and prints the case by its name; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const EndingCase &c, std::ostream *os) { *os << c.name; }

class UnfinishedFile : public testing::TestWithParam<EndingCase> {};

TEST_P(UnfinishedFile, LeavesTheEarlierFileAndNoTemporaryFile)
{
    const EndingCase &c = GetParam();
    const Folder folder(std::string("replace_") + c.name);
    const std::string path = folder.file("out.gif");
    const std::vector<uint8_t> earlier = writeEarlierFile(path);
    const std::vector<uint8_t> frame = photoFrame(side, side, 3);

    // The size of the complete file, so that a limit can cut it at its last
    // byte.
    const Folder sizing(std::string("sizing_") + c.name);
    {
        GIF_StreamWriter writer;
        ASSERT_TRUE(writer.open(sizing.file("out.gif").c_str(), side, side, 0));
        ASSERT_TRUE(writer.addFrame(frame.data(), side, side, 0, 8, false));
        ASSERT_TRUE(writer.close());
    }
    // The same frame with the same arguments codes to the same bytes, so this is also the size the
    // writer under test would reach.
    const rlim_t completeSize = bytesOf(sizing.file("out.gif")).size();

    {
        // The inner block matters: the writer must be destroyed before the checks after it, since
        // in the destroyed cases its destructor is what removes the temporary file.
        GIF_StreamWriter writer;
        ASSERT_TRUE(writer.open(path.c_str(), side, side, 0));
        switch (c.ending) {
        case Ending::destroyedBeforeAnyFrame:
            break;
        case Ending::destroyedAfterAFrame:
            ASSERT_TRUE(writer.addFrame(frame.data(), side, side, 0, 8, false));
            break;
        case Ending::diskFullInAFrame: {
            // Far below the size of one coded frame, so the write fails within addFrame. The limit
            // lasts to the end of this case and so covers close as well.
            const TS_FileSizeLimit limit(400);
            EXPECT_FALSE(writer.addFrame(frame.data(), side, side, 0, 8, false));
            EXPECT_EQ(writer.lastFailure(), c.failure);
            EXPECT_FALSE(writer.close());
            // The reason changes between the two calls: addFrame reports the write that failed,
            // while close reports that the file can no longer be finished.
            EXPECT_EQ(writer.lastFailure(), GIF_Failure::write)
                << "the frame that failed keeps the file from being finished";
            break;
        }
        case Ending::diskFullForTheTrailer: {
            // A GIF ends in a one-byte trailer. For a complete file of 3000 bytes the limit would
            // be 2999: the frame fits whole, addFrame succeeds, and only the last byte written by
            // close goes over.
            const TS_FileSizeLimit limit(completeSize - 1);
            ASSERT_TRUE(writer.addFrame(frame.data(), side, side, 0, 8, false));
            EXPECT_FALSE(writer.close());
            EXPECT_EQ(writer.lastFailure(), c.failure);
            break;
        }
        case Ending::targetBecameAFolder:
            ASSERT_TRUE(writer.addFrame(frame.data(), side, side, 0, 8, false));
            // The file has to go first, as a directory cannot be created over it. The file put
            // inside shows afterwards that the failed replacement left the folder's content alone.
            fs::remove(path);
            fs::create_directory(path);
            writeBytes(path + "/inside", earlier);
            EXPECT_FALSE(writer.close());
            EXPECT_EQ(writer.lastFailure(), c.failure);
            EXPECT_EQ(bytesOf(path + "/inside"), earlier);
            // Checked while the writer still exists, so it is close that must have removed the
            // temporary file, not the destructor.
            EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.gif"});
            // Skips the common checks below: the path is a folder now, and reading it as the
            // earlier file would fail.
            return;
        }
    }
    EXPECT_EQ(bytesOf(path), earlier);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.gif"});
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UnfinishedFile,
    testing::Values(
        EndingCase{"DestroyedBeforeAnyFrame", Ending::destroyedBeforeAnyFrame, GIF_Failure::none},
        EndingCase{"DestroyedAfterAFrame", Ending::destroyedAfterAFrame, GIF_Failure::none},
        EndingCase{"DiskFullInAFrame", Ending::diskFullInAFrame, GIF_Failure::flush},
        EndingCase{"DiskFullForTheTrailer", Ending::diskFullForTheTrailer, GIF_Failure::flush},
        EndingCase{"TargetBecameAFolder", Ending::targetBecameAFolder, GIF_Failure::replace}),
    [](const testing::TestParamInfo<EndingCase> &info) { return info.param.name; });

mode_t modeOf(const std::string &path)
{
    // stat follows links, so this is the mode of the file itself. The mask 07777 drops the file
    // type bits and keeps the permissions with the setuid, setgid and sticky bits. If stat fails,
    // the zeroed struct gives 0.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(FileReplacement, KeepsThePermissionsOfTheReplacedFile)
{
    const Folder folder("replace_mode");
    const std::string path = folder.file("out.gif");
    writeEarlierFile(path);
    // A mode unlike the usual default: with a mask of 022 a newly created file would get 0644, so
    // finding 0640 afterwards shows it was carried over from the replaced file.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(writeTwoFrames(path, 9));
    EXPECT_EQ(modeOf(path), mode_t(0640));

    // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the new file must have 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    const std::string fresh = folder.file("new.gif");
    ASSERT_TRUE(writeTwoFrames(fresh, 9));
    EXPECT_EQ(modeOf(fresh), mode_t(0666 & ~mask));
}

TEST(FileReplacement, SymbolicLinkKeepsPointingAtTheNewFile)
{
    const Folder linkFolder("replace_link");
    const Folder targetFolder("replace_link_target");
    const std::string target = targetFolder.file("real.gif");
    const std::string link = linkFolder.file("out.gif");
    writeEarlierFile(target);
    // The link's text is relative to the folder that holds the link. The writer must resolve it
    // from there; taken from the working directory it would lead elsewhere.
    fs::create_symlink(fs::relative(target, linkFolder.path), link);

    ASSERT_TRUE(writeTwoFrames(link, 11));
    // symlink_status looks at the link itself. A rename onto the link's own path would have turned
    // it into a regular file and left the target with its old content.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    const Folder alone("replace_link_alone");
    ASSERT_TRUE(writeTwoFrames(alone.file("out.gif"), 11));
    EXPECT_EQ(bytesOf(target), bytesOf(alone.file("out.gif")));
    EXPECT_EQ(linkFolder.entries(), std::vector<std::string>{"out.gif"});
    EXPECT_EQ(targetFolder.entries(), std::vector<std::string>{"real.gif"});
}

TEST(FileReplacement, DeviceIsWrittenInPlace)
{
    ASSERT_TRUE(writeTwoFrames("/dev/null", 2));
    // Replacing the path as for a regular file would put an ordinary file where the device was.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// /dev/stdout into a pipe leads to such a link, whose text ("pipe:[N]")
// names no file in /proc/self/fd; the writer reaches the pipe all the same.
TEST(FileReplacement, PipeReachedThroughItsDescriptorIsWrittenInPlace)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
    // Two frames of the test's size fit in the pipe's buffer, so the
    // writer never waits for the reader below.
    ASSERT_TRUE(writeTwoFrames(path, 5));
    // read returns 0 only when no write end is open any more. Without this close the loop below
    // would wait forever after the last byte.
    close(ends[1]);
    std::vector<uint8_t> streamed;
    uint8_t chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
        streamed.insert(streamed.end(), chunk, chunk + got);
    close(ends[0]);

    const Folder alone("replace_pipe_alone");
    ASSERT_TRUE(writeTwoFrames(alone.file("out.gif"), 5));
    EXPECT_EQ(streamed, bytesOf(alone.file("out.gif")));
}

TEST(FileReplacement, TwoWritersToOnePathLeaveOneCompleteFile)
{
    const Folder folder("replace_two");
    const std::string path = folder.file("out.gif");
    const std::vector<uint8_t> a = photoFrame(side, side, 21);
    const std::vector<uint8_t> b = photoFrame(side, side, 22);
    // Both are open at once on one path, so each needs a temporary file of its own. Their frames
    // are added in turn, and a shared file would mix them.
    GIF_StreamWriter first;
    GIF_StreamWriter second;
    ASSERT_TRUE(first.open(path.c_str(), side, side, 0));
    ASSERT_TRUE(second.open(path.c_str(), side, side, 0));
    ASSERT_TRUE(first.addFrame(a.data(), side, side, 0, 8, false));
    ASSERT_TRUE(second.addFrame(b.data(), side, side, 0, 8, false));
    ASSERT_TRUE(first.addFrame(b.data(), side, side, 0, 8, false));
    ASSERT_TRUE(first.close());
    // The later close wins: first has put its two-frame file at the path, and second replaces it.
    // The result must therefore equal a file holding the single frame b.
    ASSERT_TRUE(second.close());

    const Folder alone("replace_two_alone");
    {
        GIF_StreamWriter writer;
        ASSERT_TRUE(writer.open(alone.file("out.gif").c_str(), side, side, 0));
        ASSERT_TRUE(writer.addFrame(b.data(), side, side, 0, 8, false));
        ASSERT_TRUE(writer.close());
    }
    EXPECT_EQ(bytesOf(path), bytesOf(alone.file("out.gif")));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.gif"});
}

// A name the caller gave is the one the file is written under, beside the
// final target of a link as a drawn one is, and is then free again for the
// next file.
TEST(GivenTemporaryName, IsTheNameTheFileIsWrittenUnder)
{
    const Folder linkFolder("given_link");
    const Folder folder("given_target");
    const std::string link = linkFolder.file("out.gif");
    writeEarlierFile(folder.file("real.gif"));
    fs::create_symlink(folder.file("real.gif"), link);
    // The name is made from "real.gif", the final target, and not from the link's "out.gif",
    // because the temporary file lies beside the target.
    const std::string name = GIF_TemporaryName::of("real.gif", 0x00c0ffeeu);
    const std::vector<uint8_t> frame = photoFrame(side, side, 4);

    GIF_StreamWriter writer;
    // Set once, before the loop. The second pass shows that the name stays in force after close
    // and that the first file no longer occupies it.
    writer.setTemporaryName(name);
    for (int file = 0; file < 2; ++file) {
        ASSERT_TRUE(writer.open(link.c_str(), side, side, 0)) << "file " << file;
        // The outer parentheses keep the macro from splitting the initialiser list at its comma.
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{name, "real.gif"}));
        EXPECT_EQ(linkFolder.entries(), std::vector<std::string>{"out.gif"});
        ASSERT_TRUE(writer.addFrame(frame.data(), side, side, 0, 8, false));
        ASSERT_TRUE(writer.close());
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"real.gif"});
    }
    const Folder alone("given_alone");
    {
        GIF_StreamWriter drawn;
        ASSERT_TRUE(drawn.open(alone.file("out.gif").c_str(), side, side, 0));
        ASSERT_TRUE(drawn.addFrame(frame.data(), side, side, 0, 8, false));
        ASSERT_TRUE(drawn.close());
    }
    EXPECT_EQ(bytesOf(folder.file("real.gif")), bytesOf(alone.file("out.gif")));
}

// A given name that is taken, or that is not a temporary name for the
// target, fails open and touches no file: the name is never put aside for
// another, nor a file under it opened.
struct RefusedName {
    const char *caseName;
    std::string name;
    // Whether a file already exists under the name when open is called. The other cases are
    // refused for the name itself.
    bool taken;
};

void PrintTo(const RefusedName &c, std::ostream *os) { *os << c.caseName; }

class GivenTemporaryNameRefused : public testing::TestWithParam<RefusedName> {};

TEST_P(GivenTemporaryNameRefused, FailsOpenAndTouchesNothing)
{
    const RefusedName &c = GetParam();
    const Folder folder(std::string("given_refused_") + c.caseName);
    const std::string path = folder.file("out.gif");
    const std::vector<uint8_t> earlier = writeEarlierFile(path);
    std::vector<std::string> before = {"out.gif"};
    if (c.taken) {
        writeBytes(folder.file(c.name), earlier);
        // Put in front because entries() is sorted and the temporary name comes before "out.gif".
        before.insert(before.begin(), c.name);
    }
    GIF_StreamWriter writer;
    writer.setTemporaryName(c.name);
    EXPECT_FALSE(writer.open(path.c_str(), 4, 4, 0));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::open);
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(bytesOf(path), earlier);
    if (c.taken) {
        EXPECT_EQ(bytesOf(folder.file(c.name)), earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, GivenTemporaryNameRefused,
    testing::Values(
        RefusedName{"Taken", GIF_TemporaryName::of("out.gif", 0x0badf00du), true},
        RefusedName{"OfAnotherTarget", GIF_TemporaryName::of("other.gif", 0x0badf00du), false},
        RefusedName{"NotATemporaryName", "out.gif.part", false},
        RefusedName{"InAnotherFolder", "../" + GIF_TemporaryName::of("out.gif", 1u), false}),
    [](const testing::TestParamInfo<RefusedName> &info) { return info.param.caseName; });

// An existing file whose folder takes no new file is rewritten in place by
// default, as it always could be; a writer told never to fails open
// instead and leaves the file whole. A stream is written in place either
// way.
TEST(RewriteInPlace, CanBeRefused)
{
    const Folder folder("in_place");
    const std::string path = folder.file("out.gif");
    const std::vector<uint8_t> earlier = writeEarlierFile(path);
    TS_NewFilesStopped stop(folder.path);
    // If new files can still be created in the folder, open would take the ordinary replacing
    // route and the checks below would not test rewriting in place.
    if (!stop.stopped())
        GTEST_SKIP() << "a folder cannot be made to refuse new files here";

    GIF_StreamWriter refusing;
    refusing.setRewriteInPlace(false);
    EXPECT_FALSE(refusing.open(path.c_str(), side, side, 0));
    EXPECT_EQ(refusing.lastFailure(), GIF_Failure::open);
    EXPECT_EQ(bytesOf(path), earlier);
    // The same writer, still told not to rewrite in place, can be used again after the failed
    // open, and a device is not subject to that setting.
    ASSERT_TRUE(refusing.open("/dev/null", side, side, 0));
    EXPECT_TRUE(refusing.close());

    // Has to run before release(), while the folder still takes no new file; only then does
    // success mean that the file was rewritten in place.
    EXPECT_TRUE(writeTwoFrames(path, 6));
    stop.release();
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.gif"});
    const Folder alone("in_place_alone");
    ASSERT_TRUE(writeTwoFrames(alone.file("out.gif"), 6));
    EXPECT_EQ(bytesOf(path), bytesOf(alone.file("out.gif")));
}

TEST(FailureReason, SaysWhichStepFailed)
{
    const Folder folder("reason");
    const std::vector<uint8_t> frame = photoFrame(4, 4, 1);
    GIF_StreamWriter writer;
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::none);
    // One writer goes through all the steps, so each expected reason must replace the one before
    // it. The width here is one above the largest side allowed.
    EXPECT_FALSE(writer.open(folder.file("out.gif").c_str(), GIF_maxCanvasSide + 1, 1, 0));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::refusedArgument);
    // Two ways for open itself to fail: the parent folder does not exist, then the target is a
    // folder. After both no file is open, so close is refused as a call made at the wrong time.
    EXPECT_FALSE(writer.open(folder.file("missing/out.gif").c_str(), 4, 4, 0));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::open);
    EXPECT_FALSE(writer.open(folder.path.c_str(), 4, 4, 0));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::open);
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::refusedArgument);

    // On Linux /dev/full opens normally and fails each write with ENOSPC, so the failure can only
    // show once data is written. The successful open also resets the reason to none.
    ASSERT_TRUE(writer.open("/dev/full", 4, 4, 0));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::none);
    // Two rows do not match the canvas of four. The refusal does not spoil the file: the next
    // call, with the right size, still gets as far as writing and fails with flush. Only after
    // that do calls report write.
    EXPECT_FALSE(writer.addFrame(frame.data(), 4, 2, 0, 8, false));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::refusedArgument);
    EXPECT_FALSE(writer.addFrame(frame.data(), 4, 4, 0, 8, false));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::flush);
    EXPECT_FALSE(writer.addFrame(frame.data(), 4, 4, 0, 8, false));
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::write);
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(writer.lastFailure(), GIF_Failure::write);
}

// The errno of the write that failed is kept for the caller to name the
// cause, from a frame coded on the calling thread or by the pool, and from
// the trailer, or from a block held back for alpha as transparency; it stays
// after close, and a file that was written has none.
enum class WriteFault { fullDevice, fileSizeLimitInAFrame, fileSizeLimitForTheTrailer, readerGone };

struct WriteErrorCase {
    const char *name;
    WriteFault fault;
    int32_t threads;
    int error;
    // Alpha as transparency holds each frame's block until the next frame.
    bool alpha = false;
};

void PrintTo(const WriteErrorCase &c, std::ostream *os) { *os << c.name; }

class FailedWrite : public testing::TestWithParam<WriteErrorCase> {};

TEST_P(FailedWrite, KeepsTheErrnoOfTheFirstWriteThatFailed)
{
    const WriteErrorCase &c = GetParam();
    const Folder folder(std::string("errno_") + c.name);
    // A held block larger than the stream's buffer fails in its own write.
    const int32_t edge = c.alpha ? 256 : side;
    const std::vector<uint8_t> frame = photoFrame(edge, edge, 3);
    // The same frame twice. With alpha the first block is written only when the second frame
    // arrives, so a single frame would not bring out the failure in addFrames.
    const uint8_t *frames[] = {frame.data(), frame.data()};
    const int32_t delays[] = {0, 0};
    // -1 marks that no pipe was made, so the close after the writing is skipped in the other
    // cases.
    int ends[2] = {-1, -1};
    std::string path = folder.file("out.gif");
    if (c.fault == WriteFault::fullDevice)
        path = "/dev/full";
    if (c.fault == WriteFault::readerGone) {
        ASSERT_EQ(pipe(ends), 0);
        // Only the read end is closed here. The write end must stay open while the writer works,
        // because the path names it by its descriptor number.
        close(ends[0]);
        path = "/proc/self/fd/" + std::to_string(ends[1]);
    }
    // A write to a pipe without a reader fails with EPIPE instead of
    // ending the test.
    void (*previousPipeHandler)(int) = std::signal(SIGPIPE, SIG_IGN);

    GIF_StreamWriter writer;
    ASSERT_TRUE(writer.setThreadCount(c.threads));
    writer.setAlpha(c.alpha);
    ASSERT_TRUE(writer.open(path.c_str(), edge, edge, 0));
    EXPECT_EQ(writer.writeError(), 0);
    size_t failedFrame = 0;
    {
        // Held by pointer because the limit starts at different moments, or not at all. It ends
        // with this block, after close has failed and before next.gif is written, which must
        // succeed.
        std::unique_ptr<TS_FileSizeLimit> limit;
        if (c.fault == WriteFault::fileSizeLimitInAFrame)
            limit = std::make_unique<TS_FileSizeLimit>(400);
        if (c.fault == WriteFault::fileSizeLimitForTheTrailer) {
            ASSERT_TRUE(writer.addFrames(frames, delays, 2, edge, edge, 8, false, failedFrame));
            // Set only after both frames were accepted. No further byte may be written to the
            // file, so the failure first shows in close; until then writeError() stays 0.
            limit = std::make_unique<TS_FileSizeLimit>(0);
            EXPECT_EQ(writer.writeError(), 0);
        } else {
            EXPECT_FALSE(writer.addFrames(frames, delays, 2, edge, edge, 8, false, failedFrame));
        }
        EXPECT_FALSE(writer.close());
    }
    std::signal(SIGPIPE, previousPipeHandler);
    if (ends[1] != -1)
        close(ends[1]);
    // Read after close on purpose: the errno of the first failed write must survive both the end
    // of addFrames and the failed close.
    EXPECT_EQ(writer.writeError(), c.error)
        << std::strerror(writer.writeError()) << " instead of " << std::strerror(c.error);

    // Opening the next file clears the kept errno, and the same writer then completes a file, so a
    // failure does not carry over.
    ASSERT_TRUE(writer.open(folder.file("next.gif").c_str(), edge, edge, 0));
    EXPECT_EQ(writer.writeError(), 0) << "a new file starts without a failure";
    ASSERT_TRUE(writer.addFrames(frames, delays, 2, edge, edge, 8, false, failedFrame));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(writer.writeError(), 0);
}

// The expected errno follows from the cause alone: ENOSPC from the full device, EFBIG from the
// size limit, EPIPE from the pipe without a reader. The thread count must make no difference,
// which is why the causes that strike in a frame run with 1 and with 4 threads.
INSTANTIATE_TEST_SUITE_P(
    Causes, FailedWrite,
    testing::Values(WriteErrorCase{"FullDevice", WriteFault::fullDevice, 1, ENOSPC},
                    WriteErrorCase{"FullDeviceWithAPool", WriteFault::fullDevice, 4, ENOSPC},
                    WriteErrorCase{"FileSizeLimitInAFrame", WriteFault::fileSizeLimitInAFrame, 1,
                                   EFBIG},
                    WriteErrorCase{"FileSizeLimitInAFrameWithAPool",
                                   WriteFault::fileSizeLimitInAFrame, 4, EFBIG},
                    WriteErrorCase{"FileSizeLimitForTheTrailer",
                                   WriteFault::fileSizeLimitForTheTrailer, 1, EFBIG},
                    WriteErrorCase{"ReaderGone", WriteFault::readerGone, 1, EPIPE},
                    WriteErrorCase{"ReaderGoneWithAPool", WriteFault::readerGone, 4, EPIPE},
                    WriteErrorCase{"FullDeviceWithAlpha", WriteFault::fullDevice, 1, ENOSPC, true},
                    WriteErrorCase{"FileSizeLimitInAFrameWithAlpha",
                                   WriteFault::fileSizeLimitInAFrame, 4, EFBIG, true}),
    [](const testing::TestParamInfo<WriteErrorCase> &info) { return info.param.name; });

}  // namespace
