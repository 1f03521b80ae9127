/*
 * Turns short command lines into parsed options and compares the result with what each line should
 * give, without rendering anything. The small helper parse() adds the program name and calls
 * ZR_parseOptions, and the tests here go through it. Lines that are accepted are checked field by
 * field in two tables, one for playback, tolerance, crop and colours, the other for method,
 * quality, size limit and alpha. Lines that are refused are checked by action, exit code and the
 * whole message, with two tables feeding one test body. The tests share no changing state, so
 * their order does not matter.
 */
#include "ZR_Options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Playback = GIF_CodingOptions::Playback;
using Method = GIF_CodingOptions::Method;

// Builds the argument array as main() would get it, with the program name in front, so that the
// case's first word is not taken for it. The vector comes by value: the insertion changes a copy
// and leaves the case's own words as they were. For {"--alpha"} the count passed is 2.
ZR_ParsedOptions parse(std::vector<const char *> words)
{
    words.insert(words.begin(), "zembra-render");
    // The count is the only end marker, as no null pointer follows the last word the way it does
    // in main(). The array is gone when this function returns, while the words themselves are
    // string literals and stay.
    return ZR_parseOptions(int(words.size()), words.data());
}

TEST(FileOptions, DefaultsLoopCropAndCodePreviewsAtTheDefaultQuality)
{
    const ZR_ParsedOptions parsed = parse({});
    // Stops the test if the line was refused, since the fields below say nothing then, and prints
    // the parser's message as the reason.
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.coding.playback, Playback::loop);
    EXPECT_EQ(parsed.options.coding.tolerance, 0) << "the preview method reads none";
    EXPECT_TRUE(parsed.options.coding.crop);
    // Compared as a number of colours through coloursOf, so the test does not depend on how depth
    // is stored.
    EXPECT_EQ(GIF_CodingOptions::coloursOf(parsed.options.coding.depth), 256);
    EXPECT_EQ(parsed.options.coding.method, Method::preview);
    EXPECT_EQ(parsed.options.coding.quality, GIF_CodingOptions::defaultQuality);
    // 0 is what the field holds when no limit is given. A user cannot ask for it, because
    // --max-bytes 0 is refused further down.
    EXPECT_EQ(parsed.options.maxBytes, 0);
}

// A row gives the expected value of all four fields, including those its words do not mention, so
// it also catches an option that disturbs another. The tolerance depends on the method:
// {"--playback=once"} stays with preview and expects 0, while {"--method", "classic"} without a
// tolerance expects ZR_defaultTolerance.
struct FileCase {
    const char *caseName;
    std::vector<const char *> words;
    Playback playback;
    int tolerance;
    bool crop;
    int colours;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const FileCase &c, std::ostream *os) { *os << c.caseName; }

class FileOptionsValues : public testing::TestWithParam<FileCase> {};

TEST_P(FileOptionsValues, ReachTheirFields)
{
    const FileCase &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.coding.playback, c.playback);
    EXPECT_EQ(parsed.options.coding.tolerance, c.tolerance);
    EXPECT_EQ(parsed.options.coding.crop, c.crop);
    EXPECT_EQ(GIF_CodingOptions::coloursOf(parsed.options.coding.depth), c.colours);
}

// Values are given both as a separate word and after an equals sign, as both forms have to work.
// CropBare shows that the last mention wins and that a bare --crop means true: "--crop=0" followed
// by "--crop" ends as true. 255 and 4 are the ends of their ranges, with the first values beyond
// them among the refusals. The case names become parts of test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, FileOptionsValues,
    testing::Values(FileCase{"NodeDefaults",
                             {"--method", "classic", "--playback", "none", "--tolerance", "0",
                              "--crop=false", "--colors", "256"},
                             Playback::none,
                             0,
                             false,
                             256},
                    FileCase{"Once", {"--playback=once"}, Playback::once, 0, true, 256},
                    FileCase{"ClassicTolerance",
                             {"--method", "classic"},
                             Playback::loop,
                             ZR_defaultTolerance,
                             true,
                             256},
                    FileCase{"LargestTolerance",
                             {"--method=classic", "--tolerance", "255"},
                             Playback::loop,
                             255,
                             true,
                             256},
                    FileCase{"CropBare", {"--crop=0", "--crop"}, Playback::loop, 0, true, 256},
                    FileCase{"FewestColours", {"--colors", "4"}, Playback::loop, 0, true, 4},
                    FileCase{"SixtyFourColours",
                             {"--method=classic", "--colors=64"},
                             Playback::loop,
                             ZR_defaultTolerance,
                             true,
                             64}),
    [](const testing::TestParamInfo<FileCase> &info) { return info.param.caseName; });

struct MethodCase {
    const char *caseName;
    std::vector<const char *> words;
    Method method;
    // Also compared for classic rows, where the field keeps the default although the option
    // applies only to preview.
    int32_t quality;
    // In bytes after the suffix is worked in. It needs 64 bits, since the largest limit accepted
    // is INT64_MAX.
    int64_t maxBytes;
    // True also moves the method to classic when no --method is given, while --alpha=false leaves
    // it at preview.
    bool alpha;
};

