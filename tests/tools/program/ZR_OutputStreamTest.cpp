// The GIF written as a stream: to standard output by "-" or /dev/stdout, and
// into a FIFO, each the same bytes as the file the same render writes, with
// the summary where the GIF is not; a FIFO that nothing reads said before
// any frame is read; standard output that cannot take a GIF refused before
// rendering; a reader that stops early, or a full device, failing the render
// with one line that names the cause.

#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <ostream>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// Everything written into a FIFO, read from before its first writer opens
// it until its last writer has closed it.
class FifoReader {
public:
    // Opens the reading end without waiting for a writer, so that a writer
    // opening it after this finds a reader there.
    explicit FifoReader(const std::string &path)
        : fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~FifoReader()
    {
        if (fd != -1)
            close(fd);
    }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    bool opened() const { return fd != -1; }

    // Waits for the bytes as they come; a reader that opened before any
    // writer sees no hang-up until a writer has come and gone.
    std::string readToEnd()
    {
        std::string bytes;
        for (;;) {
            pollfd ready = {fd, POLLIN, 0};
            if (poll(&ready, 1, -1) == -1) {
                if (errno == EINTR)
                    continue;
                return bytes;
            }
            char chunk[65536];
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got > 0)
                bytes.append(chunk, size_t(got));
            else if (got == 0 || errno != EAGAIN)
                return bytes;
        }
    }

private:
    int fd;
};

struct Stream {
    const char *caseName;
    // Leaves the GIF in FOLDER/copy.gif, or writes it into FOLDER/fifo when
    // readFifo is set.
    const char *command;
    // The summary's name for the output, with FOLDER/ as above.
    const char *shown;
    bool summaryOnStandardError;
    // A file, not a stream: the summary counts its bytes.
    bool sized;
    // The test makes FOLDER/fifo and reads it into FOLDER/copy.gif, having
    // opened it before the command runs.
    bool readFifo = false;
};

void PrintTo(const Stream &c, std::ostream *os) { *os << c.caseName; }

class OutputStream : public StreamCommand, public testing::WithParamInterface<Stream> {};

// The stream holds the file's bytes, which decode to the same frames, and
// the summary is the one line on the stream the GIF is not on.
TEST_P(OutputStream, HoldsTheBytesOfTheFileAndTheSummaryGoesElsewhere)
{
    const Stream &c = GetParam();
    const std::string file = folder.file("file.gif");
    ASSERT_EQ(run(with(demoFrames, {"-o", file})).exitCode, 0);

    ProgramRun r;
    if (c.readFifo) {
        ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0) << std::strerror(errno);
        FifoReader reader(folder.file("fifo"));
        ASSERT_TRUE(reader.opened()) << std::strerror(errno);
        std::thread command([&] { r = runShell(c.command); });
        const std::string read = reader.readToEnd();
        command.join();
        std::ofstream(folder.file("copy.gif"), std::ios::binary) << read;
    } else {
        r = runShell(c.command);
    }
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
    EXPECT_TRUE(std::regex_search(summaryStream,
                                  std::regex(" [0-9]+\\.[0-9]{2} s after the last frame\n$")))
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
        // The reader is there from the start: the renderer waits for none.
        Stream{"Fifo",
               "RENDER -o FOLDER/fifo >FOLDER/stdout 2>FOLDER/stderr; echo $? >FOLDER/status",
               "FOLDER/fifo", false, false, true}),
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

// A FIFO that nothing reads yet: one line says so before any frame is read
// (the frames do not exist yet when it comes), and once a reader opens the
// FIFO the render goes on and writes the whole GIF into it.
TEST_F(RenderProgram, FifoWithoutAReaderSaysSoBeforeAnyFrameIsRead)
{
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::vector<std::string> arguments = sequence;
    arguments.back() = folder.file("shot.$F4.exr");
    arguments.insert(arguments.end(), {"-o", fifo});
    // Standard error comes through the pipe, standard output goes to a file.
    std::FILE *errors = popen(
        (renderCommand(arguments) + " </dev/null 2>&1 >" + quoted(folder.file("stdout"))).c_str(),
        "r");
    ASSERT_NE(errors, nullptr);
    char line[4096] = "";
    const bool lineRead = std::fgets(line, sizeof line, errors) != nullptr;
    EXPECT_EQ(std::string(line), "zembra-render: waiting for a reader of \"" + fifo +
                                     "\", a FIFO that nothing reads yet\n");
    for (int frame = 1; frame <= 3; ++frame)
        writeFrame(folder.file(frameName(frame)), frame, 64, 48);
    std::string streamed;
    if (lineRead) {
        std::ifstream reader(fifo, std::ios::binary);
        streamed.assign(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>());
    }
    std::string rest;
    for (int c; (c = std::fgetc(errors)) != EOF;)
        rest += char(c);
    const int status = pclose(errors);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << rest;
    EXPECT_EQ(rest, "");
    EXPECT_EQ(contents(folder.file("stdout")).rfind(fifo + ": 3 frames (1 to 3), 64x48, ", 0), 0u)
        << contents(folder.file("stdout"));

    std::ofstream(folder.file("copy.gif"), std::ios::binary) << streamed;
    TS_GifFile decoded;
    std::string error;
    ASSERT_TRUE(decodeGifFile(folder.file("copy.gif"), decoded, error)) << error;
    EXPECT_EQ(decoded.frames.size(), 3u);
}

