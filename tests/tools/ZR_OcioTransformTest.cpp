// The OpenColorIO wiring against a configuration the test writes, with
// values followed by hand.

#include "ZR_ExrTestFile.h"
#include "ZR_FrameSource.h"
#include "ZR_OcioSource.h"
#include "ZR_OcioTestConfig.h"
#include "ZR_OcioTransform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace
{

// One way through the test configuration and its result. An empty colourSpace stands for the
// scene_linear role, and an empty view for the default view of the default display; otherwise view
// is a display alone or "display/view".
struct Route
{
    const char *caseName;
    const char *colourSpace;
    const char *view;
    // What the input (0.3, 0.6, 0.1) becomes.
    float want[3];
};

// GoogleTest finds this by the argument's type and prints the case's name in failures, where it
// would otherwise dump the struct's bytes.
void PrintTo(const Route &c, std::ostream *os) { *os << c.caseName; }

class OcioRoute : public testing::TestWithParam<Route>
{
protected:
    ZR_TestFolder folder;
};

// The library may take its exponents by a fast approximation.
constexpr float close = 1e-5f;

// Opens the transform for the case's colour space and view, runs the same reference colour through
// it whatever the input space, and compares each channel with the hand-worked result.
TEST_P(OcioRoute, GoesThroughTheConfiguredTransforms)
{
    const Route &c = GetParam();
    const std::string config = folder.file("config.ocio");
    ZR_writeOcioTestConfig(config);
    std::string message;
    const std::unique_ptr<ZR_OcioTransform> transform =
        ZR_OcioTransform::open(config, c.colourSpace, c.view, message);
    ASSERT_NE(transform, nullptr) << message;
    // The "halved" space multiplies by 0.5 on the way to the reference, so its input is doubled
    // first: 0.6 becomes 1.2 and comes back as 0.6. That lets this case share the expected values
    // of the others.
    const bool halved = std::string(c.colourSpace) == "halved";
    // Two equal pixels, packed as RGB without alpha, so that a transform that stops after the
    // first pixel or steps by the wrong stride shows up in the second.
    float rgb[6] = {0.3f, 0.6f, 0.1f, 0.3f, 0.6f, 0.1f};
    if (halved)
        for (float &v : rgb)
            v *= 2;
    // The count is in pixels, not floats: 2 covers all six values, which are changed in place.
    transform->apply(rgb, 2);
    for (int pixel = 0; pixel < 2; ++pixel)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[pixel * 3 + k], c.want[k], close) << "pixel " << pixel << ", " << k;
}

// The last argument names each test after its case, so every caseName must be unique and made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Cases, OcioRoute,
    testing::Values(
        // (0.6, 0.3, 0.35) after the matrix, then squared.
        Route{"Defaults", "", "", {0.36f, 0.09f, 0.1225f}},
        Route{"DisplayAndView", "linear", "screen/graded", {0.36f, 0.09f, 0.1225f}},
        Route{"DisplayWithItsDefaultView", "", "screen", {0.36f, 0.09f, 0.1225f}},
        Route{"FromAnotherColourSpace", "halved", "", {0.36f, 0.09f, 0.1225f}},
        Route{"IdentityView", "", "screen/flat", {0.3f, 0.6f, 0.1f}},
        Route{"OtherDisplay", "", "other/plain", {0.3f, 0.6f, 0.1f}},
        Route{"RoleByName", "scene_linear", "screen/graded", {0.36f, 0.09f, 0.1225f}}),
    [](const testing::TestParamInfo<Route> &info) { return info.param.caseName; });

// A configuration, or a request made of a good one, that open must refuse, with the message it
// must give.
struct BadConfig
{
    const char *caseName;
    // "" for the good configuration; else what the file holds.
    const char *contents;
    // Read only when contents is empty, since only then does the test write the configuration with
    // the shared helper.
    bool withSceneLinear;
    const char *colourSpace;
    const char *view;
    // The message, with CONFIG for the configuration's quoted path.
    std::string want;
};

void PrintTo(const BadConfig &c, std::ostream *os) { *os << c.caseName; }

class OcioBadConfig : public testing::TestWithParam<BadConfig>
{
protected:
    ZR_TestFolder folder;
};

