#pragma once

// zembra-render as a user runs it, for the tests of the program: a separate
// process with its memory capped, and the table of refusals that must keep
// the user's files.

#include "ZR_ExrTestFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct ProgramRun {
    // -1 when the program did not exit by itself.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// text in single quotes for sh, with any quote in it escaped.
std::string quoted(const std::string &text);

// The whole file as a string; empty when it cannot be read.
std::string contents(const std::string &path);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif
#else
constexpr bool underThreadSanitizer = false;
#endif

// The memory a render of small files may take, far below what the hostile
// files of the tests claim (gigabytes). The limit is on writable data, not
// on address space: every thread's malloc arena reserves 64 MiB of addresses
// it never uses, so an address-space limit fails renders by the machine's
// core count. Under AddressSanitizer, whose shadow memory no such limit
// allows, the sanitizer's own limits stand in: a larger allocation or
// resident size ends the run with its report. ThreadSanitizer's shadow
// memory counts as writable data too, and its runs go uncapped.
constexpr int memoryCapMiB = 1024;

// command (for sh) run with the memory cap above.
std::string memoryCapped(const std::string &command);

// The command line that runs the renderer with these arguments.
std::string renderCommand(const std::vector<std::string> &arguments);

// "exit 1, stdout "...", stderr "..."", for failure messages.
std::string describe(const ProgramRun &r);

// True when the run's standard error holds no sanitizer's report.
bool noSanitizerReport(const ProgramRun &r);

class RenderProgram : public testing::Test {
protected:
    // A machine-wide OpenColorIO configuration must not change the results.
    RenderProgram();

    // Runs the renderer with its memory capped; stdout goes where
    // stdoutTarget says (a redirection such as ">/dev/full" or ">&-"),
    // to a file of the folder by default.
    ProgramRun run(const std::vector<std::string> &arguments,
                   const std::string &stdoutTarget = "") const;

    ZR_TestFolder folder;
};

Imath::Box2i box(int left, int top, int right, int bottom);

// An RGB frame of width x height whose colour depends on the frame.
void writeFrame(const std::string &path, int frame, int width, int height);

// "shot.0012.exr".
std::string frameName(int frame);

// The frames 1 to 3 of shot.####.exr, as every refusal has them.
extern const std::vector<std::string> sequence;

// arguments followed by more.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string> &more);

// The renderer's failures that keep the user's files: one line, a failing
// exit, no sanitizer report, memory within the cap, and the earlier GIF at
// the output path, like every input, byte for byte as it was. Tables of
// cases are instantiated beside what they test, each under a name of its
// own.
struct Refusal {
    const char *caseName;
    // Writes what the case needs into the folder.
    std::function<void(const ZR_TestFolder &)> prepare;
    // "FOLDER/" at the start of an argument is the test's folder.
    std::vector<std::string> arguments;
    int exitCode;
    // The message after "zembra-render: ", with FOLDER/ as above.
    std::string want;
};

void PrintTo(const Refusal &c, std::ostream *os);

// A case that writes nothing of its own.
void nothing(const ZR_TestFolder &);

class RenderProgramRefusal : public RenderProgram, public testing::WithParamInterface<Refusal> {
protected:
    std::string inFolder(std::string text) const;
};
