/*
 * Turns a list of arguments into a shell command, runs it as a separate process and returns its
 * exit code and both output streams. RenderProgram::run has the command quoted, redirected and
 * memory-capped by the helpers above it, then reads the streams back from files in the fixture's
 * folder. The other helpers make test frames and prepare or check the texts of refusal cases.
 */
#include "ZR_RenderProgramRun.h"

#include <TS_TestFiles.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

// Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string contents(const std::string &path)
{
    std::vector<uint8_t> bytes;
    readFileBytes(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string memoryCapped(const std::string &command)
{
    if (underThreadSanitizer)
        return command;
    if (underAddressSanitizer) {
        const char *given = std::getenv("ASAN_OPTIONS");
        // The caps come after the caller's own ASAN_OPTIONS, since the last setting of a repeated
        // option is the one that counts.
        return "ASAN_OPTIONS=" +
               quoted(std::string(given ? given : "") +
                      ":hard_rss_limit_mb=" + std::to_string(memoryCapMiB) +
                      ":max_allocation_size_mb=" + std::to_string(memoryCapMiB) +
                      ":allocator_may_return_null=0") +
               " " + command;
    }
    // ulimit -d counts in KiB, so 1024 MiB is passed as 1048576; the && keeps the renderer from
    // starting when the limit cannot be set.
    return "ulimit -d " + std::to_string(memoryCapMiB * 1024) + " && " + command;
}

std::string renderCommand(const std::vector<std::string> &arguments)
{
    std::string command = quoted(ZEMBRA_RENDER);
    for (const std::string &argument : arguments)
        command += " " + quoted(argument);
    return command;
}

RenderProgram::RenderProgram() { unsetenv("OCIO"); }

ProgramRun RenderProgram::run(const std::vector<std::string> &arguments,
                              const std::string &stdoutTarget) const
{
    const std::string out = folder.file("stdout"), err = folder.file("stderr");
    // Leaves an empty file, so that a run whose stdoutTarget points elsewhere does not read back
    // the output of an earlier run.
    std::ofstream(out).close();
    const std::string command = memoryCapped(
        renderCommand(arguments) + " </dev/null " +
        (stdoutTarget.empty() ? ">" + quoted(out) : stdoutTarget) + " 2>" + quoted(err));
    const int status = std::system(("(" + command + ")").c_str());
    ProgramRun result;
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = contents(out);
    result.err = contents(err);
    return result;
}

std::string describe(const ProgramRun &r)
{
    return "exit " + std::to_string(r.exitCode) + ", stdout \"" + r.out + "\", stderr \"" + r.err +
           "\"";
}

Imath::Box2i box(int left, int top, int right, int bottom)
{
    return Imath::Box2i(Imath::V2i(left, top), Imath::V2i(right, bottom));
}

// An RGB frame of width x height whose colour depends on the frame.
void writeFrame(const std::string &path, int frame, int width, int height)
{
    std::vector<ZR_TestChannel> channels;
    for (int c = 0; c < 3; ++c)
        channels.push_back({std::string(1, "RGB"[c]), Imf::HALF, [frame, c](int x, int y) {
                                // Sixteenths from 0 to 15/16, which a half holds exactly: frame 1
                                // at x 1, y 1 in R gives 21 % 16 = 5, so 0.3125. Consecutive
                                // frames differ, as 11 is no multiple of 16.
                                return float((x * 7 + y * 3 + frame * 11 + c * 5) % 16) / 16.0f;
                            }});
    ZR_writeTestExr(path, box(0, 0, width - 1, height - 1), channels);
}

std::string frameName(int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "shot.%04d.exr", frame);
    return name;
}

bool noSanitizerReport(const ProgramRun &r)
{
    return r.err.find("Sanitizer") == std::string::npos &&
           r.err.find("runtime error") == std::string::npos;
}

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.caseName; }

void nothing(const ZR_TestFolder &) {}

std::string RenderProgramRefusal::inFolder(std::string text) const
{
    // Each pass replaces one mention, so a text that names two files of the folder has both filled
    // in.
    for (size_t at; (at = text.find("FOLDER/")) != std::string::npos;)
        text.replace(at, 7, folder.file(""));
    return text;
}

const std::vector<std::string> sequence = {"--frames", "1", "3", "--source", "FOLDER/shot.$F4.exr"};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string> &more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}
