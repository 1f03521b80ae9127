/*
 * Reads planes out of OpenEXR files that the tests write for themselves, and checks values,
 * formats and the text of refusals. The fixture turns a path or frame pattern into a source, wraps
 * the sRGB transfer around it when asked, and leaves the plane and the message in members for the
 * test to inspect. File rows run from the top down and raster rows from the bottom up, so expected
 * values are flipped between the two. Later groups build misleading headers from raw bytes, and
 * compare other layouts and scaled reads with a reference made from the same picture.
 */
#include "ZR_ExrSequenceSource.h"

#include "GIF_Limits.h"
#include "ZR_DemoSource.h"
#include "ZR_DisplaySource.h"
#include "ZR_SrgbCurve.h"
#include "ZR_ExrTestFile.h"
#include "ZR_Options.h"
#include "ZR_ScaledSource.h"

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Both corners belong to the box: box(0, 0, 3, 1) is 4 pixels wide and 2 high, and box(0, 0, 0, 0)
// is one pixel.
Imath::Box2i box(int left, int top, int right, int bottom)
{
    return Imath::Box2i(Imath::V2i(left, top), Imath::V2i(right, bottom));
}

// Captures the value by copy, so the function stays valid after this call, as the parameter tables
// need.
std::function<float(int, int)> constant(float value)
{
    return [value](int, int) { return value; };
}

// Rounds to the nearest half and widens back, which gives the value that a half channel really
// holds: 0.18f becomes 1475/8192, about 0.180054.
float asHalf(float value) { return float(Imath::half(value)); }

// Each read builds a new source, so nothing carries over between reads but the image and message
// members, which the next read may overwrite.
class ExrSequenceSource : public testing::Test {
protected:
    bool read(const std::string &pattern, int frame, const std::string &plane,
              ZR_Display display = ZR_Display::Raw)
    {
        ZR_FramePattern parsed;
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(ZR_FramePattern::parse(pattern, parsed, message)) << message;
        // The sRGB transfer is the source the renderer wraps around files.
        std::unique_ptr<ZR_FrameSource> source = std::make_unique<ZR_ExrSequenceSource>(parsed);
        // The display source takes over ownership of the file source, and the call below then goes
        // through the transfer first.
        if (display == ZR_Display::Srgb)
            source = std::make_unique<ZR_DisplaySource>(std::move(source));
        return source->plane(frame, plane, image, message);
    }

    // Reads a plane that must exist.
    void readOk(const std::string &pattern, int frame, const std::string &plane,
                ZR_Display display = ZR_Display::Raw)
    {
        // A failure here ends this helper and not the test that called it; the test goes on with
        // whatever image holds.
        ASSERT_TRUE(read(pattern, frame, plane, display)) << message;
    }

    ZR_TestFolder folder;
    // Tests of refusals put a plane named "kept" here beforehand, to see that a failed read leaves
    // the caller's plane alone.
    ZR_Plane image;
    std::string message;
};

struct Format {
    const char *caseName;
    std::vector<ZR_TestChannel> channels;
    const char *plane;
    int wantFormat;
    int wantComponents;
    // In the table this is 3 for the planes of three components and 0 for those of one.
    int wantPacking;
};

void PrintTo(const Format &c, std::ostream *os) { *os << c.caseName; }

// The fixture already derives from testing::Test, so only the parameter interface is added to it.
class ExrPlaneFormat : public ExrSequenceSource, public testing::WithParamInterface<Format> {};

TEST_P(ExrPlaneFormat, FollowsTheChannelType)
{
    const Format &c = GetParam();
    // A path without a frame placeholder is a valid pattern too: it names the same file for
    // whatever frame is asked for.
    const std::string path = folder.file("f.exr");
    ZR_writeTestExr(path, box(0, 0, 3, 1), c.channels);
    readOk(path, 1, c.plane);
    EXPECT_EQ(image.name(), c.plane);
    EXPECT_EQ(image.dataFormat(), c.wantFormat);
    EXPECT_EQ(image.components(), c.wantComponents);
    EXPECT_EQ(image.packing(), c.wantPacking);
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 2);
}

// The wanted numbers are data format, components and packing in that order. The format is 4 when
// all channels of the plane are half and 3 as soon as one is float, because half widens to float
// without loss and not the other way round.
INSTANTIATE_TEST_SUITE_P(
    Types, ExrPlaneFormat,
    testing::Values(Format{"HalfColour",
                           {{"R", Imf::HALF, constant(0.5f)},
                            {"G", Imf::HALF, constant(0.5f)},
                            {"B", Imf::HALF, constant(0.5f)}},
                           "C",
                           4,
                           3,
                           3},
                    Format{"FloatColour",
                           {{"R", Imf::FLOAT, constant(0.5f)},
                            {"G", Imf::FLOAT, constant(0.5f)},
                            {"B", Imf::FLOAT, constant(0.5f)}},
                           "C",
                           3,
                           3,
                           3},
                    Format{"MixedColourIsFloat",
                           {{"R", Imf::HALF, constant(0.5f)},
                            {"G", Imf::FLOAT, constant(0.5f)},
                            {"B", Imf::HALF, constant(0.5f)}},
                           "C",
                           3,
                           3,
                           3},
                    Format{"HalfAlpha", {{"A", Imf::HALF, constant(1.0f)}}, "A", 4, 1, 0},
                    Format{"FloatAlpha", {{"A", Imf::FLOAT, constant(1.0f)}}, "A", 3, 1, 0},
                    Format{"FloatDepth", {{"Z", Imf::FLOAT, constant(7.0f)}}, "Z", 3, 1, 0},
                    Format{"HalfLayer",
                           {{"diffuse.R", Imf::HALF, constant(0.5f)},
                            {"diffuse.G", Imf::HALF, constant(0.5f)},
                            {"diffuse.B", Imf::HALF, constant(0.5f)}},
                           "diffuse",
                           4,
                           3,
                           3}),
    [](const testing::TestParamInfo<Format> &info) { return info.param.caseName; });

