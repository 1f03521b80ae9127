// The coding method and the size limit as a user gives them: what the
// options refuse, a file that fits the limit at the quality its summary
// names, and a limit that no quality meets, which keeps an earlier file.

#include "ZR_RenderProgramRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> demoFrames = {"--frames", "1", "12"};

std::string escaped(const std::string &text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class MaxBytes : public RenderProgram {
protected:
    // The demo's file at the quality, as --quality alone writes it.
    std::string atQuality(int32_t quality, const std::string &name)
    {
        const std::string path = folder.file(name);
        const ProgramRun r =
            run(with(demoFrames, {"--quality", std::to_string(quality), "-o", path}));
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return contents(path);
    }
};

// A limit between the files of the lowest and the highest quality: the
// file fits, it is the file of the quality the summary names, and that is
// below the highest when the highest's file does not fit.
TEST_F(MaxBytes, FileFitsAtTheQualityTheSummaryNames)
{
    const std::string lowest = atQuality(1, "lowest.gif");
    const std::string highest = atQuality(100, "highest.gif");
    ASSERT_FALSE(lowest.empty());
    ASSERT_FALSE(highest.empty());
    const uint64_t limit = (uint64_t(lowest.size()) + uint64_t(highest.size())) / 2;

    const std::string gif = folder.file("fit.gif");
    const ProgramRun r = run(
        with(demoFrames, {"--quality", "100", "--max-bytes", std::to_string(limit), "-o", gif}));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    std::smatch summary;
    ASSERT_TRUE(
        std::regex_match(r.out, summary,
                         std::regex(escaped(gif) +
                                    R"(: 12 frames \(1 to 12\), 480x270, 0\.50 s at 24 fps, )"
                                    R"(looping, (\d+) bytes, preview, quality (\d+) to fit )" +
                                    std::to_string(limit) +
                                    R"( bytes, \d+\.\d\d s, \d+\.\d\d s after the last frame\n)")))
        << r.out;
    const std::string file = contents(gif);
    EXPECT_EQ(std::stoull(summary[1].str()), file.size());
    EXPECT_LE(file.size(), limit);
    const int32_t quality = std::stoi(summary[2].str());
    EXPECT_GE(quality, 1);
    EXPECT_LE(quality, 100);
    if (highest.size() > limit) {
        EXPECT_LT(quality, 100) << "the highest quality's file does not fit";
    }
    EXPECT_TRUE(file == atQuality(quality, "same.gif")) << "the file of quality " << quality;
}

// The search starts at --quality, and takes no quality above it.
TEST_F(MaxBytes, TakesNoQualityAboveTheOneGiven)
{
    const ProgramRun r = run(
        with(demoFrames, {"--quality", "30", "--max-bytes", "1G", "-o", folder.file("fit.gif")}));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_NE(r.out.find(", preview, quality 30 to fit 1000000000 bytes, "), std::string::npos)
        << r.out;
    EXPECT_TRUE(contents(folder.file("fit.gif")) == atQuality(30, "thirty.gif"));
}

// Only the file that fits goes to a stream: none of the trials' bytes.
TEST_F(MaxBytes, StreamGetsTheFileThatFitsAlone)
{
    const std::string fromFile = atQuality(100, "file.gif");
    // A pipe, whose reader takes the renderer's standard output alone.
    const std::string err = folder.file("render.err");
    const ProgramRun r = run(with(demoFrames, {"--quality", "100", "--max-bytes",
                                               std::to_string(fromFile.size()), "-o", "-"}),
                             "2>" + quoted(err) + " | cat >" + quoted(folder.file("stream.gif")));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(contents(err).rfind("standard output: 12 frames", 0), 0u) << contents(err);
    EXPECT_TRUE(contents(folder.file("stream.gif")) == fromFile);
}

// Even quality 1 too large: one line naming the bytes reached and the
// limit, exit 1, the earlier file as it was and nothing beside it.
TEST_F(MaxBytes, ThatNoQualityMeetsFailsAndKeepsTheEarlierFile)
{
    const std::string lowest = atQuality(1, "lowest.gif");
    ASSERT_GT(lowest.size(), 1u);
    const std::string gif = folder.file("out.gif");
    const ProgramRun earlier = run({"--frames", "1", "2", "-o", gif});
    ASSERT_EQ(earlier.exitCode, 0) << describe(earlier);
    const std::string before = contents(gif);
    const auto entries = [this] {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
            if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> names = entries();

    const std::string limit = std::to_string(lowest.size() - 1);
    const ProgramRun r = run(with(demoFrames, {"--max-bytes", limit, "-o", gif}));
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zembra-render: " + gif + ": " + std::to_string(lowest.size()) +
                         " bytes at quality 1, more than the " + limit +
                         " of --max-bytes; nothing was written\n");
    EXPECT_TRUE(contents(gif) == before);
    EXPECT_EQ(entries(), names) << "nothing left beside it";
}

// The options of one method refused with the other, before anything is
// rendered, as are bad values; a size limit checks the output before any
// encode, and a trial that fails fails the run as the render would.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CodingMethod, RenderProgramRefusal,
    testing::Values(
        Refusal{"UnknownMethod", nothing, with(sequence, {"--method", "best", "-o", "FOLDER/out.gif"}),
                2, "--method needs classic or preview, have \"best\" (see --help)"},
        Refusal{"QualityWithClassic", nothing,
                with(sequence, {"--method", "classic", "--quality", "50", "-o", "FOLDER/out.gif"}),
                2, "--quality applies to --method preview (see --help)"},
        Refusal{"MaxBytesWithClassic", nothing,
                with(sequence, {"--method=classic", "--max-bytes", "2M", "-o", "FOLDER/out.gif"}),
                2, "--max-bytes applies to --method preview (see --help)"},
        Refusal{"MaxBytesWithAlpha", nothing,
                with(sequence, {"--alpha", "--max-bytes", "2M", "-o", "FOLDER/out.gif"}), 2,
                "--max-bytes applies to --method preview (with --alpha the method is classic) "
                "(see --help)"},
        Refusal{"ToleranceWithPreview", nothing,
                with(sequence, {"--tolerance", "2", "-o", "FOLDER/out.gif"}), 2,
                "--tolerance applies to --method classic: the preview method keeps pixels by a "
                "test of its own, steered by --quality (see --help)"},
        Refusal{"AlphaWithPreview", nothing,
                with(sequence, {"--alpha", "--method", "preview", "-o", "FOLDER/out.gif"}), 2,
                "--alpha needs --method classic: the preview method does not code alpha yet "
                "(see --help)"},
        Refusal{"QualityOutOfRange", nothing,
                with(sequence, {"--quality", "101", "-o", "FOLDER/out.gif"}), 2,
                "--quality needs a whole number from 1 to 100, have \"101\" (see --help)"},
        Refusal{"MaxBytesInMebibytes", nothing,
                with(sequence, {"--max-bytes", "10MiB", "-o", "FOLDER/out.gif"}), 2,
                "--max-bytes needs a whole number of bytes of 1 or more, or of thousands, "
                "millions or billions with k, M or G after it, have \"10MiB\" (see --help)"},
        Refusal{"MaxBytesIntoAFolderThatDoesNotExist", nothing,
                with(sequence, {"--max-bytes", "1M", "-o", "FOLDER/none/out.gif"}), 2,
                "cannot write \"FOLDER/none/out.gif\": the folder \"FOLDER/none\" does not exist"},
        Refusal{"MaxBytesWithAFrameMissing", nothing,
                {"--frames", "1", "4", "--source", "FOLDER/shot.$F4.exr", "--max-bytes", "1M",
                 "-o", "FOLDER/out.gif"}, 1,
                "frame 4, \"FOLDER/shot.0004.exr\": no such file"}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });
// clang-format on

}  // namespace
