// The GIF written as a stream: to standard output by "-" or /dev/stdout, and
// into a FIFO, each the same bytes as the file the same render writes, with
// the summary where the GIF is not; standard output that cannot take a GIF
// refused before rendering; a reader that stops early failing the render
// with one line.

#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Three frames of the demo.
const std::vector<std::string> demoFrames = {"--frames", "1", "3"};

// A shell command run in the test's folder: RENDER is the renderer with the
// frames above, FOLDER/ the folder; the renderer's standard error goes to
// FOLDER/stderr unless the command says otherwise, and its exit code is
// written to FOLDER/status by the command.
class StreamCommand : public RenderProgram {
protected:
    std::string expand(std::string text) const
    {
        const std::string render = renderCommand(demoFrames);
        for (size_t at; (at = text.find("RENDER")) != std::string::npos;)
            text.replace(at, 6, render);
        for (size_t at; (at = text.find("FOLDER/")) != std::string::npos;)
            text.replace(at, 7, folder.file(""));
        return text;
    }

    ProgramRun runShell(const std::string &command) const
    {
        for (const char *name : {"stdout", "stderr", "status"})
            std::remove(folder.file(name).c_str());
        std::system(("(" + expand(command) + ") </dev/null").c_str());
        ProgramRun result;
        const std::string status = contents(folder.file("status"));
        if (!status.empty())
            result.exitCode = std::atoi(status.c_str());
        result.out = contents(folder.file("stdout"));
        result.err = contents(folder.file("stderr"));
        return result;
    }
};

struct Stream {
    const char *caseName;
    // Leaves the GIF in FOLDER/copy.gif.
    const char *command;
    // The summary's name for the output, with FOLDER/ as above.
    const char *shown;
    bool summaryOnStandardError;
    // A file, not a stream: the summary counts its bytes.
    bool sized;
};

void PrintTo(const Stream &c, std::ostream *os) { *os << c.caseName; }

class OutputStream : public StreamCommand, public testing::WithParamInterface<Stream> {
};

// The stream holds the file's bytes, which decode to the same frames, and
// the summary is the one line on the stream the GIF is not on.
TEST_P(OutputStream, HoldsTheBytesOfTheFileAndTheSummaryGoesElsewhere)
{
    const Stream &c = GetParam();
    const std::string file = folder.file("file.gif");
    ASSERT_EQ(run(with(demoFrames, {"-o", file})).exitCode, 0);

    const ProgramRun r = runShell(c.command);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const std::string streamed = contents(folder.file("copy.gif"));
    EXPECT_EQ(streamed, contents(file));

    TS_GifFile fromStream, fromFile;
    std::string error;
    ASSERT_TRUE(decodeGifFile(folder.file("copy.gif"), fromStream, error)) << error;
    ASSERT_TRUE(decodeGifFile(file, fromFile, error)) << error;
    ASSERT_EQ(fromStream.frames.size(), 3u);
    ASSERT_EQ(fromStream.frames.size(), fromFile.frames.size());
    for (size_t k = 0; k < fromFile.frames.size(); ++k)
        EXPECT_EQ(fromStream.frames[k].screen, fromFile.frames[k].screen) << "frame " << k;

    const std::string bytes = ", " + std::to_string(streamed.size()) + " bytes, ";
    const std::string &summaryStream = c.summaryOnStandardError ? r.err : r.out;
    const std::string &otherStream = c.summaryOnStandardError ? r.out : r.err;
    EXPECT_EQ(summaryStream.rfind(expand(c.shown) + ": 3 frames (1 to 3), 480x270, ", 0), 0u)
        << describe(r);
    EXPECT_EQ(summaryStream.find(bytes) != std::string::npos, c.sized) << describe(r);
    EXPECT_TRUE(std::regex_search(
        summaryStream, std::regex(" [0-9]+\\.[0-9]{2} s after the last frame\n$")))
        << describe(r);
    EXPECT_EQ(std::count(summaryStream.begin(), summaryStream.end(), '\n'), 1) << describe(r);
    EXPECT_EQ(otherStream, "") << describe(r);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OutputStream,
    testing::Values(
        Stream{"DashIntoAPipe",
               "(RENDER -o - 2>FOLDER/stderr; echo $? >FOLDER/status) | cat >FOLDER/copy.gif",
               "standard output", true, false},
        Stream{"DevStdoutIntoAPipe",
               "(RENDER -o /dev/stdout 2>FOLDER/stderr; echo $? >FOLDER/status) | cat "
               ">FOLDER/copy.gif",
               "/dev/stdout", true, false},
        // The file the shell opened is replaced as -o naming it would.
        Stream{"DashIntoAFile",
               "RENDER -o - >FOLDER/copy.gif 2>FOLDER/stderr; echo $? >FOLDER/status",
               "standard output", true, true},
        // The reader gives up in time should the renderer never open the
        // FIFO, so that a fault fails the case instead of hanging it.
        Stream{"Fifo",
               "mkfifo FOLDER/fifo && { timeout 120 cat FOLDER/fifo >FOLDER/copy.gif & "
               "RENDER -o FOLDER/fifo >FOLDER/stdout 2>FOLDER/stderr; echo $? >FOLDER/status; "
               "wait; }",
               "FOLDER/fifo", false, false}),
    [](const testing::TestParamInfo<Stream> &info) { return info.param.caseName; });