TEST_F(ExrSequenceSource, TopRowOfThePictureIsTheLastRasterRow)
{
    // Width and height differ, and there are three rows, so that swapped axes or a missing flip
    // would show up.
    const int width = 2, height = 3;
    const std::string path = folder.file("rows.exr");
    std::vector<ZR_TestChannel> channels;
    // Each value spells out its origin as 100 * component + 10 * file row + column: 121 is G in
    // file row 2, column 1. A wrong value thus tells which pixel was taken instead.
    for (int c = 0; c < 4; ++c)
        channels.push_back({std::string(1, "RGBA"[c]), Imf::FLOAT,
                            [c](int x, int y) { return float(100 * c + 10 * y + x); }});
    ZR_writeTestExr(path, box(0, 0, width - 1, height - 1), channels);

    readOk(path, 1, "C");
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // With three rows, raster row 0 comes from file row 2 and raster row 2 from file
                // row 0.
                const int fileRow = height - 1 - row;
                const float want = float(100 * c + 10 * fileRow + x);
                EXPECT_EQ(image.component(x, row, c), want)
                    << "raster pixel (" << x << ", " << row << ") component " << c << ": have "
                    << image.component(x, row, c) << ", want " << want;
            }

    readOk(path, 1, "A");
    // Alpha is component 3, so the bottom left pixel is 300 + 10 * 2 + 0 = 320. The next check
    // takes the top right one, file row 0 and column 1, which is 301.
    EXPECT_EQ(image.component(0, 0, 0), 300.0f + 10 * (height - 1));
    EXPECT_EQ(image.component(1, height - 1, 0), 301.0f);
}

TEST_F(ExrSequenceSource, RawKeepsEveryBit)
{
    // 0.1 and 0.18 have no exact half, 65504 is the largest finite half and 1e-6 lies in its
    // subnormal range, so both rounding and the ends of the range are covered.
    const float values[] = {0.1f, -2.0f, 65504.0f, 1e-6f, 0.18f, 3.75f};
    const auto value = [&](int x, int) { return values[x]; };
    const std::string path = folder.file("raw.exr");
    ZR_writeTestExr(path, box(0, 0, 5, 0),
                    {{"R", Imf::HALF, value},
                     {"G", Imf::HALF, value},
                     {"B", Imf::HALF, value},
                     {"depth", Imf::FLOAT, value}});

    readOk(path, 1, "C");
    for (int x = 0; x < 6; ++x) {
        uint16_t have;
        // Copies the stored bits of the pixel's first component, red; comparing bits is stricter
        // than comparing the numbers they stand for.
        std::memcpy(&have, image.pixel(x, 0), sizeof have);
        const uint16_t want = Imath::half(values[x]).bits();
        EXPECT_EQ(have, want) << "pixel " << x << " red bits";
    }

    // The same values in a float channel must come back without any rounding to half.
    readOk(path, 1, "depth");
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(image.component(x, 0, 0), values[x]) << "pixel " << x;
}

TEST_F(ExrSequenceSource, SrgbTurnsColourIntoDisplayValuesAndLeavesTheRest)
{
    const std::string path = folder.file("linear.exr");
    // The empty data window passed last makes the data fill the display window: the checks below
    // find the constants and not the 0 of pixels without data.
    ZR_writeTestExr(path, box(0, 0, 0, 0),
                    {{"R", Imf::FLOAT, constant(0.18f)},
                     {"G", Imf::FLOAT, constant(0.5f)},
                     {"B", Imf::FLOAT, constant(1.0f)},
                     {"A", Imf::FLOAT, constant(0.18f)},
                     {"Z", Imf::FLOAT, constant(0.18f)},
                     {"spec.R", Imf::HALF, constant(0.18f)},
                     {"spec.G", Imf::HALF, constant(0.18f)},
                     {"spec.B", Imf::HALF, constant(0.18f)}},
                    Imath::Box2i());

    readOk(path, 1, "C", ZR_Display::Srgb);
    // The curve gives 1.055 * 0.18^(1/2.4) - 0.055 = 0.4613561. The constants are written to seven
    // digits, hence the tolerance instead of equality.
    EXPECT_NEAR(image.component(0, 0, 0), 0.4613561f, 1e-6f);
    EXPECT_NEAR(image.component(0, 0, 1), 0.7353570f, 1e-6f);
    EXPECT_NEAR(image.component(0, 0, 2), 1.0f, 1e-6f);

    // Alpha and depth are no colour, so the transfer must pass them on unchanged, and equality is
    // exact here.
    for (const char *plane : {"A", "Z"}) {
        readOk(path, 1, plane, ZR_Display::Srgb);
        EXPECT_EQ(image.component(0, 0, 0), 0.18f) << "plane " << plane;
    }

    readOk(path, 1, "spec", ZR_Display::Srgb);
    EXPECT_EQ(image.dataFormat(), ZR_Plane::halfFormat);
    // Two roundings: the file stores 0.18 as a half, the curve is applied to that rounded value,
    // and the result is rounded to half again because the plane keeps its format. Leaving out
    // either one could miss the exact value.
    const float want = asHalf(ZR_srgbFromLinear(asHalf(0.18f)));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(image.component(0, 0, c), want) << "component " << c;
}