void PrintTo(const MethodCase &c, std::ostream *os) { *os << c.caseName; }

class MethodOptionsValues : public testing::TestWithParam<MethodCase> {};

// Tolerance is not compared here: AlphaWithClassic gives one only to show that it is accepted
// beside --alpha.
TEST_P(MethodOptionsValues, ReachTheirFields)
{
    const MethodCase &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    ASSERT_EQ(parsed.action, ZR_ParsedOptions::Action::Render) << parsed.text;
    EXPECT_EQ(parsed.options.coding.method, c.method);
    EXPECT_EQ(parsed.options.coding.quality, c.quality);
    EXPECT_EQ(parsed.options.maxBytes, c.maxBytes);
    EXPECT_EQ(parsed.options.coding.alpha, c.alpha);
}

// Marks the rows whose words give no --quality, so that they follow the default if it changes.
constexpr int32_t byDefault = GIF_CodingOptions::defaultQuality;

// Suffixes are powers of ten: "10k" is 10 * 1000 = 10000 and "2M" is 2000000, not 2097152.
// LargestBytes must come through to the last digit, which a detour through a double would lose, as
// 9223372036854775807 rounds up to 2^63 there. The last row shows that dither, colours and crop
// neither change the method nor clash with --quality.
INSTANTIATE_TEST_SUITE_P(
    Values, MethodOptionsValues,
    testing::Values(
        MethodCase{"Classic", {"--method", "classic"}, Method::classic, byDefault, 0, false},
        MethodCase{"Preview", {"--method=preview"}, Method::preview, byDefault, 0, false},
        MethodCase{"LowestQuality", {"--quality", "1"}, Method::preview, 1, 0, false},
        MethodCase{"HighestQuality",
                   {"--method", "preview", "--quality=100"},
                   Method::preview,
                   100,
                   0,
                   false},
        MethodCase{
            "PlainBytes", {"--max-bytes", "123456"}, Method::preview, byDefault, 123456, false},
        MethodCase{"Thousands", {"--max-bytes", "10k"}, Method::preview, byDefault, 10000, false},
        MethodCase{"Millions",
                   {"--max-bytes", "2M", "--quality", "90"},
                   Method::preview,
                   90,
                   2000000,
                   false},
        MethodCase{"Billions", {"--max-bytes=1G"}, Method::preview, byDefault, 1000000000, false},
        MethodCase{"LargestBytes",
                   {"--max-bytes", "9223372036854775807"},
                   Method::preview,
                   byDefault,
                   INT64_MAX,
                   false},
        MethodCase{"AlphaCodesClassic", {"--alpha"}, Method::classic, byDefault, 0, true},
        MethodCase{"AlphaWithClassic",
                   {"--alpha", "--method", "classic", "--tolerance", "0"},
                   Method::classic,
                   byDefault,
                   0,
                   true},
        MethodCase{"AlphaOffCodesPreview", {"--alpha=false"}, Method::preview, byDefault, 0, false},
        MethodCase{"DitherColoursAndCropTakeEither",
                   {"--dither", "--colors", "64", "--crop=false", "--quality", "50"},
                   Method::preview,
                   50,
                   0,
                   false}),
    [](const testing::TestParamInfo<MethodCase> &info) { return info.param.caseName; });

struct BadFileLine {
    const char *caseName;
    std::vector<const char *> words;
    // The complete message, compared for equality, so any change of wording in the parser has to
    // be made here too. A std::string, because some rows join it from two parts.
    std::string want;
};

void PrintTo(const BadFileLine &c, std::ostream *os) { *os << c.caseName; }

// Instantiated twice below; the prefixes Lines and MethodLines keep the two sets of test names
// apart.
class FileOptionsRefusal : public testing::TestWithParam<BadFileLine> {};

TEST_P(FileOptionsRefusal, GiveOneLineAndExitCodeTwo)
{
    const BadFileLine &c = GetParam();
    const ZR_ParsedOptions parsed = parse(c.words);
    // A failure here does not end the test, so a line wrongly accepted still reports its exit code
    // and text.
    EXPECT_EQ(parsed.action, ZR_ParsedOptions::Action::Fail);
    EXPECT_EQ(parsed.exitCode(), 2);
    EXPECT_EQ(parsed.text, c.want);
}

