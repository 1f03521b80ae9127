// The OpenColorIO wiring against a configuration the test writes, with
// values followed by hand.

#include "ZR_ExrTestFile.h"
#include "ZR_LutFile.h"
#include "ZR_OcioSource.h"
#include "ZR_OcioTestConfig.h"
#include "ZR_OcioTransform.h"
#include "ZR_SourceChain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

// One way of naming the input space and the view. All routes start from the same reference colour,
// so the expected values depend on the view alone.
struct Route {
    const char *caseName;
    // Empty leaves the choice to the configuration's scene_linear role. A role's name is taken as
    // well as a colour space's.
    const char *colourSpace;
    // Written as "display/view". A display alone takes that display's default view, and an empty
    // string takes the default display too.
    const char *view;
    // What the input (0.3, 0.6, 0.1) becomes.
    float want[3];
};

// Makes GoogleTest name the case in a failure instead of dumping the bytes of the struct.
void PrintTo(const Route &c, std::ostream *os) { *os << c.caseName; }

class OcioRoute : public testing::TestWithParam<Route> {
protected:
    // Each test gets a fixture object of its own, so the configuration written here is not shared
    // between cases.
    ZR_TestFolder folder;
};

// The library may take its exponents by a fast approximation.
constexpr float close = 1e-5f;

// Opens the configuration by one route and applies the transform to two equal pixels. It covers
// both the choice of spaces and views and the walk over the buffer.
TEST_P(OcioRoute, GoesThroughTheConfiguredTransforms)
{
    const Route &c = GetParam();
    const std::string config = folder.file("config.ocio");
    ZR_writeOcioTestConfig(config);
    std::string message;
    // A null result means failure, with the reason in message, which is why the assertion prints
    // it.
    const std::unique_ptr<ZR_OcioTransform> transform =
        ZR_OcioTransform::open(config, c.colourSpace, c.view, "", message);
    ASSERT_NE(transform, nullptr) << message;
    // Values taken as "halved" are halved on the way to the reference, so the input is doubled
    // first: 0.6 comes back to 0.3, and the same expected colour holds as for "linear".
    const bool halved = std::string(c.colourSpace) == "halved";
    // Two pixels in a row, so that a transform that stops after the first, or steps by other than
    // three floats, is noticed.
    float rgb[6] = {0.3f, 0.6f, 0.1f, 0.3f, 0.6f, 0.1f};
    if (halved)
        for (float &v : rgb)
            v *= 2;
    // Works in place. The count is in pixels, not in floats.
    transform->apply(rgb, 2);
    for (int pixel = 0; pixel < 2; ++pixel)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[pixel * 3 + k], c.want[k], close) << "pixel " << pixel << ", " << k;
}

// Four routes to "graded" leave something to the configuration or use another name for it, and
// must agree with the one that spells out both space and view. The two identity routes must give
// the input back, which shows that the view asked for is used and not the default.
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

// A configuration or a choice that must be refused, with the exact message. A wanted message that
// ends in "*" fixes just the start, for the case where text from the library follows.
struct BadConfig {
    const char *caseName;
    // "" for the good configuration; else what the file holds.
    std::string contents;
    // Counts only when contents is empty, since a configuration given as text carries its own
    // roles.
    bool withSceneLinear;
    const char *colourSpace;
    const char *view;
    // The message, with CONFIG for the configuration's quoted path.
    std::string want;
};

void PrintTo(const BadConfig &c, std::ostream *os) { *os << c.caseName; }

// Completes a body of top-level sections into a full configuration. Extra roles are lines for the
// roles section, indented by two and ending in a newline, such as "  looped: a\n".
std::string ocioConfig(const std::string &body, const std::string &roles = "")
{
    return ZR_ocioTestConfigText(body, roles);
}

// The one display "screen", whose one view "v" shows the colour space or
// named transform shown with the looks given, and the colour spaces
// "linear" and more.
std::string shownBy(const std::string &shown, const std::string &more,
                    const std::string &looks = "")
{
    // The looks key is left out when there are none. Since more is appended at the very end, it
    // can continue the list of colour spaces or open a new top-level section, as the case with
    // "display_colorspaces:" does. "linear" has no definition, so a walk through it ends there.
    return "displays:\n"
           "  screen:\n"
           "    - !<View> {name: v, colorspace: " +
           shown + (looks.empty() ? "" : ", looks: " + looks) +
           "}\n"
           "colorspaces:\n"
           "  - !<ColorSpace> {name: linear}\n" +
           more;
}