struct SrgbWindow {
    const char *caseName;
    // Used for all three colour channels, so the plane is wholly half or wholly float and takes
    // one branch of the expected value below.
    Imf::PixelType type;
};

void PrintTo(const SrgbWindow &c, std::ostream *os) { *os << c.caseName; }

class SrgbPixels : public ExrSequenceSource, public testing::WithParamInterface<SrgbWindow> {};

// Every component of every pixel gets the transfer of its own value, in a
// picture whose data window starts inside the display window and runs out
// past its right edge: a row of 37 pixels, more than the transfer takes at
// once, with a rest.
TEST_P(SrgbPixels, GetTheTransferOfTheirOwnValue)
{
    const SrgbWindow &c = GetParam();
    // Steps of 7, 13 and 29 give neighbouring pixels, rows and components different values. Within
    // the picture they run from -0.01, below the curve's start, to (34 * 7 + 3 * 13 + 2 * 29) /
    // 512 - 0.01, about 0.644.
    const auto value = [](int x, int y, int channel) {
        return float(x * 7 + y * 13 + channel * 29) / 512.0f - 0.01f;
    };
    std::vector<ZR_TestChannel> channels;
    for (int channel = 0; channel < 3; ++channel)
        channels.push_back({std::string(1, "RGB"[channel]), c.type,
                            [value, channel](int x, int y) { return value(x, y, channel); }});
    const std::string path = folder.file("pixels.exr");
    // The display is 37 x 5 and the data 39 x 4 from (2, 1): columns 0 and 1 and the top row have
    // no data, and data columns 37 to 40 fall outside the picture.
    ZR_writeTestExr(path, box(0, 0, 36, 4), channels, box(2, 1, 40, 4));

    readOk(path, 1, "C", ZR_Display::Srgb);
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 37; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                // The file's row y is the raster's row 4 - y; data rows and
                // columns count from the data window's corner.
                const int y = 4 - row;
                // No upper bounds are needed, since the data reaches column 40 and row 4, while
                // the picture ends at column 36 and row 4.
                const bool inData = x >= 2 && y >= 1;
                float linear = inData ? value(x - 2, y - 1, channel) : 0.0f;
                float want;
                if (c.type == Imf::HALF) {
                    // The file has already rounded the linear value, so the expected one must
                    // start from the rounded value as well, and is rounded once more after the
                    // curve.
                    linear = asHalf(linear);
                    want = asHalf(ZR_srgbFromLinear(linear));
                } else {
                    want = ZR_srgbFromLinear(linear);
                }
                ASSERT_EQ(image.component(x, row, channel), want)
                    << "raster pixel (" << x << ", " << row << "), component " << channel
                    << ", linear " << linear;
            }
}

INSTANTIATE_TEST_SUITE_P(Types, SrgbPixels,
                         testing::Values(SrgbWindow{"Half", Imf::HALF},
                                         SrgbWindow{"Float", Imf::FLOAT}),
                         [](const testing::TestParamInfo<SrgbWindow> &test) {
                             return test.param.caseName;
                         });

TEST_F(ExrSequenceSource, PictureIsTheDisplayWindow)
{
    const std::string path = folder.file("window.exr");
    // Display window 4 x 3 at (10, 20); data only in its middle row, and
    // reaching one pixel past its right edge.
    ZR_writeTestExr(path, box(10, 20, 13, 22),
                    {{"A", Imf::FLOAT, [](int x, int) { return float(x + 1); }}},
                    box(11, 21, 14, 21));

    readOk(path, 1, "A");
    ASSERT_EQ(image.width(), 4);
    ASSERT_EQ(image.height(), 3);
    // The channel function counts from the data window's corner, so the stored row is 1, 2, 3, 4
    // from display column 11 on. Column 10 has no data and is 0, and the 4 lies at column 14, past
    // the picture's right edge at 13.
    const float want[3][4] = {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 0, 0, 0}};
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.component(x, row, 0), want[row][x])
                << "raster pixel (" << x << ", " << row << ")";
}

// A plane cap sits between the largest plane that fits and the first that
// does not: a 4 x 3 float plane of one channel is 48 bytes.
TEST_F(ExrSequenceSource, PlaneCapRefusesLargerPicturesBeforeReading)
{
    // The data window is a single pixel, 4 bytes, so the refusal at 47 shows that the cap counts
    // the whole 4 x 3 picture and not the data in the file.
    const std::string path = folder.file("capped.exr");
    ZR_writeTestExr(path, box(0, 0, 3, 2), {{"A", Imf::FLOAT, [](int x, int) { return float(x); }}},
                    box(0, 1, 0, 1));
    ZR_FramePattern parsed;
    ASSERT_TRUE(ZR_FramePattern::parse(path, parsed, message)) << message;

    // The cap itself is allowed: 4 * 3 pixels of 4 bytes are exactly 48. One byte less must refuse
    // the plane.
    EXPECT_TRUE(ZR_ExrSequenceSource(parsed, 48).plane(1, "A", image, message)) << message;
    image = ZR_Plane("kept", 1, 1, 1, ZR_ComponentType::Float32);
    EXPECT_FALSE(ZR_ExrSequenceSource(parsed, 47).plane(1, "A", image, message));
    EXPECT_EQ(message, "frame 1, \"" + path +
                           "\": the 4 x 3 picture takes 48 bytes; at most 47 are allowed");
    EXPECT_EQ(image.name(), "kept");
}