// A bad value is said at once, exit 2, even with a FIFO that nothing reads
// as the output: the values are checked before the FIFO is waited for.
TEST_F(RenderProgram, FifoWithoutAReaderWaitsForNoBadValue)
{
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::vector<std::string> arguments = sequence;
    arguments.back() = folder.file("shot.$F4.exr");
    arguments.insert(arguments.end(), {"--ocio", folder.file("none.ocio"), "-o", fifo});
    // A renderer that waited would be stopped (exit 124) instead of hanging.
    const int status = std::system(("timeout 60 " + renderCommand(arguments) + " </dev/null 2>" +
                                    quoted(folder.file("stderr")) + " >/dev/null")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << contents(folder.file("stderr"));
    EXPECT_NE(contents(folder.file("stderr")).find("none.ocio"), std::string::npos)
        << contents(folder.file("stderr"));
    EXPECT_EQ(contents(folder.file("stderr")).find("waiting for a reader"), std::string::npos);
}

struct StreamFailure {
    const char *caseName;
    // Runs the renderer with its standard error in FOLDER/stderr, writing
    // its exit code to FOLDER/status.
    const char *command;
    // What the one line on standard error says.
    const char *want;
};

void PrintTo(const StreamFailure &c, std::ostream *os) { *os << c.caseName; }

class StreamFailureAfterTheFrameFileMetTheFileSizeLimit
    : public StreamCommand,
      public testing::WithParamInterface<StreamFailure> {};

// The frames go to the frame store's file, which meets a file-size limit
// far below one frame and keeps them in memory instead; the stream then
// fails for a cause of its own, which is the one named.
TEST_P(StreamFailureAfterTheFrameFileMetTheFileSizeLimit, IsNamedByItsOwnCause)
{
    const StreamFailure &c = GetParam();
    std::string command = c.command;
    const std::string render = "ZEMBRA_FRAME_MEMORY=0 " + renderCommand({"--frames", "1", "48"});
    command.replace(command.find("RENDER48"), 8, render);
    const ProgramRun r = runShell("ulimit -f 64; " + command);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.want))) << describe(r);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamFailureAfterTheFrameFileMetTheFileSizeLimit,
    testing::Values(
        StreamFailure{"ReaderThatStopsEarly",
                      "(RENDER48 -o - 2>FOLDER/stderr; echo $? >FOLDER/status) | head -c 100 "
                      ">/dev/null",
                      "zembra-render: Zembra: Unable to (write a gif frame|finalize gif "
                      "writer)\\. \\(standard output, 480 x 270\\): Broken pipe \\(the reader "
                      "stopped reading\\)\n"},
        StreamFailure{"FullDevice", "RENDER48 -o /dev/full 2>FOLDER/stderr; echo $? >FOLDER/status",
                      "zembra-render: Zembra: Unable to (write a gif frame|finalize gif "
                      "writer)\\. \\(/dev/full, 480 x 270\\): No space left on device\n"}),
    [](const testing::TestParamInfo<StreamFailure> &info) { return info.param.caseName; });

struct StandardOutputRefusal {
    const char *caseName;
    const char *command;
    std::string want;
};

void PrintTo(const StandardOutputRefusal &c, std::ostream *os) { *os << c.caseName; }

class RefusedStandardOutput : public StreamCommand,
                              public testing::WithParamInterface<StandardOutputRefusal> {};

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
    [](const testing::TestParamInfo<StandardOutputRefusal> &info) { return info.param.caseName; });

struct TerminalOutput {
    const char *caseName;
    const char *output;
    std::string want;
};

void PrintTo(const TerminalOutput &c, std::ostream *os) { *os << c.caseName; }

class StandardOutputTerminal : public RenderProgram,
                               public testing::WithParamInterface<TerminalOutput> {};

// A pseudo-terminal as standard output: refused with nothing written to it.
TEST_P(StandardOutputTerminal, IsRefusedWithNothingWritten)
{
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal == -1 || grantpt(terminal) != 0 || unlockpt(terminal) != 0 || !ptsname(terminal)) {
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