// "  - !<ColorSpace>" named name, defined from the reference by definition.
std::string space(const std::string &name, const std::string &definition)
{
    // The definition goes on one line after its key, so it must be written in YAML's inline form,
    // as through() and the transforms with braces are.
    return "  - !<ColorSpace>\n"
           "    name: " +
           name + "\n    from_scene_reference: " + definition + "\n";
}

// The source is the plain "linear", so whatever a chain or cycle meets next comes from the
// destination. The name is inserted as it is and may also be a role or a context variable such as
// "$SPACE".
std::string through(const std::string &name)
{
    return "!<ColorSpaceTransform> {src: linear, dst: " + name + "}";
}

// A view of c0, each cN defined through c(N+1) up to the last, cN being
// defined by what it is: a chain of last + 2 definitions from the view,
// each but the last two nesting a group too when grouped.
std::string chain(int last, bool grouped = false)
{
    // For chain(2) this gives c0 through c1 and c1 through c2, and the c2 added below has no
    // definition and ends the chain. With the view that makes four definitions.
    std::string spaces;
    for (int n = 0; n < last; ++n) {
        const std::string next = through("c" + std::to_string(n + 1));
        spaces += space("c" + std::to_string(n),
                        grouped ? "!<GroupTransform> {children: [" + next + "]}" : next);
    }
    return ocioConfig(
        shownBy("c0", spaces + "  - !<ColorSpace> {name: c" + std::to_string(last) + "}\n"));
}

// A view of r0, each rN defined through r(N+1) and the last through r0.
std::string ring(int length)
{
    // The remainder closes the ring: for ring(12), r11 leads back to r0. No space is left without
    // a definition, so a walk that did not remember where it had been would never end.
    std::string spaces;
    for (int n = 0; n < length; ++n)
        spaces += space("r" + std::to_string(n), through("r" + std::to_string((n + 1) % length)));
    return ocioConfig(shownBy("r0", spaces));
}

// A view of d0, each dN defined through d(N+1) twice: the processor doubles
// with every level.
std::string doubling(int levels)
{
    // Depth and size grow very differently here. With 12 levels the path down is just the view, 13
    // colour spaces and 12 groups, far below the limit on nesting, while the lowest level alone is
    // reached 2^12 = 4096 times and all levels together hold 8190 transforms. So it is the limit
    // on steps that this meets.
    std::string spaces;
    for (int n = 0; n < levels; ++n)
        spaces += space("d" + std::to_string(n), "!<GroupTransform> {children: [" +
                                                     through("d" + std::to_string(n + 1)) + ", " +
                                                     through("d" + std::to_string(n + 1)) + "]}");
    return ocioConfig(
        shownBy("d0", spaces + "  - !<ColorSpace> {name: d" + std::to_string(levels) + "}\n"));
}

// The configuration is written by the test itself, because its contents come from the parameter.
class OcioBadConfig : public testing::TestWithParam<BadConfig> {
protected:
    ZR_TestFolder folder;
};