// Values are judged before combinations: "--tolerance 256" gets the range message even though the
// default preview method takes no tolerance at all, as "--tolerance 4" shows further down. 2 and
// 512 are powers of two, yet lie outside 4 to 256. "--crop=" gives an empty value and is refused,
// unlike the bare --crop, which means true.
INSTANTIATE_TEST_SUITE_P(
    Lines, FileOptionsRefusal,
    testing::Values(
        BadFileLine{"UnknownPlayback",
                    {"--playback", "forever"},
                    "--playback needs none, loop or once, have \"forever\" (see --help)"},
        BadFileLine{"ToleranceAboveTheLargest",
                    {"--tolerance", "256"},
                    "--tolerance needs a whole number from 0 to 255, have \"256\" (see --help)"},
        BadFileLine{"NegativeTolerance",
                    {"--tolerance=-1"},
                    "--tolerance needs a whole number from 0 to 255, have \"-1\" (see --help)"},
        BadFileLine{"ColoursNotAPowerOfTwo",
                    {"--colors", "100"},
                    "--colors needs 4, 8, 16, 32, 64, 128 or 256, have \"100\" (see --help)"},
        BadFileLine{"ColoursBelowFour",
                    {"--colors", "2"},
                    "--colors needs 4, 8, 16, 32, 64, 128 or 256, have \"2\" (see --help)"},
        BadFileLine{"ColoursAboveTheTable",
                    {"--colors", "512"},
                    "--colors needs 4, 8, 16, 32, 64, 128 or 256, have \"512\" (see --help)"},
        BadFileLine{"CropNeitherTrueNorFalse",
                    {"--crop=maybe"},
                    "--crop needs true, t, 1, false, f or 0, have \"maybe\" (see --help)"},
        BadFileLine{"CropEmpty",
                    {"--crop="},
                    "--crop needs true, t, 1, false, f or 0, have \"\" (see --help)"},
        BadFileLine{"DitherNeitherTrueNorFalse",
                    {"--dither=yes"},
                    "--dither needs true, t, 1, false, f or 0, have \"yes\" (see --help)"}),
    [](const testing::TestParamInfo<BadFileLine> &info) { return info.param.caseName; });

// The part shared by the byte count messages; each row adds the quoted value and the hint. The
// rows wrap it in std::string because two C strings cannot be joined with +.
const char *const byteCountNeeded =
    "--max-bytes needs a whole number of bytes of 1 or more, or of thousands, millions or "
    "billions with k, M or G after it, have ";

// Suffixes are case-sensitive, so "2m" fails where "2M" passes. 9223372036854776 fits in 64 bits
// by itself and overflows only once multiplied by 1000000000, so the product has to be checked as
// well as the digits. BytesWithClassic names the method last, which means that combinations can be
// judged only after the whole line is read. "--tolerance=0" is refused with preview although 0 is
// what the field would hold anyway: giving the option is what counts.
INSTANTIATE_TEST_SUITE_P(
    MethodLines, FileOptionsRefusal,
    testing::Values(
        BadFileLine{"UnknownMethod",
                    {"--method", "fast"},
                    "--method needs classic or preview, have \"fast\" (see --help)"},
        BadFileLine{"MethodInCapitals",
                    {"--method=Preview"},
                    "--method needs classic or preview, have \"Preview\" (see --help)"},
        BadFileLine{"QualityZero",
                    {"--quality", "0"},
                    "--quality needs a whole number from 1 to 100, have \"0\" (see --help)"},
        BadFileLine{"QualityAboveTheHighest",
                    {"--quality=101"},
                    "--quality needs a whole number from 1 to 100, have \"101\" (see --help)"},
        BadFileLine{"QualityNotWhole",
                    {"--quality", "80.5"},
                    "--quality needs a whole number from 1 to 100, have \"80.5\" (see --help)"},
        BadFileLine{"BytesZero",
                    {"--max-bytes", "0"},
                    (std::string(byteCountNeeded) + "\"0\" (see --help)")},
        BadFileLine{"BytesUnknownSuffix",
                    {"--max-bytes", "2m"},
                    (std::string(byteCountNeeded) + "\"2m\" (see --help)")},
        BadFileLine{"BytesSuffixAlone",
                    {"--max-bytes=M"},
                    (std::string(byteCountNeeded) + "\"M\" (see --help)")},
        BadFileLine{"BytesBinarySuffix",
                    {"--max-bytes", "10MiB"},
                    (std::string(byteCountNeeded) + "\"10MiB\" (see --help)")},
        BadFileLine{"BytesBeyondSixtyFourBits",
                    {"--max-bytes", "9223372036854776G"},
                    (std::string(byteCountNeeded) + "\"9223372036854776G\" (see --help)")},
        BadFileLine{"QualityWithClassic",
                    {"--method", "classic", "--quality", "50"},
                    "--quality applies to --method preview (see --help)"},
        BadFileLine{"BytesWithClassic",
                    {"--max-bytes", "2M", "--method=classic"},
                    "--max-bytes applies to --method preview (see --help)"},
        BadFileLine{"QualityWithAlpha",
                    {"--alpha", "--quality", "50"},
                    "--quality applies to --method preview (with --alpha the method is classic) "
                    "(see --help)"},
        BadFileLine{"ToleranceWithTheDefault",
                    {"--tolerance", "4"},
                    "--tolerance applies to --method classic: the preview method keeps pixels by "
                    "a test of its own, steered by --quality (see --help)"},
        BadFileLine{"ToleranceWithPreview",
                    {"--method", "preview", "--tolerance=0"},
                    "--tolerance applies to --method classic: the preview method keeps pixels by "
                    "a test of its own, steered by --quality (see --help)"},
        BadFileLine{"AlphaWithPreview",
                    {"--alpha", "--method", "preview"},
                    "--alpha needs --method classic: the preview method does not code alpha yet "
                    "(see --help)"}),
    [](const testing::TestParamInfo<BadFileLine> &info) { return info.param.caseName; });

}  // namespace
