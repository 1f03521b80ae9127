// --scale and --max-size as a user gives them to zembra-render: the size of
// the GIF that comes out.

#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>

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

class RenderProgramSize : public RenderProgram, public testing::WithParamInterface<SizeCase> {
};

// The demo is 480 x 270; partial blocks at the edges make a pixel of their
// own.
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
                    SizeCase{"MaxSizeHundred", {"--max-size", "100"}, 96, 54},
                    SizeCase{"MaxSizeJustUnder", {"--max-size", "479"}, 240, 135},
                    SizeCase{"MaxSizeAlreadyWithin", {"--max-size", "480"}, 480, 270}),
    [](const testing::TestParamInfo<SizeCase> &info) { return info.param.caseName; });

}  // namespace
