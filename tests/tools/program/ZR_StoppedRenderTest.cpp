// zembra-render stopped by a signal while it encodes: the earlier file is
// kept, no temporary file is left and the exit is the signal's usual code.

#include "ZR_DemoSource.h"
#include "ZR_RenderProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A render stopped while it encodes leaves the earlier file as it was and
// no temporary file, and exits with the usual code for the signal.
struct Stop {
    const char *caseName;
    int signal;
    int exitCode;
};

void PrintTo(const Stop &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramStop : public RenderProgram, public testing::WithParamInterface<Stop> {
};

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
    // The writer's file shows up once encoding starts, beside the name the
    // renderer gave it.
    bool encoding = false;
    int status = 0;
    while (!encoding && waitpid(child, &status, WNOHANG) == 0) {
        for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
            encoding = encoding || isWritersFileOfStaged(entry.path().filename().string(), "out.gif");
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

}  // namespace
