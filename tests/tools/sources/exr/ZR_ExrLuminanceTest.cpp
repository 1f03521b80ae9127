// OpenEXR files stored as luminance and chroma or as luminance alone: the
// plane "C" through the library's RGBA interface, the other planes as
// before.

#include "ZR_ExrSequenceSource.h"
#include "ZR_ExrTestFile.h"

#include <ImfRgbaFile.h>

#include <gtest/gtest.h>

namespace {

Imath::Box2i box(int left, int top, int right, int bottom)
{
    return Imath::Box2i(Imath::V2i(left, top), Imath::V2i(right, bottom));
}

class ExrLuminance : public testing::Test {
protected:
    bool read(const std::string &path, const std::string &plane)
    {
        ZR_FramePattern parsed;
        EXPECT_TRUE(ZR_FramePattern::parse(path, parsed, message)) << message;
        const ZR_ExrSequenceSource source(parsed);
        return source.plane(1, plane, image, message);
    }

    ZR_TestFolder folder;
    ZR_Plane image;
    std::string message;
};

// A grey ramp that differs in every pixel; grey survives the trip through
// luminance and chroma, so the values come back as the half they were
// stored as.
float greyAt(int x, int y) { return 0.125f * float(x) + 0.5f * float(y) + 0.0625f; }

TEST_F(ExrLuminance, LuminanceOnlyKeepsYAndOffersAGreyC)
{
    const std::string path = folder.file("y.exr");
    ZR_writeTestExr(path, box(0, 0, 4, 2), {{"Y", Imf::HALF, greyAt}});

    ASSERT_TRUE(read(path, "C")) << message;
    ASSERT_EQ(image.components(), 3);
    ASSERT_EQ(image.width(), 5);
    ASSERT_EQ(image.height(), 3);
    EXPECT_TRUE(image.sceneLinear());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image.component(x, 2 - y, c), greyAt(x, y))
                    << "pixel " << x << ", " << y << " (from the top), component " << c;

    ASSERT_TRUE(read(path, "Y")) << message;
    EXPECT_EQ(image.components(), 1);
    EXPECT_EQ(image.component(4, 0, 0), greyAt(4, 2));
}

TEST_F(ExrLuminance, LuminanceAndChromaBecomeRgbAsTheLibraryReadsThem)
{
    const std::string path = folder.file("yc.exr");
    // Display 8 x 4, data only part of it (even coordinates and sizes, as the
    // chroma's subsampling needs): the rest must be 0.
    const Imath::Box2i display = box(0, 0, 7, 3), data = box(2, 2, 5, 3);
    auto colour = [](int x, int y, int c) {
        return c == 3 ? 0.25f * float(x) : float(c + 1) * 0.1f + 0.05f * float(x + 3 * y);
    };
    ZR_writeTestLuminanceExr(path, display, data, false, true, colour);

    Imf::RgbaInputFile reference(path.c_str());
    std::vector<Imf::Rgba> want(4 * 2);
    reference.setFrameBuffer(want.data() - 2 - 2 * 4, 1, 4);
    reference.readPixels(2, 3);

    ASSERT_TRUE(read(path, "C")) << message;
    ASSERT_EQ(image.width(), 8);
    ASSERT_EQ(image.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x <= 5 && y >= 2;
            const Imf::Rgba &p = want[size_t(std::max(0, y - 2) * 4 + std::clamp(x - 2, 0, 3))];
            const float rgb[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image.component(x, 3 - y, c), inside ? rgb[c] : 0.0f)
                    << "pixel " << x << ", " << y << " (from the top), component " << c;
        }
    EXPECT_NE(image.component(4, 0, 0), image.component(4, 0, 2)) << "not grey";

    ASSERT_TRUE(read(path, "A")) << message;
    EXPECT_EQ(image.component(5, 0, 0), 0.75f) << "alpha of the data window's fourth column";
    EXPECT_EQ(image.component(1, 0, 0), 0.0f);
}

TEST_F(ExrLuminance, UnreadableFileNamesTheFrame)
{
    const std::string path = folder.file("cut.exr");
    ZR_writeTestLuminanceExr(path, box(0, 0, 63, 63), box(0, 0, 63, 63), false, false,
                             [](int x, int y, int c) { return float(x * y + c) / 4096.0f; });
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 2 / 3);
    EXPECT_FALSE(read(path, "C"));
    EXPECT_EQ(message.rfind("frame 1, \"" + path + "\": cannot read the file", 0), 0u) << message;
}

}  // namespace
