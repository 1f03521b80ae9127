/*
 * Checks which frame source ZR_makeSource builds for a set of options, and which message it gives
 * when it builds none. The table cases fill a ZR_Options, make the source and test the type of the
 * outermost object alone, so whatever it wraps goes unchecked. No pictures are written here: the
 * cases count on a source being made without its frames being there.
 */
#include "ZR_SourceChain.h"

#include "ZR_DemoSource.h"
#include "ZR_DisplaySource.h"
#include "ZR_ExrSequenceSource.h"
#include "ZR_ImageSequenceSource.h"
#include "ZR_JpegReader.h"
#include "ZR_PngReader.h"
#include "ZR_ScaledSource.h"
#include "ZR_TiffReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

struct Choice {
    const char *caseName;
    const char *source;
    ZR_Display display;
    // 0 leaves the scale in ZR_Options at its default; any other n asks for 1/n, so 2 renders at
    // 1/2.
    int scale;
    // True when the outermost source is of the kind wanted.
    std::function<bool(const ZR_FrameSource *)> is;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const Choice &c, std::ostream *os) { *os << c.caseName; }

template <class T>
std::function<bool(const ZR_FrameSource *)> kind()
{
    // The cast also accepts classes derived from T, and gives false for a null source.
    return [](const ZR_FrameSource *s) { return dynamic_cast<const T *>(s) != nullptr; };
}

// A sequence of pictures read by that reader.
std::function<bool(const ZR_FrameSource *)> readBy(ZR_ImageReader reader)
{
    // PNG, TIFF and JPEG share one source class, so only the reader tells them apart. It is
    // captured by value because the returned function outlives this call.
    return [reader](const ZR_FrameSource *s) {
        const auto *sequence = dynamic_cast<const ZR_ImageSequenceSource *>(s);
        // The null test comes first: a source of another kind fails the case instead of being
        // dereferenced.
        return sequence && sequence->reader() == reader;
    };
}

class FrameSourceChoice : public testing::TestWithParam<Choice> {
protected:
    // A machine-wide configuration must not change what the cases expect.
    void SetUp() override { unsetenv("OCIO"); }
};

TEST_P(FrameSourceChoice, FollowsTheOptions)
{
    const Choice &c = GetParam();
    ZR_Options options;
    options.source = c.source;
    options.display = c.display;
    if (c.scale) {
        options.scaleNumerator = 1;
        options.scaleDenominator = c.scale;
    }
    std::string message;
    const std::unique_ptr<ZR_FrameSource> source = ZR_makeSource(options, message);
    ASSERT_NE(source, nullptr) << message;
    EXPECT_TRUE(c.is(source.get()));
}

// Endings match in any case, and only the last part of the name counts: the dot in "v1.2/shot_$F4"
// belongs to a folder, and ".1001" is digits, so both are read as OpenEXR. With a scale of 1/2,
// PNG and the demo get a ZR_ScaledSource outermost, while OpenEXR stays a bare sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSourceChoice,
    testing::Values(
        Choice{"DemoWithoutTransform", "demo", ZR_Display::Srgb, 0, kind<ZR_DemoSource>()},
        Choice{"ExrRaw", "demo.$F4.exr", ZR_Display::Raw, 0, kind<ZR_ExrSequenceSource>()},
        Choice{"OtherEndingIsExr", "shot.$F", ZR_Display::Raw, 0, kind<ZR_ExrSequenceSource>()},
        Choice{"Png", "shot.$F4.png", ZR_Display::Raw, 0, readBy(ZR_readPngFile)},
        Choice{"PngUpperCase", "SHOT.$F4.PNG", ZR_Display::Raw, 0, readBy(ZR_readPngFile)},
        Choice{"Tif", "shot.$F4.tif", ZR_Display::Raw, 0, readBy(ZR_readTiffFile)},
        Choice{"Tiff", "shot.$F4.Tiff", ZR_Display::Raw, 0, readBy(ZR_readTiffFile)},
        Choice{"Jpg", "shot.$F4.jpg", ZR_Display::Raw, 0, readBy(ZR_readJpegFile)},
        Choice{"JpegUpperCase", "SHOT.####.JPEG", ZR_Display::Raw, 0, readBy(ZR_readJpegFile)},
        Choice{"Exr", "shot.%04d.EXR", ZR_Display::Raw, 0, kind<ZR_ExrSequenceSource>()},
        Choice{"NoDotIsExr", "v1.2/shot_$F4", ZR_Display::Raw, 0, kind<ZR_ExrSequenceSource>()},
        Choice{"DigitsAfterTheDotAreExr", "shot.1001", ZR_Display::Raw, 0,
               kind<ZR_ExrSequenceSource>()},
        Choice{"SrgbTransfersFiles", "shot.$F4.exr", ZR_Display::Srgb, 0, kind<ZR_DisplaySource>()},
        Choice{"ScaleInFrontOfRaw", "shot.$F4.png", ZR_Display::Raw, 2, kind<ZR_ScaledSource>()},
        Choice{"ExrScaledAsItIsRead", "shot.$F4.exr", ZR_Display::Raw, 2,
               kind<ZR_ExrSequenceSource>()},
        Choice{"ScaledDemo", "demo", ZR_Display::Srgb, 2, kind<ZR_ScaledSource>()}),
    [](const testing::TestParamInfo<Choice> &info) { return info.param.caseName; });

TEST(FrameSource, BadPatternGivesNoSource)
{
    ZR_Options options;
    options.source = "shot.$G.exr";
    std::string message;
    EXPECT_EQ(ZR_makeSource(options, message), nullptr);
    EXPECT_EQ(message, "bad frame pattern \"shot.$G.exr\": unknown variable "
                       "\"$G\" (use $F, or $F2 to $F9 for padded numbers)");
}

TEST(FrameSource, UnsupportedKindGivesNoSource)
{
    for (const std::string pattern :
         {"scan.$F4.dpx", "scan.####.DPX", "shot.1001.exr.gz", "shot.$F4.gif"}) {
        // From the last dot on, in the pattern's own case: "shot.1001.exr.gz" is refused as ".gz"
        // and "scan.####.DPX" as ".DPX".
        const std::string ending = pattern.substr(pattern.rfind('.'));
        ZR_Options options;
        options.source = pattern;
        std::string message;
        EXPECT_EQ(ZR_makeSource(options, message), nullptr) << pattern;
        EXPECT_EQ(message, "unsupported file kind " + ending +
                               ": zembra-render reads OpenEXR, PNG, TIFF and JPEG");
    }
}

TEST(FrameSource, ColourOptionsNeedAConfiguration)
{
    // The FrameSourceChoice fixture does not cover this plain test, and a configuration named by
    // OCIO would meet the need the message reports.
    unsetenv("OCIO");
    for (const bool view : {false, true}) {
        // Fresh options each round, so that one colour option alone must be enough for the
        // refusal.
        ZR_Options options;
        options.source = "shot.$F4.exr";
        (view ? options.view : options.colourSpace) = "x";
        std::string message;
        EXPECT_EQ(ZR_makeSource(options, message), nullptr);
        EXPECT_EQ(message, std::string(view ? "--view" : "--colorspace") +
                               " needs an OpenColorIO configuration: give "
                               "--ocio FILE or set OCIO");
    }
}

}  // namespace