TEST_F(ExrSequenceSource, PatternReadsTheFileOfEachFrame)
{
    // 9 and 10 lie on both sides of a change in the number of digits, so the padding of $F4 is
    // tested: shot.0009.exr and shot.0010.exr. The pixel holds the frame number, so reading the
    // wrong file would show.
    for (int frame : {9, 10})
        ZR_writeTestExr(folder.file("shot." + std::string(frame < 10 ? "000" : "00") +
                                    std::to_string(frame) + ".exr"),
                        box(0, 0, 0, 0), {{"A", Imf::FLOAT, constant(float(frame))}});

    for (int frame : {9, 10}) {
        readOk(folder.file("shot.$F4.exr"), frame, "A");
        EXPECT_EQ(image.component(0, 0, 0), float(frame)) << "frame " << frame;
    }
}

// The same pictures from a file and from the demo must reach the driver as
// the same raster, byte for byte.
TEST_F(ExrSequenceSource, RawFloatFileGivesTheDemosRaster)
{
    const ZR_DemoSource demo;
    for (int frame : {1, 2}) {
        ZR_Plane colour;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        std::vector<ZR_TestChannel> channels;
        // The functions refer to colour, which lives until the end of this pass; the file is
        // written within it. The rows are flipped, because the demo gives raster rows and the file
        // wants the top row first.
        for (int c = 0; c < 3; ++c)
            channels.push_back({std::string(1, "RGB"[c]), Imf::FLOAT, [&colour, c](int x, int y) {
                                    return colour.component(x, colour.height() - 1 - y, c);
                                }});
        ZR_writeTestExr(folder.file("demo." + std::to_string(frame) + ".exr"),
                        box(0, 0, colour.width() - 1, colour.height() - 1), channels);

        // $F without a digit puts in the number unpadded, matching the names written above:
        // demo.1.exr and demo.2.exr.
        readOk(folder.file("demo.$F.exr"), frame, "C");
        EXPECT_EQ(image.width(), colour.width());
        EXPECT_EQ(image.height(), colour.height());
        EXPECT_EQ(image.dataFormat(), colour.dataFormat());
        // Equal sizes and format are checked first, so that a difference there is reported by
        // itself and not just as unequal bytes.
        EXPECT_TRUE(image.bytes() == colour.bytes()) << "frame " << frame;
    }
}

TEST_F(ExrSequenceSource, MissingFileNamesFrameAndFile)
{
    const std::string pattern = folder.file("gone.$F4.exr");
    image = ZR_Plane("kept", 1, 1, 1, ZR_ComponentType::Float32);
    EXPECT_FALSE(read(pattern, 3, "C"));
    // The message names the file that the pattern gives for frame 3, not the pattern, and tells a
    // missing file apart from one that cannot be read.
    EXPECT_EQ(message, "frame 3, \"" + folder.file("gone.0003.exr") + "\": no such file");
    EXPECT_EQ(image.name(), "kept");
}

TEST_F(ExrSequenceSource, FolderIsNotAFile)
{
    // The whole name is $F, so frame 1 leads to an entry named 1 that exists but is a folder.
    std::filesystem::create_directory(folder.file("1"));
    EXPECT_FALSE(read(folder.file("$F"), 1, "C"));
    EXPECT_EQ(message, "frame 1, \"" + folder.file("1") + "\": not a file");
}

TEST_F(ExrSequenceSource, MissingPlaneListsThePlanesThereAre)
{
    const std::string path = folder.file("rgb.exr");
    ZR_writeTestExr(path, box(0, 0, 1, 1),
                    {{"R", Imf::HALF, constant(0)},
                     {"G", Imf::HALF, constant(0)},
                     {"B", Imf::HALF, constant(0)},
                     {"Z", Imf::FLOAT, constant(0)}});
    // The path has no placeholder, yet the message must name the frame that was asked for, here 2.
    // R, G and B are listed as the one plane C.
    EXPECT_FALSE(read(path, 2, "A"));
    EXPECT_EQ(message, "frame 2, \"" + path + "\": no plane \"A\" (planes: \"C\", \"Z\")");
}

TEST_F(ExrSequenceSource, UnsignedChannelIsRefused)
{
    const std::string path = folder.file("id.exr");
    // The plane "id" exists, so the refusal comes from its channel's type and not from a missing
    // name.
    ZR_writeTestExr(path, box(0, 0, 1, 1), {{"id", Imf::UINT, constant(7)}});
    EXPECT_FALSE(read(path, 1, "id"));
    EXPECT_EQ(message, "frame 1, \"" + path +
                           "\": channel \"id\" holds unsigned integers; only "
                           "half and float channels can be rendered");
}