// Each case must give no transform and a message that names the configuration by its quoted path.
// The path is known only at run time, so the expected text is completed here.
TEST_P(OcioBadConfig, NamesWhatIsWrongAndTheConfig)
{
    const BadConfig &c = GetParam();
    const std::string config = folder.file("config.ocio");
    // Empty contents stand for the good configuration, where the fault lies in the colour space,
    // the view or the absent role.
    if (c.contents.empty())
        ZR_writeOcioTestConfig(config, c.withSceneLinear);
    else
        std::ofstream(config) << c.contents;
    std::string message;
    EXPECT_EQ(ZR_OcioTransform::open(config, c.colourSpace, c.view, "", message), nullptr);
    std::string want = c.want;
    // Replaces the first CONFIG, six characters long. Every wanted message must contain the word,
    // since a search without a result would make replace throw.
    want.replace(want.find("CONFIG"), 6, "\"" + config + "\"");
    // The star is a mark for this test and not part of the message, so it is removed before the
    // starts are compared.
    if (want.back() == '*') {
        want.pop_back();
        EXPECT_EQ(message.substr(0, want.size()), want);
    } else
        EXPECT_EQ(message, want);
    // Matters most for the messages compared by their start, where a line break in the library's
    // own text would otherwise go unnoticed.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// A cycle is reported from the definition that is met again, not from where the walk began: a view
// of "a", which goes through itself, is told as "a" -> "a" without the view. Roles and variables
// appear as the colour space they lead to. The ring of 12 has 13 names to list, so the first four
// and the last five are kept and r4 to r7 become "4 more". chain(255) makes 257 definitions.
// chain(128, true) has only 130, and its 128 groups bring it to 258, which shows that groups
// count.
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
                  "in the OpenColorIO config CONFIG (views: \"graded\", \"flat\")"},
        BadConfig{"ColourSpaceThroughItself", ocioConfig(shownBy("a", space("a", through("a")))),
                  true, "", "",
                  "the OpenColorIO config CONFIG: colour space \"a\" is defined through "
                  "itself (colour space \"a\" -> colour space \"a\")"},
        BadConfig{"CycleOfThreeColourSpaces",
                  ocioConfig(shownBy("a", space("a", through("b")) + space("b", through("c")) +
                                              space("c", through("a")))),
                  true, "", "",
                  "the OpenColorIO config CONFIG: colour space \"a\" is defined through "
                  "itself (colour space \"a\" -> colour space \"b\" -> colour space \"c\" -> "
                  "colour space \"a\")"},
        BadConfig{"RingTooLongForALine", ring(12), true, "", "",
                  "the OpenColorIO config CONFIG: colour space \"r0\" is defined through "
                  "itself (colour space \"r0\" -> colour space \"r1\" -> colour space \"r2\" "
                  "-> colour space \"r3\" -> ... 4 more -> colour space \"r8\" -> colour "
                  "space \"r9\" -> colour space \"r10\" -> colour space \"r11\" -> colour "
                  "space \"r0\")"},
        BadConfig{"ThroughARole",
                  ocioConfig(shownBy("a", space("a", through("looped"))), "  looped: a\n"), true,
                  "", "",
                  "the OpenColorIO config CONFIG: colour space \"a\" is defined through "
                  "itself (colour space \"a\" -> colour space \"a\")"},
        BadConfig{
            "ThroughAContextVariable",
            ocioConfig("environment: {SPACE: a}\n" + shownBy("a", space("a", through("$SPACE")))),
            true, "", "",
            "the OpenColorIO config CONFIG: colour space \"a\" is defined through "
            "itself (colour space \"a\" -> colour space \"a\")"},
        BadConfig{"ThroughTheInverseDirection",
                  ocioConfig(shownBy("a", "  - !<ColorSpace>\n    name: a\n"
                                          "    to_scene_reference: !<ColorSpaceTransform> "
                                          "{src: a, dst: linear}\n")),
                  true, "", "",
                  "the OpenColorIO config CONFIG: colour space \"a\" is defined through "
                  "itself (colour space \"a\" -> colour space \"a\")"},
        BadConfig{"LookThroughItself",
                  ocioConfig("looks:\n"
                             "  - !<Look>\n"
                             "    name: L\n"
                             "    process_space: linear\n"
                             "    transform: !<LookTransform> {src: linear, dst: linear, looks: "
                             "\"+L\"}\n" +
                             shownBy("linear", "", "L")),
                  true, "", "",
                  "the OpenColorIO config CONFIG: look \"L\" is defined through itself "
                  "(look \"L\" -> look \"L\")"},
        BadConfig{"LookThroughItsProcessSpace",
                  ocioConfig("looks:\n"
                             "  - !<Look> {name: L, process_space: p}\n" +
                             shownBy("linear",
                                     space("p", "!<LookTransform> {src: linear, dst: linear, "
                                                "looks: \"M, -L\"}"),
                                     "L")),
                  true, "", "",
                  "the OpenColorIO config CONFIG: look \"L\" is defined through itself "
                  "(look \"L\" -> colour space \"p\" -> look \"L\")"},
        BadConfig{"ViewThroughItself",
                  ocioConfig(shownBy("a", space("a", "!<DisplayViewTransform> {src: linear, "
                                                     "display: screen, view: v}"))),
                  true, "", "",
                  "the OpenColorIO config CONFIG: view \"screen/v\" is defined through itself "
                  "(view \"screen/v\" -> colour space \"a\" -> view \"screen/v\")"},
        BadConfig{"ViewThroughItsViewTransform",
                  ocioConfig("view_transforms:\n"
                             "  - !<ViewTransform>\n"
                             "    name: T\n"
                             "    from_scene_reference: !<DisplayViewTransform> {src: linear, "
                             "display: screen, view: v}\n"
                             "displays:\n"
                             "  screen:\n"
                             "    - !<View> {name: v, view_transform: T, display_colorspace: d}\n"
                             "colorspaces:\n"
                             "  - !<ColorSpace> {name: linear}\n"
                             "display_colorspaces:\n"
                             "  - !<ColorSpace> {name: d}\n"),
                  true, "", "",
                  "the OpenColorIO config CONFIG: view \"screen/v\" is defined through itself "
                  "(view \"screen/v\" -> colour space \"d\" -> view transform \"T\" -> view "
                  "\"screen/v\")"},
        BadConfig{"DisplayColourSpaceThroughTheDefaultViewTransform",
                  ocioConfig("view_transforms:\n"
                             "  - !<ViewTransform>\n"
                             "    name: T\n"
                             "    from_scene_reference: !<ColorSpaceTransform> {src: linear, "
                             "dst: d}\n" +
                             shownBy("d", "display_colorspaces:\n  - !<ColorSpace> {name: d}\n")),
                  true, "", "",
                  "the OpenColorIO config CONFIG: colour space \"d\" is defined through itself "
                  "(colour space \"d\" -> view transform \"T\" -> colour space \"d\")"},
        BadConfig{"NamedTransformThroughTheView",
                  ocioConfig("named_transforms:\n"
                             "  - !<NamedTransform>\n"
                             "    name: N\n"
                             "    transform: !<DisplayViewTransform> {src: linear, display: "
                             "screen, view: v}\n" +
                             shownBy("N", "")),
                  true, "", "",
                  "the OpenColorIO config CONFIG: view \"screen/v\" is defined through itself "
                  "(view \"screen/v\" -> named transform \"N\" -> view \"screen/v\")"},
        BadConfig{"ChainOfMoreThan256", chain(255), true, "", "",
                  "the OpenColorIO config CONFIG: view \"screen/v\" nests more than 256 "
                  "definitions and groups deep"},
        BadConfig{"GroupsInAChainOfMoreThan256", chain(128, true), true, "", "",
                  "the OpenColorIO config CONFIG: view \"screen/v\" nests more than 256 "
                  "definitions and groups deep"},
        BadConfig{"DoublingDefinitions", doubling(12), true, "", "",
                  "the OpenColorIO config CONFIG: the transform from \"scene_linear\" to "
                  "\"screen/v\" takes more than 4096 steps"},
        BadConfig{"FileTransformAtDevZero",
                  ocioConfig("search_path: .\n" +
                             shownBy("a", space("a", "!<FileTransform> {src: /dev/zero}"))),
                  true, "", "",
                  "the OpenColorIO config CONFIG loads \"/dev/zero\", which is not a regular "
                  "file"}),
    [](const testing::TestParamInfo<BadConfig> &info) { return info.param.caseName; });

