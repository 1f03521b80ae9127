// zembra-render stopped by a signal while it encodes, or while the driver's
// frame store has its file: the earlier file is kept, no temporary file is
// left and the exit is the signal's usual code.

#include "GIF_Limits.h"
#include "ZR_DemoSource.h"
#include "ZR_RenderProgramRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A render stopped while it encodes leaves the earlier file as it was and
// no temporary file, and exits with the usual code for the signal.
struct Stop {
    const char *caseName;
    int signal;
    int exitCode;
};

void PrintTo(const Stop &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramStop : public RenderProgram, public testing::WithParamInterface<Stop> {};

TEST_P(RenderProgramStop, RemovesTheTemporaryFile)
{
    const std::string gif = folder.file("out.gif");
    ASSERT_EQ(run({"--frames", "1", "2", "-o", gif}).exitCode, 0);
    const std::string earlier = contents(gif);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const std::string frames = std::to_string(ZR_DemoSource::frameCount * 2);
        // Frames encoded at render end keep the temporary file open long
        // enough for the signal to find it; blocks encoded during the
        // render are written in a moment.
        setenv("ZEMBRA_BACKGROUND", "0", 1);
        execl(ZEMBRA_RENDER, ZEMBRA_RENDER, "--dither", "--frames", "1", frames.c_str(), "-o",
              gif.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // The writer's file shows up once encoding starts, beside the target.
    bool encoding = false;
    int status = 0;
    while (!encoding && waitpid(child, &status, WNOHANG) == 0) {
        for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
            encoding = encoding || GIF_TemporaryName::matchesTarget(
                                       entry.path().filename().string(), "out.gif");
        if (!encoding)
            usleep(2000);
    }
    ASSERT_TRUE(encoding) << "the render ended before it wrote a temporary file";
    kill(child, GetParam().signal);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode);
    EXPECT_TRUE(contents(gif) == earlier);
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
        EXPECT_EQ(entry.path().filename().string()[0] == '.', false)
            << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderProgramStop,
                         testing::Values(Stop{"Interrupt", SIGINT, 130},
                                         Stop{"Terminate", SIGTERM, 143}),
                         [](const testing::TestParamInfo<Stop> &info) {
                             return info.param.caseName;
                         });

// The driver's frame store, given no memory, puts every frame into its file
// in the temporary folder; the render is stopped the moment that file is
// opened. Nothing is left in the folder: the file never had a name, or,
// where unnamed files are refused (as some file systems do), the name it
// had for a moment was removed at once or by the stop.
struct FrameFileStop {
    const char *caseName;
    bool unnamedFilesRefused;
};

void PrintTo(const FrameFileStop &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramFrameFileStop : public RenderProgram,
                                   public testing::WithParamInterface<FrameFileStop> {};

#if defined(__x86_64__)
constexpr unsigned thisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned thisArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned thisArchitecture = 0;
#endif

// A system call filter under which every open of an unnamed file fails as
// on a file system that does not make them. The flag is read from the low
// half of openat's third argument, as these little-endian machines hold it.
std::vector<sock_filter> unnamedFileRefusal()
{
    const unsigned unnamedFlag = unsigned(O_TMPFILE & ~O_DIRECTORY);
    return {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, thisArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamedFlag, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
}

TEST_P(RenderProgramFrameFileStop, LeavesNothingInTheTemporaryFolder)
{
    const FrameFileStop &c = GetParam();
    const std::string temporary = folder.file("tmp");
    std::filesystem::create_directory(temporary);
    if (c.unnamedFilesRefused) {
        if (thisArchitecture == 0)
            GTEST_SKIP() << "no system call filter for this machine";
    } else {
        const int probe = open(temporary.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (probe == -1)
            GTEST_SKIP() << "the temporary folder takes no unnamed file: " << std::strerror(errno);
        close(probe);
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_NE(watch, -1) << std::strerror(errno);
    ASSERT_NE(inotify_add_watch(watch, temporary.c_str(), IN_CREATE | IN_MOVED_TO | IN_OPEN), -1)
        << std::strerror(errno);
    std::vector<sock_filter> filter = unnamedFileRefusal();
    const sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        setenv("TMPDIR", temporary.c_str(), 1);
        setenv("ZEMBRA_FRAME_MEMORY", "0", 1);
        if (c.unnamedFilesRefused && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                                      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0))
            _exit(126);
        const std::string frames = std::to_string(ZR_DemoSource::frameCount * 2);
        execl(ZEMBRA_RENDER, ZEMBRA_RENDER, "--frames", "1", frames.c_str(), "-o",
              folder.file("out.gif").c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // The first event in the folder is the store's file being made or
    // opened: the render is stopped then, once.
    bool stopped = false;
    bool named = false;
    int status = 0;
    bool ended = false;
    while (!ended) {
        pollfd ready = {watch, POLLIN, 0};
        poll(&ready, 1, 20);
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                named = named || (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
            if (!stopped)
                stopped = kill(child, SIGTERM) == 0;
        }
        ended = waitpid(child, &status, WNOHANG) == child;
    }
    close(watch);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (c.unnamedFilesRefused && WEXITSTATUS(status) == 126)
        GTEST_SKIP() << "no system call filter can be set here";
    ASSERT_TRUE(stopped) << "the render ended, with " << WEXITSTATUS(status)
                         << ", before the frame store made its file";
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_EQ(named, c.unnamedFilesRefused);
    for (const auto &entry : std::filesystem::directory_iterator(temporary))
        ADD_FAILURE() << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(FrameFiles, RenderProgramFrameFileStop,
                         testing::Values(FrameFileStop{"Unnamed", false},
                                         FrameFileStop{"NamedForAMoment", true}),
                         [](const testing::TestParamInfo<FrameFileStop> &info) {
                             return info.param.caseName;
                         });

}  // namespace