// Opens the case's configuration, expects no transform, and compares the message after putting the
// real path into the wanted text.
TEST_P(OcioBadConfig, NamesWhatIsWrongAndTheConfig)
{
    const BadConfig &c = GetParam();
    const std::string config = folder.file("config.ocio");
    if (std::string(c.contents).empty())
        ZR_writeOcioTestConfig(config, c.withSceneLinear);
    else
        std::ofstream(config) << c.contents;
    std::string message;
    EXPECT_EQ(ZR_OcioTransform::open(config, c.colourSpace, c.view, message), nullptr);
    std::string want = c.want;
    // Each want must hold CONFIG once: without it find gives npos and replace throws, and a second
    // one would stay unreplaced. The 6 is the length of the word.
    want.replace(want.find("CONFIG"), 6, "\"" + config + "\"");
    // A trailing * means that only the text before it is compared, because what follows is the
    // library's own wording.
    if (want.back() == '*')
    {
        want.pop_back();
        EXPECT_EQ(message.substr(0, want.size()), want);
    }
    else
        EXPECT_EQ(message, want);
    // Checked for every case, as the library's text that ends some messages could bring line
    // breaks of its own.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// NoSceneLinearRole fails only because it names no colour space either. The unknown names must be
// answered with the list of those the configuration does have, in its order.
INSTANTIATE_TEST_SUITE_P(
    Cases, OcioBadConfig,
    testing::Values(
        BadConfig{"NotAConfig", "not: [a, config", true, "", "",
                  "the OpenColorIO config CONFIG cannot be read: *"},
        BadConfig{"NoSceneLinearRole", "", false, "", "",
                  "the OpenColorIO config CONFIG has no scene_linear role: name the "
                  "input colour space with --colorspace"},
        BadConfig{"UnknownColourSpace", "", true, "acescg", "",
                  "--colorspace \"acescg\": no such colour space in the OpenColorIO "
                  "config CONFIG (colour spaces: \"linear\", \"halved\", \"graded\")"},
        BadConfig{"UnknownDisplay", "", true, "", "projector/graded",
                  "--view \"projector/graded\": no display \"projector\" in the "
                  "OpenColorIO config CONFIG (displays: \"screen\", \"other\")"},
        BadConfig{"UnknownView", "", true, "", "screen/filmic",
                  "--view \"screen/filmic\": display \"screen\" has no view \"filmic\" "
                  "in the OpenColorIO config CONFIG (views: \"graded\", \"flat\")"}),
    [](const testing::TestParamInfo<BadConfig> &info) { return info.param.caseName; });

TEST(OcioMissingConfig, CannotBeRead)
{
    std::string message;
    // rfind with position 0 looks for a match at the start alone, so the message must begin with
    // this text while the reason after it stays free.
    EXPECT_EQ(ZR_OcioTransform::open("/nonexistent/config.ocio", "", "", message), nullptr);
    EXPECT_EQ(message.rfind("the OpenColorIO config \"/nonexistent/config.ocio\" cannot "
                            "be read: ",
                            0),
              0u)
        << message;
}

// Colour planes are transformed, alpha and other one-component planes pass
// as they are.
class OcioPlanes : public testing::Test
{
protected:
    ZR_TestFolder folder;
};

// Reads an EXR sequence through the frame source that the options lead to, and checks that "C"
// comes out graded while "A" and "Z" keep the file's values.
TEST_F(OcioPlanes, ColourOnly)
{
    const std::string config = folder.file("config.ocio");
    ZR_writeOcioTestConfig(config);
    // Box corners are inclusive, so this is 3 x 2 pixels and (2, 1) below is the last one. Each
    // channel is constant, so the order of rows does not matter.
    ZR_writeTestExr(folder.file("shot.1.exr"), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(2, 1)),
                    {{"R", Imf::HALF, [](int, int) { return 0.25f; }},
                     {"G", Imf::HALF, [](int, int) { return 0.5f; }},
                     {"B", Imf::HALF, [](int, int) { return 0.75f; }},
                     {"A", Imf::HALF, [](int, int) { return 0.5f; }},
                     {"Z", Imf::FLOAT, [](int, int) { return 7.0f; }}});
    // Leaves options.ocio as the one place that names a configuration.
    unsetenv("OCIO");
    ZR_Options options;
    options.source = folder.file("shot.$F.exr");
    options.ocio = config;
    std::string message;
    const std::unique_ptr<ZR_FrameSource> source = ZR_FrameSource::create(options, message);
    // The cast gives null both for a source of another type and for no source at all; message
    // tells the second case.
    ASSERT_NE(dynamic_cast<ZR_OcioSource *>(source.get()), nullptr) << message;

    ZR_PlaneImage image;
    ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
    ASSERT_EQ(image.components(), 3);
    EXPECT_EQ(image.type(), ZR_ComponentType::Float32);
    // The view's transform has already been applied, so the image must not be marked as
    // scene-linear any more.
    EXPECT_FALSE(image.sceneLinear());
    const float in[3] = {0.25f, 0.5f, 0.75f};
    // By hand: R 0.25 x 2 squared is 0.25, G 0.5 x 0.5 squared is 0.0625, and B 0.75 + 0.25
    // squared is 1.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(image.component(2, 1, c), ZR_gradedByHand(in[c], c), close) << c;
    ASSERT_TRUE(source->plane(1, "A", image, message)) << message;
    // Compared exactly, since 0.5 and 7 have exact float values and no transform may touch these
    // planes.
    EXPECT_EQ(image.component(0, 0, 0), 0.5f);
    ASSERT_TRUE(source->plane(1, "Z", image, message)) << message;
    EXPECT_EQ(image.component(1, 0, 0), 7.0f);
}

TEST_F(OcioPlanes, EnvironmentNamesTheConfiguration)
{
    const std::string config = folder.file("config.ocio");
    ZR_writeOcioTestConfig(config);
    ZR_writeTestExr(folder.file("shot.1.exr"), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(0, 0)),
                    {{"R", Imf::FLOAT, [](int, int) { return 0.3f; }},
                     {"G", Imf::FLOAT, [](int, int) { return 0.6f; }},
                     {"B", Imf::FLOAT, [](int, int) { return 0.1f; }}});
    setenv("OCIO", config.c_str(), 1);
    ZR_Options options;
    options.source = folder.file("shot.$F.exr");
    options.view = "screen/flat";
    std::string message;
    const std::unique_ptr<ZR_FrameSource> source = ZR_FrameSource::create(options, message);
    // Cleared before the first assertion, which would leave the test on failure and pass the
    // variable on to later tests. The plane is read after this, so the source must have taken the
    // configuration in when it was created.
    unsetenv("OCIO");
    ASSERT_NE(dynamic_cast<ZR_OcioSource *>(source.get()), nullptr) << message;
    ZR_PlaneImage image;
    ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
    // Green tells the outcomes apart: the flat view keeps 0.6, the default graded view would give
    // 0.09, and an sRGB encoding about 0.8.
    EXPECT_NEAR(image.component(0, 0, 1), 0.6f, close) << "the flat view, no sRGB";
}

} // namespace