// The counterpart to the refused chain(255): with the view, c0 to c254 make exactly 256
// definitions, the most that is allowed. Together the two cases fix the limit on both sides.
TEST(OcioReferences, LongestChainIsFollowed)
{
    ZR_TestFolder folder;
    const std::string config = folder.file("config.ocio");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before open reads it.
    std::ofstream(config) << chain(254);
    std::string message;
    EXPECT_NE(ZR_OcioTransform::open(config, "", "", "", message), nullptr) << message;
}

// A configuration whose view "v" halves every value by the LUT "luts/half.cube",
// named through the search path and a context variable.
std::string halvedByLut()
{
    // The file name needs both settings to be found: $LUT turns "$LUT.cube" into "half.cube", and
    // the search path leads to the folder "luts" beside the configuration.
    return ocioConfig("search_path: luts\n"
                      "environment: {LUT: half}\n" +
                      shownBy("a", space("a", "!<FileTransform> {src: $LUT.cube, interpolation: "
                                              "linear}")));
}

// Provides a configuration that refers to a LUT and the path where that LUT belongs, but leaves
// the place empty. Each test puts there what it wants to see accepted or refused.
class OcioLut : public testing::Test {
protected:
    OcioLut()
    {
        // The members below are initialised before this body runs, so the folder and both paths
        // can already be used.
        std::filesystem::create_directory(folder.file("luts"));
        std::ofstream(config) << halvedByLut();
    }

    // Must stay ahead of config and lut, which are built from it: members are initialised in the
    // order of their declaration.
    ZR_TestFolder folder;
    const std::string config = folder.file("config.ocio");
    const std::string lut = folder.file("luts/half.cube");
};

