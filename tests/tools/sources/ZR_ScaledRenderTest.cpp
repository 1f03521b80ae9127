// --scale and --max-size as a user gives them to zembra-render: the size of
// the GIF that comes out.

#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>
#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SizeCase {
    const char *caseName;
    std::vector<std::string> options;
    int32_t width, height;
};

void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.caseName; }

class RenderProgramSize : public RenderProgram, public testing::WithParamInterface<SizeCase> {};

// The demo is 480 x 270; partial blocks at the edges make a pixel of their
// own, and --max-size makes the longer side its size.
TEST_P(RenderProgramSize, ScalesTheDemo)
{
    const SizeCase &c = GetParam();
    std::vector<std::string> arguments = {"--frames", "1", "2", "-o", folder.file("small.gif")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun r = run(arguments);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_NE(r.out.find(", " + size + ", "), std::string::npos) << r.out;
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(folder.file("small.gif"), file, why)) << why;
    EXPECT_EQ(file.width, c.width);
    EXPECT_EQ(file.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProgramSize,
    testing::Values(SizeCase{"ScaleSeven", {"--scale", "7"}, 69, 39},
                    SizeCase{"ScaleTwo", {"--scale", "2"}, 240, 135},
                    SizeCase{"ScaleHalf", {"--scale", "0.5"}, 240, 135},
                    SizeCase{"ScaleTwoFifths", {"--scale", "0.4"}, 192, 108},
                    SizeCase{"ScaleOfAThird", {"--scale", "0.3"}, 144, 81},
                    SizeCase{"MaxSizeHundred", {"--max-size", "100"}, 100, 56},
                    SizeCase{"MaxSizeJustUnder", {"--max-size", "479"}, 479, 269},
                    SizeCase{"MaxSizeAlreadyWithin", {"--max-size", "480"}, 480, 270}),
    [](const testing::TestParamInfo<SizeCase> &info) { return info.param.caseName; });

// The same reduction given three ways writes the same file: blocks of 2, a
// factor of one half, and a size whose footprints are 2 x 2 pixels.
TEST_F(RenderProgram, HalfSizeIsOneFileHoweverAskedFor)
{
    std::vector<std::string> files;
    for (const std::vector<std::string> &asked :
         {std::vector<std::string>{"--scale", "2"}, {"--scale", "0.5"}, {"--max-size", "240"}}) {
        files.push_back(folder.file("half" + std::to_string(files.size()) + ".gif"));
        std::vector<std::string> arguments = {"--frames", "1", "3", "-o", files.back()};
        arguments.insert(arguments.end(), asked.begin(), asked.end());
        const ProgramRun r = run(arguments);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }
    std::vector<std::vector<uint8_t>> bytes(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        ASSERT_TRUE(readFileBytes(files[i], bytes[i])) << files[i];
    EXPECT_TRUE(bytes[1] == bytes[0]);
    EXPECT_TRUE(bytes[2] == bytes[0]);
}

}  // namespace
