// What zembra-render does with the output path when it is hostile or the
// system turns against the write: refusals before anything is rendered, a
// folder that stops taking files during the render, a full disk, a
// file-size limit, a summary that cannot be printed, two renders to one path
// and a hang-up, each keeping the user's earlier file as it was.

#include "GIF_Limits.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void danglingLink(const ZR_TestFolder &folder)
{
    std::filesystem::create_symlink(folder.file("none/out.gif"), folder.file("dangling.gif"));
}

// A link to a file that the writer would make where the link points.
void linkToNoFile(const ZR_TestFolder &folder)
{
    std::filesystem::create_symlink("missing.gif", folder.file("dangling.gif"));
}

// A socket file, bound by its name relative to the folder, as a socket's
// path is limited to 108 bytes and the folder's may be longer.
void socketFile(const ZR_TestFolder &folder)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.file(""));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_NE(fd, -1);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "socket");
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    close(fd);
    std::filesystem::current_path(before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    OutputSafety, RenderProgramRefusal,
    testing::Values(
        Refusal{"LinkIntoAFolderThatDoesNotExist", danglingLink,
                {"--frames", "1", "1", "-o", "FOLDER/dangling.gif"}, 2,
                "cannot write \"FOLDER/dangling.gif\": it is a symbolic link to "
                "\"FOLDER/none/out.gif\", which does not exist"},
        Refusal{"LinkToAFileThatDoesNotExist", linkToNoFile,
                {"--frames", "1", "1", "-o", "FOLDER/dangling.gif"}, 2,
                "cannot write \"FOLDER/dangling.gif\": it is a symbolic link to "
                "\"FOLDER/missing.gif\", which does not exist"},
        Refusal{"Socket", socketFile, {"--frames", "1", "1", "-o", "FOLDER/socket"}, 2,
                "cannot write \"FOLDER/socket\": it is a socket"},
        Refusal{"MoreThreadsThanARenderMayUse", nothing,
                {"--threads", "1025", "-o", "FOLDER/out.gif"}, 2,
                "--threads 1025: more than the 1024 threads a render may use (see --help)"},
        Refusal{"OutputPathWithControls", nothing,
                {"-o", "FOLDER/new\x1b]0;owned\x07\n/out.gif"}, 2,
                "cannot write \"FOLDER/new\\x1b]0;owned\\x07\\x0a/out.gif\": the folder "
                "\"FOLDER/new\\x1b]0;owned\\x07\\x0a\" does not exist"},
        Refusal{"PatternWithControls", nothing,
                {"--source", "FOLDER/shot\x1b[2J.$G.exr", "-o", "FOLDER/out.gif"}, 2,
                "--source: bad frame pattern \"FOLDER/shot\\x1b[2J.$G.exr\": unknown variable "
                "\"$G\" (use $F, or $F2 to $F9 for padded numbers) (see --help)"},
        Refusal{"FrameFileWithControls", nothing,
                {"--frames", "1", "1", "--source", "FOLDER/gone\r\\$F4.exr", "-o",
                 "FOLDER/out.gif"},
                1, "frame 1, \"FOLDER/gone\\x0d\\\\0001.exr\": no such file"},
        Refusal{"NoFileForAPatternWithControls", nothing,
                {"--source", "FOLDER/none\x07.$F4.exr", "-o", "FOLDER/out.gif"}, 1,
                "no file matches \"FOLDER/none\\x07.$F4.exr\" (give --frames to name frames "
                "yet to be rendered)"}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });
// clang-format on