// Follows the LUT from the search path and the variable to its use, and checks that the path
// reported as loaded is the file the library then applies.
TEST_F(OcioLut, IsFoundAsTheLibraryFindsIt)
{
    // Two entries, 0 and 0.5, spread over the inputs 0 to 1. Linear interpolation between them
    // halves any value in that range, so 0.3 becomes 0.15 and 0.6 becomes 0.3.
    std::ofstream(lut) << "LUT_1D_SIZE 2\n0 0 0\n0.5 0.5 0.5\n";
    std::string message;
    const std::unique_ptr<ZR_OcioTransform> transform =
        ZR_OcioTransform::open(config, "", "", "", message);
    ASSERT_NE(transform, nullptr) << message;
    EXPECT_EQ(transform->configPath(), config);
    // The whole list is compared, so the file must appear once, with its full path and the
    // variable filled in, and nothing else may be listed.
    EXPECT_EQ(transform->loadedFiles(), std::vector<std::string>{lut});
    float rgb[3] = {0.3f, 0.6f, 0.1f};
    transform->apply(rgb, 1);
    EXPECT_NEAR(rgb[0], 0.15f, close);
    EXPECT_NEAR(rgb[1], 0.3f, close);
}

// Something other than a usable LUT, made at the path where the configuration looks for one.
struct NoLut {
    const char *caseName;
    // Puts what is no LUT at path.
    std::function<void(const std::string &path)> make;
    // After "... loads \"LUT\", ".
    std::string want;
};

void PrintTo(const NoLut &c, std::ostream *os) { *os << c.caseName; }

// Takes the configuration and paths from OcioLut and adds the parameter, so these cases differ
// from the accepted LUT just in what lies at the path.
class OcioNoLut : public OcioLut, public testing::WithParamInterface<NoLut> {};

// The refusal has to come from a look at the file's kind and size. The exact message proves that,
// because an error from the library's own reading would be worded otherwise.
TEST_P(OcioNoLut, IsRefusedBeforeTheLibraryReadsIt)
{
    GetParam().make(lut);
    std::string message;
    EXPECT_EQ(ZR_OcioTransform::open(config, "", "", "", message), nullptr);
    EXPECT_EQ(message, "the OpenColorIO config \"" + config + "\" loads \"" + lut + "\", " +
                           GetParam().want);
}

// Reading would not fail cleanly in these cases: opening a FIFO waits for a writer, and /dev/zero
// has no end. The link shows that the target counts and not the link itself. The last message
// spells out the limit and the limit plus one, so it must change along with ZR_maxLutBytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, OcioNoLut,
    testing::Values(
        NoLut{"Fifo", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
              "which is not a regular file"},
        NoLut{"LinkToDevZero",
              [](const std::string &path) { std::filesystem::create_symlink("/dev/zero", path); },
              "which is not a regular file"},
        NoLut{"Folder", [](const std::string &path) { std::filesystem::create_directory(path); },
              "which is not a regular file"},
        NoLut{"LargerThanALut",
              [](const std::string &path) {
                  // The file has to exist before it can be resized, so an empty one is made first.
                  std::ofstream(path).close();
                  // One byte over the limit, reached by setting the length instead of writing 256
                  // MiB of data.
                  std::filesystem::resize_file(path, ZR_maxLutBytes + 1);
              },
              "which is 268435457 bytes, more than the 268435456 a LUT may take"}),
    [](const testing::TestParamInfo<NoLut> &info) { return info.param.caseName; });

// The limit itself is included: a file of exactly ZR_maxLutBytes passes, while one byte more is
// refused in the cases above. It calls the check directly, because the file holds nothing but zero
// bytes and the library could not read it as a LUT.
TEST(OcioLutSize, TheLargestIsAllowed)
{
    ZR_TestFolder folder;
    const std::string path = folder.file("large.cube");
    std::ofstream(path).close();
    std::filesystem::resize_file(path, ZR_maxLutBytes);
    std::string message;
    EXPECT_TRUE(ZR_checkLutFile(path, message)) << message;
}