TEST_F(StreamCommand, ReaderThatStopsEarlyFailsTheRenderWithOneLine)
{
    // Every frame of the demo, many times what a pipe holds, so that the
    // writer is still writing when the reader has gone.
    const ProgramRun r = runShell("(" + renderCommand({"--frames", "1", "48", "-o", "-"}) +
                                  " 2>FOLDER/stderr; echo $? >FOLDER/status) | head -c 100 "
                                  ">/dev/null");
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex("zembra-render: Zembra: Unable to (write a gif frame|finalize gif "
                          "writer)\\. \\(standard output, 480 x 270\\): Broken pipe \\(the "
                          "reader stopped reading\\)\n")))
        << describe(r);
}

struct StandardOutputRefusal {
    const char *caseName;
    const char *command;
    std::string want;
};

void PrintTo(const StandardOutputRefusal &c, std::ostream *os) { *os << c.caseName; }

class RefusedStandardOutput : public StreamCommand,
                              public testing::WithParamInterface<StandardOutputRefusal> {
};

TEST_P(RefusedStandardOutput, IsRefusedBeforeRendering)
{
    const StandardOutputRefusal &c = GetParam();
    const ProgramRun r = runShell(c.command);
    EXPECT_EQ(r.exitCode, 2) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: " + c.want + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RefusedStandardOutput,
    testing::Values(
        StandardOutputRefusal{
            "Closed", "RENDER -o - >&- 2>FOLDER/stderr; echo $? >FOLDER/status",
            "cannot write the GIF to standard output: it is not open for writing"},
        // Replacing the file would lose what it held.
        StandardOutputRefusal{
            "FileOpenedToAddTo",
            "echo log >FOLDER/log && RENDER -o - >>FOLDER/log 2>FOLDER/stderr; echo $? "
            ">FOLDER/status",
            "cannot write the GIF to standard output: it is a file opened to add to, and a "
            "GIF must start its file"},
        StandardOutputRefusal{
            "FileRemovedWhileOpen",
            "exec >FOLDER/gone.gif; rm FOLDER/gone.gif; RENDER -o - 2>FOLDER/stderr; echo $? "
            ">FOLDER/status",
            "cannot write the GIF to standard output: it is a file that no name leads to any "
            "more, so it cannot be replaced"},
        StandardOutputRefusal{
            "DevStdoutToAFileRemovedWhileOpen",
            "exec >FOLDER/gone.gif; rm FOLDER/gone.gif; RENDER -o /dev/stdout "
            "2>FOLDER/stderr; echo $? >FOLDER/status",
            "cannot write \"/dev/stdout\": it leads to a file that no name leads to any more, "
            "so it cannot be replaced"}),
    [](const testing::TestParamInfo<StandardOutputRefusal> &info) {
        return info.param.caseName;
    });

struct TerminalOutput {
    const char *caseName;
    const char *output;
    std::string want;
};

void PrintTo(const TerminalOutput &c, std::ostream *os) { *os << c.caseName; }

class StandardOutputTerminal : public RenderProgram,
                               public testing::WithParamInterface<TerminalOutput> {
};

// A pseudo-terminal as standard output: refused with nothing written to it.
TEST_P(StandardOutputTerminal, IsRefusedWithNothingWritten)
{
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal == -1 || grantpt(terminal) != 0 || unlockpt(terminal) != 0 ||
        !ptsname(terminal)) {
        const int error = errno;
        if (terminal != -1)
            close(terminal);
        GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(error);
    }
    const std::string side = ptsname(terminal);
    const ProgramRun r = run(with(demoFrames, {"-o", GetParam().output}), ">" + quoted(side));
    EXPECT_EQ(r.exitCode, 2) << describe(r);
    EXPECT_EQ(r.err, "zembra-render: " + GetParam().want + "\n");

    ASSERT_EQ(fcntl(terminal, F_SETFL, O_NONBLOCK), 0);
    // Nothing to read, and with the renderer gone no more to come.
    char byte;
    EXPECT_EQ(read(terminal, &byte, 1), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EIO) << std::strerror(errno);
    close(terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StandardOutputTerminal,
    testing::Values(TerminalOutput{"Dash", "-",
                                   "cannot write the GIF to standard output: it is a terminal "
                                   "(redirect it to a file or a pipe)"},
                    TerminalOutput{"DevStdout", "/dev/stdout",
                                   "cannot write \"/dev/stdout\": it is standard output, which "
                                   "is a terminal (redirect it to a file or a pipe)"}),
    [](const testing::TestParamInfo<TerminalOutput> &info) { return info.param.caseName; });

}  // namespace