// Names in the folder that start with a dot: temporary files.
std::vector<std::string> hiddenFiles(const std::string &path)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path))
        if (entry.path().filename().string()[0] == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// A folder mounted read-only (in a mount namespace of the run's own) takes
// no new file: the render is refused before it starts, and the earlier file
// in it is not rewritten in place.
TEST_F(RenderProgram, ReadOnlyFolderKeepsTheEarlierFile)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);
    const std::string mounted = folder.file("locked");
    std::filesystem::create_directory(mounted);
    const std::string target = mounted + "/out.gif";
    std::filesystem::copy_file(gif, target);
    const std::string script =
        "mount --bind " + quoted(mounted) + " " + quoted(mounted) + " 2>/dev/null && mount -o " +
        "remount,ro,bind " + quoted(mounted) + " 2>/dev/null || exit 99; " +
        renderCommand({"--frames", "1", "48", "-o", target}) + " >/dev/null 2>" +
        quoted(folder.file("stderr")) + "; echo $? >" + quoted(folder.file("status"));
    const int status = std::system(("unshare -m sh -c " + quoted(script)).c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "no read-only bind mount can be made here";
    EXPECT_EQ(contents(folder.file("status")), "2\n");
    EXPECT_EQ(contents(folder.file("stderr")), "zembra-render: cannot write \"" + target +
                                                   "\": the folder \"" + mounted +
                                                   "\" is not writable\n");
    EXPECT_TRUE(contents(target) == earlier);
    EXPECT_TRUE(hiddenFiles(mounted).empty());
}

// A folder that stops taking new files while the frames are rendered: the
// writer, finding no room for its temporary file at render end, would
// rewrite an existing target in place, and a full disk would then leave it
// truncated. The renderer gives it the name for its temporary file, with
// which it never does: it fails without touching anything, and the earlier
// file stays as it was.
struct FolderChange {
    const char *caseName;
    // Whether the case needs a mount namespace of its own.
    bool ownMounts;
    // sh commands on the folder DIR: that fail where the case cannot be
    // staged, that take the folder's changes away, and that give them back.
    std::string setUp;
    std::string freeze;
    std::string thaw;
    // A file-size limit (ulimit -f) standing in for a full disk.
    bool fileSizeLimit;
};

