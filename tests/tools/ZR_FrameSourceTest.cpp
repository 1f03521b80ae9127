/*
 * Checks what ZR_FrameSource::create makes of its text: the built-in animation, an image sequence,
 * or null with a message that names the mistake.
 */
#include "ZR_FrameSource.h"

#include "ZR_DemoSource.h"
#include "ZR_ExrSequenceSource.h"

#include <gtest/gtest.h>

namespace
{

TEST(FrameSource, DemoNamesTheBuiltInAnimation)
{
    std::string message;
    const std::unique_ptr<ZR_FrameSource> source =
        ZR_FrameSource::create("demo", ZR_Display::Srgb, message);
    // The cast of a null source is null too, so this also fails when nothing was created.
    EXPECT_NE(dynamic_cast<ZR_DemoSource *>(source.get()), nullptr);
}

TEST(FrameSource, AnythingElseIsAFilePattern)
{
    std::string message;
    // The pattern starts with "demo", so matching on the prefix alone would fail here.
    const std::unique_ptr<ZR_FrameSource> source =
        ZR_FrameSource::create("demo.$F4.exr", ZR_Display::Raw, message);
    EXPECT_NE(dynamic_cast<ZR_ExrSequenceSource *>(source.get()), nullptr);
}

TEST(FrameSource, BadPatternGivesNoSource)
{
    std::string message;
    EXPECT_EQ(ZR_FrameSource::create("shot.$G.exr", ZR_Display::Srgb, message),
              nullptr);
    EXPECT_EQ(message, "bad frame pattern \"shot.$G.exr\": unknown variable "
                       "\"$G\" (use $F, or $F2 to $F9 for padded numbers)");
}

} // namespace
