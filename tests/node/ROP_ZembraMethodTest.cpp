#include "RenderEndScene.h"

#include <GIF_CodingOptions.h>
#include <GIF_StreamWriter.h>
#include <ROP_ZembraGifSettings.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The coding method, which the "gif_method" menu chooses, and the preview
// method's quality, which only a program driving the render sets, through
// the node's controls: the node writes the file that the encoder writes
// for the clip with that method and quality, encoding during the render
// or at its end.

namespace {

using Method = GIF_CodingOptions::Method;

struct MenuCase {
    const char *name;
    // Whether the case sets the parameter, or leaves it at its default.
    bool set;
    int item;
    Method method;
};

void PrintTo(const MenuCase &c, std::ostream *os) { *os << c.name; }

class MethodMenu : public RenderEnd, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MethodMenu, ReadsAsTheMethodWithTheDefaultQuality)
{
    if (GetParam().set)
        node->setInt("gif_method", 0, 0, GetParam().item);
    const GIF_CodingOptions read = ROP_ZembraGifSettings::read(*node);
    EXPECT_EQ(read.method, GetParam().method);
    EXPECT_EQ(read.quality, GIF_CodingOptions::defaultQuality);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MethodMenu,
    ::testing::Values(MenuCase{"DefaultIsClassic", false, 0, Method::classic},
                      MenuCase{"Classic", true, 0, Method::classic},
                      MenuCase{"Preview", true, 1, Method::preview},
                      MenuCase{"UnknownItemIsClassic", true, 7, Method::classic},
                      MenuCase{"NegativeItemIsClassic", true, -5, Method::classic}),
    [](const auto &info) { return std::string(info.param.name); });

struct QualityCase {
    const char *name;
    int item;
    // What the node is given, and what the encoder must have been given.
    int32 set;
    int32 coded;
};

void PrintTo(const QualityCase &c, std::ostream *os) { *os << c.name; }

class MethodFile : public RenderEnd, public ::testing::WithParamInterface<QualityCase> {
public:
    // The file the encoder writes of the clip, every delay 0, as a node at
    // its other defaults asks.
    std::vector<uint8_t> encoded(const Clip &clip, const GIF_CodingOptions &options)
    {
        const std::string path = testFileName(".want.gif");
        GIF_StreamWriter writer;
        EXPECT_TRUE(writer.open(path.c_str(), clip.width, clip.height, options));
        for (const Picture &picture : clip.pictures)
            EXPECT_TRUE(writer.addFrame(picture.data(), clip.width, clip.height, 0, options.depth,
                                        options.dither));
        EXPECT_TRUE(writer.close());
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(readFileBytes(path, bytes));
        std::remove(path.c_str());
        return bytes;
    }

    std::vector<uint8_t> rendered(const Clip &clip, bool background)
    {
        node->setBackgroundEncoding(background);
        EXPECT_EQ(renderClip(clip).stop, HOST_RENDER_COMPLETED);
        for (const OP_ErrorRecord &error : node->getErrors())
            ADD_FAILURE() << error.message;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(readFileBytes(file, bytes));
        return bytes;
    }
};

TEST_P(MethodFile, IsTheEncodersFileAtTheQualitySet)
{
    const QualityCase &c = GetParam();
    const Clip clip = gradients();
    node->setInt("gif_method", 0, 0, c.item);
    node->setPreviewQuality(c.set);
    node->setThreadCount(3);
    GIF_CodingOptions options;
    options.method = GIF_CodingOptions::methodOfItem(c.item);
    options.quality = c.coded;
    const std::vector<uint8_t> want = encoded(clip, options);
    EXPECT_TRUE(rendered(clip, false) == want) << "encoded at render end";
    EXPECT_TRUE(rendered(clip, true) == want) << "encoded during the render";
}

INSTANTIATE_TEST_SUITE_P(Qualities, MethodFile,
                         ::testing::Values(QualityCase{"PreviewLowest", 1, 1, 1},
                                           QualityCase{"PreviewMiddle", 1, 40, 40},
                                           QualityCase{"PreviewHighest", 1, 100, 100},
                                           QualityCase{"PreviewBelowTheRange", 1, 0, 1},
                                           QualityCase{"PreviewAboveTheRange", 1, 500, 100},
                                           QualityCase{"ClassicReadsNoQuality", 0, 1,
                                                       GIF_CodingOptions::defaultQuality}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