// With a path that does not exist the message must still name the configuration as given.
TEST(OcioMissingConfig, CannotBeRead)
{
    std::string message;
    EXPECT_EQ(ZR_OcioTransform::open("/nonexistent/config.ocio", "", "", "", message), nullptr);
    // Finding the text at position 0 means the message starts with it. What follows the colon is
    // the reason, whose wording is not fixed here.
    EXPECT_EQ(message.rfind("the OpenColorIO config \"/nonexistent/config.ocio\" cannot "
                            "be read: ",
                            0),
              0u)
        << message;
}

// Control characters in a file name could otherwise clear the terminal or break the message over
// two lines when it is printed.
TEST(OcioConfigPath, IsPrintedEscaped)
{
    ZR_TestFolder folder;
    // The name contains a real escape character and a real newline, which POSIX file systems
    // accept.
    const std::string config = folder.file("\x1b[2J\n.ocio");
    // The configuration is defined through itself on purpose: an error is needed to get a message
    // with the path in it.
    std::ofstream(config) << ocioConfig(shownBy("a", space("a", through("a"))));
    std::string message;
    EXPECT_EQ(ZR_OcioTransform::open(config, "", "", "", message), nullptr);
    // Here the backslashes are doubled, so the expected text holds the visible characters \x1b and
    // \x0a where the file name has single control bytes. The rest of the name is unchanged.
    EXPECT_EQ(message, "the OpenColorIO config \"" + folder.file("\\x1b[2J\\x0a.ocio") +
                           "\": colour space \"a\" is defined through itself (colour space "
                           "\"a\" -> colour space \"a\")");
}

// Reading /dev/zero to its end would never finish, so the kind of file has to be checked before
// its contents are read.
TEST(OcioConfigPath, DeviceIsNoConfig)
{
    std::string message;
    EXPECT_EQ(ZR_OcioTransform::open("/dev/zero", "", "", "", message), nullptr);
    EXPECT_EQ(message, "the OpenColorIO config \"/dev/zero\" is not a regular file");
}

// Colour planes are transformed, alpha and other one-component planes pass
// as they are.
class OcioPlanes : public testing::Test {
protected:
    ZR_TestFolder folder;
};

// Goes through ZR_makeSource, as a render does, and reads planes of each sort from one file: "C"
// for the three colour channels together, then "A" and "Z" singly.
TEST_F(OcioPlanes, ColourOnly)
{
    const std::string config = folder.file("config.ocio");
    ZR_writeOcioTestConfig(config);
    // The window includes both corners, so (0, 0) to (2, 1) is 3 pixels wide and 2 high.
    ZR_writeTestExr(folder.file("shot.1.exr"), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(2, 1)),
                    {{"R", Imf::HALF, [](int, int) { return 0.25f; }},
                     {"G", Imf::HALF, [](int, int) { return 0.5f; }},
                     {"B", Imf::HALF, [](int, int) { return 0.75f; }},
                     {"A", Imf::HALF, [](int, int) { return 0.5f; }},
                     {"Z", Imf::FLOAT, [](int, int) { return 7.0f; }}});
    // Clears a setting that the shell running the tests may have, so that the configuration comes
    // from the options alone.
    unsetenv("OCIO");
    ZR_Options options;
    options.source = folder.file("shot.$F.exr");
    options.ocio = config;
    std::string message;
    const std::unique_ptr<ZR_FrameSource> source = ZR_makeSource(options, message);
    // The cast gives null both for a source that could not be made and for one that does not go
    // through OpenColorIO, so this one check covers both.
    ASSERT_NE(dynamic_cast<ZR_OcioSource *>(source.get()), nullptr) << message;

    ZR_Plane image;
    ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
    ASSERT_EQ(image.components(), 3);
    // The file stores half floats, but the transformed colour comes back as 32-bit floats.
    EXPECT_EQ(image.type(), ZR_ComponentType::Float32);
    // After the view's transform the values are meant for the display. Were they still marked as
    // scene linear, a later step could encode them for the screen a second time.
    EXPECT_FALSE(image.sceneLinear());
    const float in[3] = {0.25f, 0.5f, 0.75f};
    // Looks at (2, 1), the last pixel of the plane, which a transform that covers too few pixels
    // would leave as it was.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(image.component(2, 1, c), ZR_gradedByHand(in[c], c), close) << c;
    // Compared exactly, unlike the colour: 0.5 has an exact half float form, and a plane that
    // passes untouched has no rounding to allow for.
    ASSERT_TRUE(source->plane(1, "A", image, message)) << message;
    EXPECT_EQ(image.component(0, 0, 0), 0.5f);
    // The 7 lies far above 1, so it also shows that depth is not clamped on its way through.
    ASSERT_TRUE(source->plane(1, "Z", image, message)) << message;
    EXPECT_EQ(image.component(1, 0, 0), 7.0f);
}