TEST_F(ExrSequenceSource, FileThatIsNoImageGivesAMessage)
{
    const std::string path = folder.file("text.exr");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the read opens it.
    std::ofstream(path) << "not an image\n";
    EXPECT_FALSE(read(path, 1, "C"));
    // rfind with position 0 finds the text only at the very start. The rest of the message is left
    // open, since it describes what went wrong while reading.
    EXPECT_EQ(message.rfind("frame 1, \"" + path + "\": cannot read the file: ", 0), 0u) << message;
}

TEST_F(ExrSequenceSource, TruncatedFileGivesAMessage)
{
    const std::string path = folder.file("cut.exr");
    ZR_writeTestExr(path, box(0, 0, 63, 63),
                    {{"R", Imf::FLOAT, [](int x, int y) { return float(x * y); }},
                     {"G", Imf::FLOAT, constant(1)},
                     {"B", Imf::FLOAT, constant(2)}});
    // Half of the size keeps the start of the file but loses part of what follows, so the failure
    // comes from a file that begins as a proper image.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    EXPECT_FALSE(read(path, 1, "C"));
    EXPECT_EQ(message.rfind("frame 1, \"" + path + "\": cannot read the file: ", 0), 0u) << message;
    // The message must stay a single line even when it takes in a description of the error.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// Files whose headers claim pictures or data windows that the reader must
// refuse before it takes memory for them, or that claim more than they hold.
struct HostileFile {
    const char *caseName;
    // A function and not a string, so the bytes are made when the case runs and not while the
    // table is set up.
    std::function<std::string()> bytes;
    // The message after "frame 1, \"FILE\": ".
    std::string want;
    // Only the message's start when set.
    bool wantIsStart = false;
};

void PrintTo(const HostileFile &c, std::ostream *os) { *os << c.caseName; }

class ExrHostileFile : public ExrSequenceSource, public testing::WithParamInterface<HostileFile> {};

TEST_P(ExrHostileFile, IsRefusedWithOneLine)
{
    const HostileFile &c = GetParam();
    const std::string path = folder.file("hostile.exr");
    ZR_writeBytes(path, c.bytes());
    // A lone R is no complete colour, so it forms a plane of its own name and the request is a
    // valid one; the refusal has to come from the header.
    EXPECT_FALSE(read(path, 1, "R"));
    const std::string label = "frame 1, \"" + path + "\": ";
    std::string want = c.want;
    // Puts the real path in place of each FILE. The search starts from the beginning each time, so
    // it ends only as long as the path itself does not contain FILE.
    for (size_t at; (at = want.find("FILE")) != std::string::npos;)
        want.replace(at, 4, path);
    if (c.wantIsStart)
        EXPECT_EQ(message.rfind(label + want, 0), 0u) << message;
    else
        EXPECT_EQ(message, label + want);
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// A display window of 2147426893 x 1431693603 float pixels, whose byte count
// wraps to 41258 in 64 bits, and one data row of 20000 pixels at row.
std::string wrappingPicture(int32_t row)
{
    const Imath::Box2i display = box(-1073713446, -715846801, 1073713446, 715846801);
    // The data window is one row of 20000 pixels at the given height, tiny beside the display
    // window. The two callers place it in the middle and in the top row.
    const std::string header =
        ZR_rawExrHeader(display, box(0, row, 19999, row), {{"R", Imf::FLOAT}});
    // After the header comes an offset table with one entry of 8 bytes, holding the place right
    // behind itself, header.size() + 8. There the row's block starts: its row number, its size of
    // 80000 bytes and then the 20000 floats.
    return header + ZR_rawUint64(header.size() + 8) + ZR_rawInt32(row) + ZR_rawInt32(20000 * 4) +
           std::string(20000 * 4, '\x3f');
}

// A 100 x 100 picture whose data window of width x height ZIP-compressed
// half pixels has an offset table of zeros for as much as the file holds.
std::string claimedData(int32_t width, int32_t height, Imf::Compression compression,
                        int tileSize = 0)
{
    // The picture of 100 x 100 is within all limits, so the refusal must come from the data
    // window. The worst claim is that of 1 x 1 tiles: 40000 x 40000 of them need 1.6 billion
    // offsets of 8 bytes, and the file has 20000 bytes after its header.
    return ZR_rawExrHeader(box(0, 0, 99, 99), box(0, 0, width - 1, height - 1), {{"R", Imf::HALF}},
                           compression, tileSize) +
           std::string(20000, '\0');
}

// A 1 x 1 picture with one more attribute and 20000 bytes after it.
std::string claimedHeader(const std::string &attribute)
{
    // Picture and data are one pixel, so only the extra attribute can be the reason for the
    // refusal.
    return ZR_rawExrHeader(box(0, 0, 0, 0), box(0, 0, 0, 0), {{"R", Imf::HALF}},
                           Imf::NO_COMPRESSION, 0, attribute) +
           std::string(20000, '\0');
}

// The picture limits are tested with exact messages, as are the attributes. The cases of oversized
// data windows fix just the start, because what follows it may depend on where the reading stops.
INSTANTIATE_TEST_SUITE_P(
    Headers, ExrHostileFile,
    testing::Values(
        HostileFile{"PictureWhoseSizeWrapsDataInMiddle", [] { return wrappingPicture(5); },
                    "the picture is 2147426893 x 1431693603 pixels; a GIF "
                    "holds at most 65535 x 65535"},
        HostileFile{"PictureWhoseSizeWrapsDataInTopRow", [] { return wrappingPicture(-715846801); },
                    "the picture is 2147426893 x 1431693603 pixels; a GIF "
                    "holds at most 65535 x 65535"},
        HostileFile{"WiderThanAGif",
                    [] {
                        // The right edge is inclusive, so using the largest side as a coordinate
                        // gives one pixel more than a GIF allows: 65536.
                        return ZR_rawExrHeader(box(0, 0, GIF_maxCanvasSide, 0), box(0, 0, 0, 0),
                                               {{"R", Imf::HALF}}) +
                               ZR_rawUint64(0);
                    },
                    "the picture is 65536 x 1 pixels; a GIF holds at most 65535 x 65535"},
        HostileFile{"FrameOverThirtyTwoBits",
                    [] {
                        // Each side is within 65535, so only the frame's size can refuse this one:
                        // 40000 * 40000 pixels of 4 bytes are 6400000000 bytes, more than the
                        // 4294967295 that 32 bits hold.
                        return ZR_rawExrHeader(box(0, 0, 39999, 39999), box(0, 0, 0, 0),
                                               {{"R", Imf::HALF}}) +
                               ZR_rawUint64(0);
                    },
                    "the picture is 40000 x 40000 pixels, a frame of 6400000000 "
                    "bytes; a frame holds at most 4294967295 bytes"},
        HostileFile{"DataWindowTheFileDoesNotHold",
                    [] { return claimedData(40000, 40000, Imf::ZIP_COMPRESSION); },
                    "cannot read the file: ", true},
        HostileFile{"DataWindowTooHigh",
                    [] { return claimedData(10, 1000000000, Imf::NO_COMPRESSION); },
                    "cannot read the file: ", true},
        HostileFile{"DataWindowTooWide",
                    [] { return claimedData(1000000000, 10, Imf::NO_COMPRESSION); },
                    "cannot read the file: ", true},
        HostileFile{"AttributeLargerThanTheFile",
                    [] {
                        // The attribute claims 1634729984 bytes and brings 4. Counted with the
                        // byte that ends the header and the 20000 after it, 20005 follow.
                        return claimedHeader(
                            ZR_rawAttribute("note", "unknownType", 1634729984, "tiny"));
                    },
                    "cannot read the file: Cannot read image file \"FILE\". The header's "
                    "attribute \"note\" gives its value 1634729984 bytes, and 20005 follow."},
        HostileFile{"StringLargerThanItsAttribute",
                    [] {
                        // The attribute's own size is right: 4 bytes for the string's length and 8
                        // of text make 12. The length inside is what claims too much, so the check
                        // has to look into the value.
                        return claimedHeader(
                            ZR_rawAttribute("views", "stringvector", 12,
                                            ZR_rawInt32(2000000000) + std::string(8, 'x')));
                    },
                    "cannot read the file: Cannot read image file \"FILE\". The header's "
                    "attribute \"views\" gives a string of its value 2000000000 bytes, and "
                    "8 follow."},
        HostileFile{"PreviewLargerThanItsAttribute",
                    [] {
                        // The size of 24 is right again: two numbers of 4 bytes and 16 bytes of
                        // pixels. The 40000 x 40000 pixels they announce do not fit into those 16.
                        return claimedHeader(ZR_rawAttribute(
                            "preview", "preview", 24,
                            ZR_rawInt32(40000) + ZR_rawInt32(40000) + std::string(16, 'x')));
                    },
                    "cannot read the file: Cannot read image file \"FILE\". The header's "
                    "preview image of 40000 x 40000 pixels is larger than its 16 bytes."},
        HostileFile{"TinyTilesTheFileDoesNotHold",
                    [] { return claimedData(40000, 40000, Imf::NO_COMPRESSION, 1); },
                    "cannot read the file: ", true}),
    [](const testing::TestParamInfo<HostileFile> &info) { return info.param.caseName; });

TEST_F(ExrSequenceSource, NamesFromTheFileArePrintedEscapedAndCut)
{
    const std::string path = folder.file("names.exr");
    // A line break and an escape character in a name would split the message or control the
    // terminal; they must come out as \x0a and \x1b.
    std::vector<ZR_TestChannel> channels = {{"evil\n\x1b[2J", Imf::HALF, constant(0)}};
    // With these 30 there are 31 planes. The message lists the first 16, aux100 to aux115, and
    // counts the other 15, among them the one with the odd name, which sorts last.
    for (int i = 0; i < 30; ++i)
        channels.push_back({"aux" + std::to_string(100 + i), Imf::HALF, constant(0)});
    ZR_writeTestExr(path, box(0, 0, 0, 0), channels);
    EXPECT_FALSE(read(path, 1, "C"));
    EXPECT_EQ(message, "frame 1, \"" + path +
                           "\": no plane \"C\" (planes: \"aux100\", \"aux101\", "
                           "\"aux102\", \"aux103\", \"aux104\", \"aux105\", "
                           "\"aux106\", \"aux107\", \"aux108\", \"aux109\", "
                           "\"aux110\", \"aux111\", \"aux112\", \"aux113\", "
                           "\"aux114\", \"aux115\" and 15 more)");

    // Leaves just the first channel, so that its name is now within the part that is printed and
    // its escaping can be seen.
    channels.resize(1);
    ZR_writeTestExr(path, box(0, 0, 0, 0), channels);
    EXPECT_FALSE(read(path, 1, "C"));
    EXPECT_EQ(message, "frame 1, \"" + path + "\": no plane \"C\" (planes: \"evil\\x0a\\x1b[2J\")");
}

// Tiled files, files of several parts and data windows that reach past the
// display window on every side give the same picture as the plain file.
struct Layout {
    const char *caseName;
    // In order: the compression, the tile size with 0 for scan lines, whether there are mipmap
    // levels, and the number of parts.
    ZR_TestLayout layout;
};

void PrintTo(const Layout &c, std::ostream *os) { *os << c.caseName; }

class ExrLayout : public ExrSequenceSource, public testing::WithParamInterface<Layout> {};

TEST_P(ExrLayout, GivesThePictureOfTheDisplayWindow)
{
    // The picture is 38 x 29 and the data 39 x 50. Display columns 3 to 33 have data and columns
    // 34 to 40 have none, while the data also begins left of the picture and runs past its top and
    // bottom.
    const Imath::Box2i display = box(3, 2, 40, 30);
    const Imath::Box2i data = box(-5, -4, 33, 45);
    const std::vector<ZR_TestChannel> channels = {
        {"R", Imf::HALF, [](int x, int y) { return float(x + 64 * y); }},
        {"G", Imf::FLOAT, [](int x, int y) { return float(x * y); }},
        {"B", Imf::HALF, [](int x, int) { return float(-x); }}};
    // The reference is the simplest layout: scan lines, no compression and one part.
    ZR_writeTestExr(folder.file("plain.exr"), display, channels, data,
                    ZR_TestLayout{Imf::NO_COMPRESSION, 0, false, 1});
    ZR_writeTestExr(folder.file("other.exr"), display, channels, data, GetParam().layout);

    readOk(folder.file("plain.exr"), 1, "C");
    // A copy, since the next read puts its plane into image.
    const ZR_Plane plain = image;
    ASSERT_EQ(plain.width(), 38);
    ASSERT_EQ(plain.height(), 29);
    // Display (3, 2) is data (8, 6); outside the data window, 0.
    EXPECT_EQ(plain.component(0, plain.height() - 1, 0), float(8 + 64 * 6));
    // Raster column 37 is display column 40, past the data's last column 33, so it must be 0.
    EXPECT_EQ(plain.component(37, 0, 1), 0.0f);
    // Raster column 30 is display column 33, the last with data, and raster row 0 is display row
    // 30. Counted from the data's corner that is (38, 34), and green is their product, 1292.
    EXPECT_EQ(plain.component(30, 0, 1), float((33 - -5) * (30 - -4)));

    readOk(folder.file("other.exr"), 1, "C");
    EXPECT_EQ(image.width(), plain.width());
    EXPECT_EQ(image.height(), plain.height());
    EXPECT_TRUE(image.bytes() == plain.bytes());
}

// None of the tile sizes 8, 16 and 7 divides the data's 39 x 50 pixels, so tiles cut off at the
// right and bottom edges are read in each tiled case.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ExrLayout,
    testing::Values(Layout{"ZipScanLines", {Imf::ZIP_COMPRESSION, 0, false, 1}},
                    Layout{"Tiles", {Imf::NO_COMPRESSION, 8, false, 1}},
                    Layout{"PizMipmapTiles", {Imf::PIZ_COMPRESSION, 16, true, 1}},
                    Layout{"TwoParts", {Imf::ZIP_COMPRESSION, 0, false, 2}},
                    Layout{"TwoTiledParts", {Imf::RLE_COMPRESSION, 7, false, 2}}),
    [](const testing::TestParamInfo<Layout> &info) { return info.param.caseName; });

// Read with --scale or --max-size, a file gives the very plane that scaling
// the whole picture gives, whatever its layout and wherever its data window
// lies in the display window, though the picture is never held whole.
struct ScaledRead {
    const char *caseName;
    // Not used for the luminance cases, which are written by another function and leave it empty.
    ZR_TestLayout layout;
    Imath::Box2i data;
    // Written in luminance and chroma instead of R, G, B and A.
    bool luminance;
};

void PrintTo(const ScaledRead &c, std::ostream *os) { *os << c.caseName; }

class ExrScaledRead : public ExrSequenceSource, public testing::WithParamInterface<ScaledRead> {};

TEST_P(ExrScaledRead, GivesTheScaledPlaneOfTheWholePicture)
{
    const ScaledRead &c = GetParam();
    const Imath::Box2i display = box(3, 2, 40, 30);
    // Values of many magnitudes, whose sums depend on their order: the
    // float channel spans more than a double holds exactly.
    const auto value = [](int x, int y, int c) {
        // Powers of ten from -8 to 8 for green and from -3 to 3 for the rest. The half channels
        // stay below 11/3 * 1000, about 3667, far from the 65504 where half ends.
        const int span = c == 1 ? 17 : 7;
        return float((x * 7 + y * 13 + c) % 11 + 1) / 3.0f *
               std::pow(10.0f, float((x * 3 + y) % span - span / 2));
    };
    const std::string path = folder.file("scaled.exr");
    // The data window is passed to both writers, but the luminance file gets no alpha plane, which
    // is why plane A is left out for it further down.
    if (c.luminance)
        ZR_writeTestLuminanceExr(path, display, c.data, false, false, value);
    else
        ZR_writeTestExr(path, display,
                        {{"R", Imf::HALF, [&](int x, int y) { return value(x, y, 0); }},
                         {"G", Imf::FLOAT, [&](int x, int y) { return value(x, y, 1); }},
                         {"B", Imf::HALF, [&](int x, int y) { return value(x, y, 2); }},
                         {"A", Imf::HALF, [&](int x, int y) { return value(x, y, 3); }}},
                        c.data, c.layout);
    ZR_FramePattern parsed;
    ASSERT_TRUE(ZR_FramePattern::parse(path, parsed, message)) << message;

    // Blocks, footprints that reach across rows and columns, and a size
    // that keeps the picture's.
    const std::vector<ZR_Scaling> scalings = {
        ZR_Scaling::byFactor(1, 1),  ZR_Scaling::byFactor(1, 2),  ZR_Scaling::byFactor(1, 3),
        ZR_Scaling::byFactor(1, 5),  ZR_Scaling::byFactor(1, 29), ZR_Scaling::byFactor(2, 5),
        ZR_Scaling::byFactor(9, 10), ZR_Scaling::toMaxSize(7),    ZR_Scaling::toMaxSize(1000)};
    // A factor of 1/29 turns the full height of 29 rows into one, while 2/5 and 9/10 give
    // footprints of 2.5 and 1.11 pixels that share pixels with their neighbours. 1/1 and a maximum
    // of 1000 keep the size.
    for (const std::string plane : {"C", "A"})
        for (const ZR_Scaling &scaling : scalings) {
            if (c.luminance && plane == "A")
                continue;
            const std::string which = "plane " + plane + ", scale " +
                                      std::to_string(scaling.numerator) + "/" +
                                      std::to_string(scaling.denominator) + ", max size " +
                                      std::to_string(scaling.maxSize);
            // The reference takes the long way: the file source has no scaling and gives the whole
            // picture, and the scaled source reduces it.
            const std::unique_ptr<ZR_FrameSource> whole =
                ZR_ScaledSource::create(std::make_unique<ZR_ExrSequenceSource>(parsed), scaling);
            ZR_Plane want;
            ASSERT_TRUE(whole->plane(1, plane, want, message)) << which << ": " << message;

            // The largest possible cap rules out a refusal for size, so only the scaling itself is
            // compared.
            ASSERT_TRUE(
                ZR_ExrSequenceSource(parsed, UINT64_MAX, scaling).plane(1, plane, image, message))
                << which << ": " << message;
            EXPECT_EQ(image.name(), want.name()) << which;
            EXPECT_EQ(image.width(), want.width()) << which;
            EXPECT_EQ(image.height(), want.height()) << which;
            EXPECT_EQ(image.components(), want.components()) << which;
            // Scaled planes are float even where the file's channels are half, as for A, and even
            // when the size stays the same.
            EXPECT_EQ(image.type(), ZR_ComponentType::Float32) << which;
            EXPECT_TRUE(image.sceneLinear()) << which;
            // Equal bytes and not nearly equal values: the sums depend on the order of adding, so
            // the direct read has to add the pixels in the same order as the scaled source.
            EXPECT_TRUE(image.bytes() == want.bytes()) << which;
        }

    // A block larger than the picture is refused as the scaled source does.
    EXPECT_FALSE(ZR_ExrSequenceSource(parsed, UINT64_MAX, ZR_Scaling::byFactor(1, 30))
                     .plane(1, "C", image, message));
    // 30 is more than the 29 rows, though the 38 columns would hold such a block. The message
    // names no file, unlike the reader's other refusals.
    EXPECT_EQ(message, "frame 1: --scale 30 is larger than the 38 x 29 picture");
}

// The data windows reach past the picture, lie inside it or miss it altogether: columns 50 to 60
// are right of the last display column 40, so that case scales a picture of zeros. The luminance
// windows start at even coordinates and have even sizes, -6 to 33 being 40 columns.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ExrScaledRead,
    testing::Values(
        ScaledRead{"ScanLinesPastEverySide",
                   {Imf::ZIP_COMPRESSION, 0, false, 1},
                   box(-5, -4, 33, 45),
                   false},
        ScaledRead{
            "ScanLinesInTheMiddle", {Imf::NO_COMPRESSION, 0, false, 1}, box(9, 11, 14, 14), false},
        ScaledRead{"ScanLinesOutsideThePicture",
                   {Imf::NO_COMPRESSION, 0, false, 1},
                   box(50, 2, 60, 30),
                   false},
        ScaledRead{
            "TilesPastEverySide", {Imf::NO_COMPRESSION, 8, false, 1}, box(-5, -4, 33, 45), false},
        ScaledRead{
            "TilesInTheMiddle", {Imf::PIZ_COMPRESSION, 3, true, 1}, box(9, 11, 14, 14), false},
        ScaledRead{"TiledParts", {Imf::RLE_COMPRESSION, 7, false, 2}, box(0, 0, 45, 29), false},
        // Chroma is sampled at every second pixel, counted from 0.
        ScaledRead{"LuminancePastEverySide", {}, box(-6, -4, 33, 45), true},
        ScaledRead{"LuminanceInTheMiddle", {}, box(10, 12, 15, 15), true}),
    [](const testing::TestParamInfo<ScaledRead> &info) { return info.param.caseName; });

}  // namespace
