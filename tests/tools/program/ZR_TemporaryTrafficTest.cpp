// zembra-render writes nothing but the file and its own lines: no frame
// reaches the node's frame store on the way, however little memory the store
// is given. What a run wrote in all is read from /proc: a shell that has
// waited for the renderer counts the renderer's writes among its own.

#include "ZR_DemoSource.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Enough for the demo's blocks to stay in memory (three quarters of it,
// 1.5 MiB, against a file of about 1.3 MB, when no frames are kept), far
// too little for its 48 frames of 480 x 270 (24.9 MB).
constexpr const char *frameMemoryMiB = "2";

struct TrafficRun {
    ProgramRun run;
    // Bytes the renderer handed to write() in all; 0 when unknown.
    uint64_t written = 0;
};

class RenderProgramTraffic : public RenderProgram {
protected:
    // The demo rendered on two threads, as on a small farm slot, with the
    // frame store's memory capped and its temporary folder the test's own;
    // background "0" has the node encode at render end instead.
    TrafficRun render(const std::string &gif, const char *background) const
    {
        const std::string out = folder.file("stdout"), err = folder.file("stderr");
        const std::string io = folder.file("io");
        const std::string command =
            "ZEMBRA_FRAME_MEMORY=" + std::string(frameMemoryMiB) +
            " ZEMBRA_BACKGROUND=" + background + " TMPDIR=" + quoted(folder.file("")) + " sh -c " +
            quoted(memoryCapped(renderCommand({"-o", gif, "--threads", "2"}) + " </dev/null >" +
                                quoted(out) + " 2>" + quoted(err)) +
                   "; status=$?; cat /proc/$$/io >" + quoted(io) + "; exit $status");
        const int status = std::system(command.c_str());
        TrafficRun result;
        if (status != -1 && WIFEXITED(status))
            result.run.exitCode = WEXITSTATUS(status);
        result.run.out = contents(out);
        result.run.err = contents(err);
        std::smatch written;
        const std::string counts = contents(io);
        if (std::regex_search(counts, written, std::regex(R"(wchar: (\d+))")))
            result.written = std::stoull(written[1].str());
        return result;
    }
};

TEST_F(RenderProgramTraffic, PlainRenderWritesTheFileAndNothingElse)
{
    const std::string kept = folder.file("kept.gif");
    const TrafficRun atTheEnd = render(kept, "0");
    ASSERT_EQ(atTheEnd.run.exitCode, 0) << describe(atTheEnd.run);
    ASSERT_GT(atTheEnd.written, 0u) << "no write count in /proc";
    const uint64_t frameBytes =
        uint64_t(ZR_DemoSource::width) * ZR_DemoSource::height * 4 * ZR_DemoSource::frameCount;
    // Frames kept for render end spill: the count sees the store's file.
    EXPECT_GT(atTheEnd.written, std::filesystem::file_size(kept) + frameBytes / 2);

    const std::string gif = folder.file("plain.gif");
    const TrafficRun plain = render(gif, "1");
    ASSERT_EQ(plain.run.exitCode, 0) << describe(plain.run);
    // A sanitizer's runtime writes a few hundred bytes of its own at exit; a
    // record of the store, a frame or a block, is a few kilobytes at least.
    const uint64_t own =
        std::filesystem::file_size(gif) + plain.run.out.size() + plain.run.err.size();
    EXPECT_GE(plain.written, own);
    EXPECT_LE(plain.written, own + (underAddressSanitizer ? 4096u : 0u)) << describe(plain.run);
    EXPECT_EQ(contents(gif), contents(kept)) << "the file of frames kept for render end";

    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(gif, file, why)) << why;
    EXPECT_EQ(file.width, ZR_DemoSource::width);
    EXPECT_EQ(file.height, ZR_DemoSource::height);
    EXPECT_EQ(file.frames.size(), size_t(ZR_DemoSource::frameCount));
}

}  // namespace