void PrintTo(const FolderChange &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramFolderChange : public RenderProgram,
                                  public testing::WithParamInterface<FolderChange> {};

std::string onFolder(std::string command, const std::string &path)
{
    for (size_t at; (at = command.find("DIR")) != std::string::npos;)
        command.replace(at, 3, quoted(path));
    return command;
}

TEST_P(RenderProgramFolderChange, KeepsTheEarlierFile)
{
    const FolderChange &c = GetParam();
    const std::string changing = folder.file("changing");
    std::filesystem::create_directory(changing);
    const std::string target = changing + "/out.gif";
    ASSERT_EQ(run({"--frames", "1", "2", "--scale", "8", "-o", target}).exitCode, 0);
    const std::string earlier = contents(target);
    // Blocks of 512 bytes: a little more than the earlier file, far less
    // than 200 frames.
    const std::string limit =
        c.fileSizeLimit ? "ulimit -f " + std::to_string(earlier.size() / 512 + 8) + "; " : "";
    // The plug-in is loaded once the output has been checked and before
    // the first frame; 200 frames take far longer than the folder's change.
    const std::string script =
        onFolder(c.setUp, changing) + " || exit 99; (" + limit + "exec " +
        renderCommand({"--frames", "1", "200", "--scale", "8", "-o", target}) + ") >/dev/null 2>" +
        quoted(folder.file("stderr")) +
        " & until grep -q ROP_Zembra /proc/$!/maps 2>/dev/null; do kill -0 $! || break; "
        "sleep 0.01; done; " +
        onFolder(c.freeze, changing) + "; wait $!; echo $? >" + quoted(folder.file("status")) +
        "; " + onFolder(c.thaw, changing) + "; cp " + quoted(target) + " " +
        quoted(folder.file("after.gif"));
    const std::string shell = (c.ownMounts ? "unshare -m " : "") + std::string("sh -c ");
    const int status = std::system((shell + quoted(script)).c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "the folder cannot be changed that way here";

    const std::string err = contents(folder.file("stderr"));
    EXPECT_EQ(contents(folder.file("status")), "1\n") << err;
    EXPECT_TRUE(noSanitizerReport({-1, "", err})) << err;
    EXPECT_EQ(err, "zembra-render: Zembra: Unable to initialize gif writer. (" + target +
                       ", 60 x 34)\n");
    EXPECT_TRUE(contents(folder.file("after.gif")) == earlier);
    EXPECT_TRUE(hiddenFiles(changing).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RenderProgramFolderChange,
    testing::Values(
        // The file in an immutable folder stays writable, as in a folder
        // whose write permission is taken away, which root would not feel.
        FolderChange{"MadeImmutable", false, "chattr +i DIR && chattr -i DIR", "chattr +i DIR",
                     "chattr -i DIR", false},
        FolderChange{"MadeImmutableThenFull", false, "chattr +i DIR && chattr -i DIR",
                     "chattr +i DIR", "chattr -i DIR", true},
        FolderChange{"RemountedReadOnly", true, "mount --bind DIR DIR 2>/dev/null",
                     "mount -o remount,ro,bind DIR", "umount DIR", false}),
    [](const testing::TestParamInfo<FolderChange> &info) { return info.param.caseName; });

// A file-size limit that the shell does not trap: the write past it fails
// and is named, and the process is not killed with its temporary files.
TEST_F(RenderProgram, FileSizeLimitIsNamedAndKeepsTheEarlierFile)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);
    const std::string limit = std::to_string(earlier.size() / 512 + 8);
    const std::string command = "ulimit -f " + limit + "; " +
                                renderCommand({"--frames", "1", "48", "-o", gif}) +
                                " >/dev/null 2>" + quoted(folder.file("stderr")) + "; echo $? >" +
                                quoted(folder.file("status"));
    ASSERT_EQ(std::system(("(" + command + ")").c_str()), 0);
    EXPECT_EQ(contents(folder.file("status")), "1\n");
    EXPECT_EQ(contents(folder.file("stderr")),
              "zembra-render: Zembra: Unable to write a gif frame. (" + gif +
                  ", 480 x 270): File too large (the file-size limit)\n");
    EXPECT_TRUE(contents(gif) == earlier);
    EXPECT_TRUE(hiddenFiles(folder.file("")).empty());
}

// A closed terminal or a dropped session stops the render as SIGTERM does,
// while the frames are rendered (the plug-in is loaded) as well as while
// the writer's file is open (encoding at render end).
struct HangUp {
    const char *caseName;
    // True when the moment has come for the render of process child.
    std::function<bool(const ZR_TestFolder &, pid_t)> reached;
};

void PrintTo(const HangUp &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramHangUp : public RenderProgram, public testing::WithParamInterface<HangUp> {};

bool pluginLoaded(const ZR_TestFolder &, pid_t child)
{
    return contents("/proc/" + std::to_string(child) + "/maps").find("ROP_Zembra") !=
           std::string::npos;
}

bool writerFileOpen(const ZR_TestFolder &folder, pid_t)
{
    for (const std::string &name : hiddenFiles(folder.file("")))
        if (GIF_TemporaryName::matchesTarget(name, "out.gif"))
            return true;
    return false;
}

TEST_P(RenderProgramHangUp, RemovesTheTemporaryFiles)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Frames encoded at render end keep the writer's file open long
        // enough for the signal to find it.
        setenv("ZEMBRA_BACKGROUND", "0", 1);
        execl(ZEMBRA_RENDER, ZEMBRA_RENDER, "--dither", "--frames", "1", "96", "-o", gif.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    bool reached = false;
    int status = 0;
    while (!reached && waitpid(child, &status, WNOHANG) == 0) {
        reached = GetParam().reached(folder, child);
        if (!reached)
            usleep(2000);
    }
    ASSERT_TRUE(reached) << "the render ended before the moment came";
    kill(child, SIGHUP);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 129);
    EXPECT_TRUE(contents(gif) == earlier);
    EXPECT_TRUE(hiddenFiles(folder.file("")).empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, RenderProgramHangUp,
                         testing::Values(HangUp{"WhileRendering", pluginLoaded},
                                         HangUp{"WhileEncoding", writerFileOpen}),
                         [](const testing::TestParamInfo<HangUp> &info) {
                             return info.param.caseName;
                         });

TEST_F(RenderProgram, OutputInAFolderThatIsNotWritableIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "every folder is writable for root";
    const std::string locked = folder.file("locked");
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    const ProgramRun r = run({"--frames", "1", "1", "-o", locked + "/out.gif"});
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(r.exitCode, 2) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: cannot write \"" + locked + "/out.gif\": the folder \"" +
                         locked + "\" is not writable\n");
}

TEST_F(RenderProgram, DevNullIsASuccess)
{
    const ProgramRun r = run({"--frames", "1", "2", "-o", "/dev/null"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(std::regex_match(
        r.out,
        std::regex(
            R"(/dev/null: 2 frames \(1 to 2\), 480x270, 0\.08 s at 24 fps, looping, preview, quality 90, \d+\.\d\d s, \d+\.\d\d s after the last frame\n)")))
        << r.out;
}

// A summary that cannot be printed fails the run; the file is still whole,
// and a closed standard output never lets the summary into it.
struct SummaryTarget {
    const char *caseName;
    std::string redirection;
    std::string reason;
};

void PrintTo(const SummaryTarget &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramSummary : public RenderProgram,
                             public testing::WithParamInterface<SummaryTarget> {};

TEST_P(RenderProgramSummary, ThatCannotBePrintedFailsTheRun)
{
    const std::string gif = folder.file("out.gif");
    const ProgramRun r = run({"--frames", "1", "2", "-o", gif}, GetParam().redirection);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: cannot print the summary: " + GetParam().reason + "\n");
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    EXPECT_EQ(file.frames.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RenderProgramSummary,
    testing::Values(SummaryTarget{"Full", ">/dev/full", "No space left on device"},
                    SummaryTarget{"Closed", ">&-", "Bad file descriptor"}),
    [](const testing::TestParamInfo<SummaryTarget> &info) { return info.param.caseName; });

// What an inotify watch saw made in a folder: the names created, and
// those renamed into it.
struct FolderEvents {
    std::set<std::string> created;
    std::set<std::string> movedIn;
};

std::map<int, FolderEvents> readFolderEvents(int watch)
{
    std::map<int, FolderEvents> seen;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if (event->len > 0 && (event->mask & IN_CREATE))
                seen[event->wd].created.insert(event->name);
            if (event->len > 0 && (event->mask & IN_MOVED_TO))
                seen[event->wd].movedIn.insert(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return seen;
}

// The node writes the new file under the very name the renderer tried out
// beside the final target of a link, and renames it over the target: one
// temporary name is ever made, in the target's folder, none beside it or
// beside the link.
TEST_F(RenderProgram, OneTemporaryFileLiesBesideTheTarget)
{
    const std::string targets = folder.file("targets");
    const std::string links = folder.file("links");
    std::filesystem::create_directory(targets);
    std::filesystem::create_directory(links);
    const std::string target = targets + "/real.gif";
    const std::string link = links + "/out.gif";
    ASSERT_EQ(run({"--frames", "1", "2", "-o", target}).exitCode, 0);
    std::filesystem::create_symlink(target, link);

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_NE(watch, -1) << std::strerror(errno);
    const int atTargets = inotify_add_watch(watch, targets.c_str(), IN_CREATE | IN_MOVED_TO);
    const int atLinks = inotify_add_watch(watch, links.c_str(), IN_CREATE | IN_MOVED_TO);
    ASSERT_NE(atTargets, -1) << std::strerror(errno);
    ASSERT_NE(atLinks, -1) << std::strerror(errno);
    const ProgramRun r = run({"--frames", "1", "3", "-o", link});
    std::map<int, FolderEvents> seen = readFolderEvents(watch);
    close(watch);

    ASSERT_EQ(r.exitCode, 0) << describe(r);
    ASSERT_EQ(seen[atTargets].created.size(), 1u);
    const std::string temporary = *seen[atTargets].created.begin();
    EXPECT_TRUE(GIF_TemporaryName::matchesTarget(temporary, "real.gif")) << temporary;
    EXPECT_EQ(seen[atTargets].movedIn, std::set<std::string>{"real.gif"});
    EXPECT_TRUE(seen[atLinks].created.empty());
    EXPECT_TRUE(seen[atLinks].movedIn.empty());
    EXPECT_TRUE(hiddenFiles(targets).empty());
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(target, file, why)) << why;
    EXPECT_EQ(file.frames.size(), 3u);
}

// Renders that write the same path at once: each puts a whole file in place,
// so what is left is one complete file, the very one either would write.
TEST_F(RenderProgram, TwoRendersToOnePathLeaveOneCompleteFile)
{
    const std::string reference = folder.file("reference.gif");
    ASSERT_EQ(run({"--frames", "1", "24", "-o", reference}).exitCode, 0);
    const std::string gif = folder.file("out.gif");
    const std::string one = renderCommand({"--frames", "1", "24", "-o", gif});
    const std::string both = "(" + one + " >/dev/null & " + one +
                             " >/dev/null & wait %1; a=$?; wait %2; b=$?; "
                             "[ $a -eq 0 ] && [ $b -eq 0 ])";
    EXPECT_EQ(std::system(both.c_str()), 0);
    EXPECT_TRUE(contents(gif) == contents(reference));
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        entries += entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(entries, 0u) << "a temporary file is left";
}

// A full file system, as a small tmpfs of its own where one can be mounted
// (in a mount namespace of the run's own), else as a file-size limit that
// fails writes past it: the earlier file stays as it was.
TEST_F(RenderProgram, FullDiskKeepsTheEarlierFile)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);
    const std::string mounted = folder.file("small");
    std::filesystem::create_directory(mounted);
    const std::string target = mounted + "/out.gif";
    const std::string script =
        "mount -t tmpfs -o size=" + std::to_string(earlier.size() + 16384) + " tmpfs " +
        quoted(mounted) + " 2>/dev/null || exit 99; cp " + quoted(gif) + " " + quoted(target) +
        " && " + renderCommand({"--frames", "1", "48", "-o", target}) + " >/dev/null 2>" +
        quoted(folder.file("stderr")) + "; echo $? >" + quoted(folder.file("status")) + "; cp " +
        quoted(target) + " " + quoted(folder.file("after.gif")) + "; ls -A " + quoted(mounted) +
        " >" + quoted(folder.file("listing"));
    const int status = std::system(("unshare -m sh -c " + quoted(script)).c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(contents(folder.file("status")), "1\n") << contents(folder.file("stderr"));
    EXPECT_TRUE(noSanitizerReport({-1, "", contents(folder.file("stderr"))}));
    EXPECT_TRUE(contents(folder.file("after.gif")) == earlier);
    EXPECT_EQ(contents(folder.file("listing")), "out.gif\n");
}

TEST_F(RenderProgram, FileSizeLimitKeepsTheEarlierFile)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);
    // Blocks of 512 bytes: a little more than the earlier file, far less
    // than 48 frames.
    const std::string limit = std::to_string(earlier.size() / 512 + 8);
    const std::string command = "trap '' XFSZ; ulimit -f " + limit + "; " +
                                renderCommand({"--frames", "1", "48", "-o", gif}) +
                                " >/dev/null 2>" + quoted(folder.file("stderr"));
    const int status = std::system(("(" + command + ")").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << contents(folder.file("stderr"));
    EXPECT_TRUE(contents(gif) == earlier);
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        entries += entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(entries, 0u) << "a temporary file is left";
}

}  // namespace