// Leaves options.ocio unset, so the variable is the only thing that can lead to the configuration.
TEST_F(OcioPlanes, EnvironmentNamesTheConfiguration)
{
    const std::string config = folder.file("config.ocio");
    ZR_writeOcioTestConfig(config);
    ZR_writeTestExr(folder.file("shot.1.exr"), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(0, 0)),
                    {{"R", Imf::FLOAT, [](int, int) { return 0.3f; }},
                     {"G", Imf::FLOAT, [](int, int) { return 0.6f; }},
                     {"B", Imf::FLOAT, [](int, int) { return 0.1f; }}});
    // Has to be set before ZR_makeSource, where the configuration is chosen.
    setenv("OCIO", config.c_str(), 1);
    ZR_Options options;
    options.source = folder.file("shot.$F.exr");
    options.view = "screen/flat";
    std::string message;
    const std::unique_ptr<ZR_FrameSource> source = ZR_makeSource(options, message);
    // Comes before the first assertion, because a failed one returns at once and would leave the
    // variable set for the tests that follow in this process. The source is already made, so the
    // plane can be read without it.
    unsetenv("OCIO");
    ASSERT_NE(dynamic_cast<ZR_OcioSource *>(source.get()), nullptr) << message;
    ZR_Plane image;
    ASSERT_TRUE(source->plane(1, "C", image, message)) << message;
    // The flat view leaves 0.6 as it is, while sRGB encoding would give about 0.80, so the two
    // outcomes are far apart.
    EXPECT_NEAR(image.component(0, 0, 1), 0.6f, close) << "the flat view, no sRGB";
}

// File rules that name folders see the path of the first frame's file as a
// viewer opening it would: absolute, though the pattern is relative.
TEST_F(OcioPlanes, RulesMatchTheFirstFramesAbsolutePath)
{
    // The rule's pattern asks for a folder "plates" with something before it. The relative name
    // "plates/shot.1.exr" has no leading slash and would not match, so a match proves that the
    // absolute path was used.
    const std::string config = folder.file("config.ocio");
    ZR_writeOcioTestConfig(config, true,
                           "  - !<Rule> {name: plates, colorspace: halved, pattern: "
                           "\"*/plates/*\", extension: \"*\"}\n");
    std::filesystem::create_directory(folder.file("plates"));
    // Twice the usual colour, because the rule's space "halved" brings it back to the reference
    // (0.3, 0.6, 0.1).
    ZR_writeTestExr(folder.file("plates/shot.1.exr"),
                    Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(0, 0)),
                    {{"R", Imf::FLOAT, [](int, int) { return 0.6f; }},
                     {"G", Imf::FLOAT, [](int, int) { return 1.2f; }},
                     {"B", Imf::FLOAT, [](int, int) { return 0.2f; }}});
    unsetenv("OCIO");
    // The current folder belongs to the whole process, so it is kept here and put back before
    // anything is asserted.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder.file(""));
    ZR_Options options;
    options.source = "plates/shot.$F.exr";
    options.ocio = config;
    std::string message;
    // Filled in by ZR_makeSource with the input space it settled on, so that the reason for the
    // choice can be checked along with the pixels.
    std::shared_ptr<const ZR_InputSpace> input;
    const std::unique_ptr<ZR_FrameSource> source = ZR_makeSource(options, message, &input);
    ZR_Plane image;
    // Gathers the outcome in a flag instead of asserting, since an early return would leave the
    // process in the test's folder. Without a source the plane is not asked for, and message keeps
    // the reason. The plane is read before the folder changes back, as the source's path is
    // relative.
    const bool read = source && source->plane(1, "C", image, message);
    std::filesystem::current_path(was);
    ASSERT_TRUE(read) << message;
    ASSERT_NE(input, nullptr);
    // Names the rule as well as the space, so a result that came from the default rule or the
    // scene_linear role would be told apart.
    EXPECT_EQ(input->summary(), "input \"halved\" (file rule \"plates\")");
    // The colour after "halved" has been undone, which is what the view's transform starts from.
    const float reference[3] = {0.3f, 0.6f, 0.1f};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(image.component(0, 0, c), ZR_gradedByHand(reference[c], c), close) << c;
}

}  // namespace
