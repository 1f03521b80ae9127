/*
 * Writes small EXR files into a test folder, reads planes back through ZR_ExrSequenceSource and
 * checks the raster or the error message. The fixture's read parses a file pattern, builds a
 * source for it and asks for one plane of one frame; the outcome lands in the shared `image` and
 * `message`. Tests that expect success go through readOk, those that expect a refusal call read
 * directly. The pixel functions are chosen so that a flipped row, a swapped channel or a wrong
 * file changes the numbers.
 */
#include "ZR_ExrSequenceSource.h"

#include "ZR_DemoSource.h"
#include "ZR_DisplayTransfer.h"
#include "ZR_ExrTestFile.h"

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

// Both corners belong to the box, so box(0, 0, 3, 1) is 4 pixels wide and 2 high.
Imath::Box2i
box(int left, int top, int right, int bottom)
{
    return Imath::Box2i(Imath::V2i(left, top), Imath::V2i(right, bottom));
}

std::function<float(int, int)>
constant(float value)
{
    return [value](int, int) { return value; };
}

// Gives the value a half channel really stores. 0.18 has no exact half, so exact comparisons must
// round the expected value in the same way.
float
asHalf(float value)
{
    return float(Imath::half(value));
}

class ExrSequenceSource : public testing::Test
{
protected:
    // A pattern that does not parse marks the test as failed but does not stop it. The source
    // lives for this call alone, so successive reads share nothing but the fixture's members.
    bool read(const std::string &pattern, int frame, const std::string &plane,
              ZR_Display display = ZR_Display::Raw)
    {
        ZR_FramePattern parsed;
        EXPECT_TRUE(ZR_FramePattern::parse(pattern, parsed, message)) << message;
        const ZR_ExrSequenceSource source(parsed, display);
        return source.plane(frame, plane, image, message);
    }

    // Reads a plane that must exist.
    void readOk(const std::string &pattern, int frame, const std::string &plane,
                ZR_Display display = ZR_Display::Raw)
    {
        // A fatal assertion leaves just this helper, not the test that called it, so the test goes
        // on with whatever `image` then holds.
        ASSERT_TRUE(read(pattern, frame, plane, display)) << message;
    }

    // googletest builds a new fixture for each test, so files and results do not carry over from
    // one test to another.
    ZR_TestFolder folder;
    ZR_PlaneImage image;
    std::string message;
};

// One file to write, the plane to ask for and the properties that plane must report.
struct Format
{
    const char *caseName;
    std::vector<ZR_TestChannel> channels;
    const char *plane;
    int wantFormat;
    int wantComponents;
    int wantPacking;
};

void PrintTo(const Format &c, std::ostream *os) { *os << c.caseName; }

// Takes the reading helpers from the fixture and adds the parameter, so the table below can drive
// them.
class ExrPlaneFormat : public ExrSequenceSource,
                       public testing::WithParamInterface<Format>
{
};

TEST_P(ExrPlaneFormat, FollowsTheChannelType)
{
    const Format &c = GetParam();
    const std::string path = folder.file("f.exr");
    ZR_writeTestExr(path, box(0, 0, 3, 1), c.channels);
    // The path has no $F, so it names the same file whatever the frame number.
    readOk(path, 1, c.plane);
    EXPECT_EQ(image.name(), c.plane);
    EXPECT_EQ(image.dataFormat(), c.wantFormat);
    EXPECT_EQ(image.components(), c.wantComponents);
    EXPECT_EQ(image.packing(), c.wantPacking);
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 2);
}

// Half channels are expected to give format 4 and float channels format 3. One float channel among
// halves makes the whole plane float, as halves fit into floats without loss but not the reverse.
// Three-channel planes expect packing 3 and single channels 0, whether the colour is the main one
// or a named layer.
INSTANTIATE_TEST_SUITE_P(
    Types, ExrPlaneFormat,
    testing::Values(
        Format{"HalfColour",
               {{"R", Imf::HALF, constant(0.5f)},
                {"G", Imf::HALF, constant(0.5f)},
                {"B", Imf::HALF, constant(0.5f)}},
               "C", 4, 3, 3},
        Format{"FloatColour",
               {{"R", Imf::FLOAT, constant(0.5f)},
                {"G", Imf::FLOAT, constant(0.5f)},
                {"B", Imf::FLOAT, constant(0.5f)}},
               "C", 3, 3, 3},
        Format{"MixedColourIsFloat",
               {{"R", Imf::HALF, constant(0.5f)},
                {"G", Imf::FLOAT, constant(0.5f)},
                {"B", Imf::HALF, constant(0.5f)}},
               "C", 3, 3, 3},
        Format{"HalfAlpha", {{"A", Imf::HALF, constant(1.0f)}}, "A", 4, 1, 0},
        Format{"FloatAlpha", {{"A", Imf::FLOAT, constant(1.0f)}}, "A", 3, 1, 0},
        Format{"FloatDepth", {{"Z", Imf::FLOAT, constant(7.0f)}}, "Z", 3, 1, 0},
        Format{"HalfLayer",
               {{"diffuse.R", Imf::HALF, constant(0.5f)},
                {"diffuse.G", Imf::HALF, constant(0.5f)},
                {"diffuse.B", Imf::HALF, constant(0.5f)}},
               "diffuse", 4, 3, 3}),
    [](const testing::TestParamInfo<Format> &info) {
        // The name becomes the end of the test's full name, so each must be unique and hold
        // letters and digits only.
        return info.param.caseName;
    });

// Each value spells out its origin as 100 x channel + 10 x file row + column. Raster pixel (1, 0),
// component 2 must come from file row 2 and so be 200 + 20 + 1 = 221. These small whole numbers
// are exact in a float, which allows EXPECT_EQ.
TEST_F(ExrSequenceSource, TopRowOfThePictureIsTheLastRasterRow)
{
    const int width = 2, height = 3;
    const std::string path = folder.file("rows.exr");
    std::vector<ZR_TestChannel> channels;
    for (int c = 0; c < 4; ++c)
        channels.push_back({std::string(1, "RGBA"[c]), Imf::FLOAT,
                            [c](int x, int y) { return float(100 * c + 10 * y + x); }});
    ZR_writeTestExr(path, box(0, 0, width - 1, height - 1), channels);

    readOk(path, 1, "C");
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const int fileRow = height - 1 - row;
                const float want = float(100 * c + 10 * fileRow + x);
                EXPECT_EQ(image.component(x, row, c), want)
                    << "raster pixel (" << x << ", " << row << ") component "
                    << c << ": have " << image.component(x, row, c)
                    << ", want " << want;
            }

    readOk(path, 1, "A");
    // Alpha is channel 3. The first raster row holds file row 2, giving 320; the last holds file
    // row 0, giving 301 in column 1.
    EXPECT_EQ(image.component(0, 0, 0), 300.0f + 10 * (height - 1));
    EXPECT_EQ(image.component(1, height - 1, 0), 301.0f);
}

TEST_F(ExrSequenceSource, RawKeepsEveryBit)
{
    // A mix that would expose clamping or conversion: a negative, values above 1, the largest
    // finite half (65504), and 1e-6, which a half can hold only as a subnormal.
    const float values[] = {0.1f, -2.0f, 65504.0f, 1e-6f, 0.18f, 3.75f};
    const auto value = [&](int x, int) { return values[x]; };
    const std::string path = folder.file("raw.exr");
    ZR_writeTestExr(path, box(0, 0, 5, 0),
                    {{"R", Imf::HALF, value},
                     {"G", Imf::HALF, value},
                     {"B", Imf::HALF, value},
                     {"depth", Imf::FLOAT, value}});

    readOk(path, 1, "C");
    for (int x = 0; x < 6; ++x)
    {
        // Compares the stored 16 bits rather than a converted float, so even a change in the last
        // bit shows. Red is the first component of the pixel, so two bytes from its start are
        // enough.
        uint16_t have;
        std::memcpy(&have, image.pixel(x, 0), sizeof have);
        const uint16_t want = Imath::half(values[x]).bits();
        EXPECT_EQ(have, want) << "pixel " << x << " red bits";
    }

    readOk(path, 1, "depth");
    // The float channel must come back unrounded; a detour through half would change 0.1.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(image.component(x, 0, 0), values[x]) << "pixel " << x;
}

// The transfer is expected for the main colour and for the colour layer, but not for alpha or
// depth, whose numbers are not light to be shown. The same 0.18 is stored in A, Z and spec to make
// the difference plain.
TEST_F(ExrSequenceSource, SrgbTurnsColourIntoDisplayValuesAndLeavesTheRest)
{
    const std::string path = folder.file("linear.exr");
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
    EXPECT_NEAR(image.component(0, 0, 0), 0.4613561f, 1e-6f);
    EXPECT_NEAR(image.component(0, 0, 1), 0.7353570f, 1e-6f);
    EXPECT_NEAR(image.component(0, 0, 2), 1.0f, 1e-6f);

    for (const char *plane : {"A", "Z"})
    {
        readOk(path, 1, plane, ZR_Display::Srgb);
        // Exact equality, as these planes must not be touched at all; 0.18 through the curve would
        // be about 0.461.
        EXPECT_EQ(image.component(0, 0, 0), 0.18f) << "plane " << plane;
    }

    readOk(path, 1, "spec", ZR_Display::Srgb);
    EXPECT_EQ(image.dataFormat(), ZR_PlaneImage::halfFormat);
    // Rounded twice, as the data is: once when the file stores 0.18 as half, and again when the
    // display value goes into a half plane.
    const float want = asHalf(ZR_srgbFromLinear(asHalf(0.18f)));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(image.component(0, 0, c), want) << "component " << c;
}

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
    // The function's x counts from the left edge of the data window. Column 10 has no data and is
    // 0, columns 11 to 13 give 1, 2 and 3, and column 14, with 4, lies outside the display window
    // and is dropped.
    const float want[3][4] = {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 0, 0, 0}};
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.component(x, row, 0), want[row][x])
                << "raster pixel (" << x << ", " << row << ")";
}

TEST_F(ExrSequenceSource, PatternReadsTheFileOfEachFrame)
{
    // Frames 9 and 10 differ in their number of digits, so the padding of $F4 is tested:
    // "shot.0009.exr" and "shot.0010.exr". Both files exist before the first read and hold their
    // own frame number, so opening the wrong one is noticed.
    for (int frame : {9, 10})
        ZR_writeTestExr(folder.file("shot." + std::string(frame < 10 ? "000" : "00") +
                                    std::to_string(frame) + ".exr"),
                        box(0, 0, 0, 0), {{"A", Imf::FLOAT, constant(float(frame))}});

    for (int frame : {9, 10})
    {
        readOk(folder.file("shot.$F4.exr"), frame, "A");
        EXPECT_EQ(image.component(0, 0, 0), float(frame)) << "frame " << frame;
    }
}

// The same pictures from a file and from the demo must reach the driver as
// the same raster, byte for byte.
TEST_F(ExrSequenceSource, RawFloatFileGivesTheDemosRaster)
{
    const ZR_DemoSource demo;
    for (int frame : {1, 2})
    {
        ZR_PlaneImage colour;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        std::vector<ZR_TestChannel> channels;
        // c is captured by value because the functions run later, in ZR_writeTestExr, when the
        // loop is over. `colour` is captured by reference and outlives them.
        for (int c = 0; c < 3; ++c)
            channels.push_back({std::string(1, "RGB"[c]), Imf::FLOAT,
                                [&colour, c](int x, int y) {
                                    // File rows run from the top and raster rows from the bottom,
                                    // so the rows are turned here and turned back by the reader.
                                    // For a height of 3, file row 0 takes raster row 2.
                                    return colour.component(
                                        x, colour.height() - 1 - y, c);
                                }});
        ZR_writeTestExr(folder.file("demo." + std::to_string(frame) + ".exr"),
                        box(0, 0, colour.width() - 1, colour.height() - 1),
                        channels);

        readOk(folder.file("demo.$F.exr"), frame, "C");
        // Size and format are compared first, so that a failure there explains a mismatch in the
        // bytes.
        EXPECT_EQ(image.width(), colour.width());
        EXPECT_EQ(image.height(), colour.height());
        EXPECT_EQ(image.dataFormat(), colour.dataFormat());
        // A plain boolean keeps googletest from printing both buffers when they differ.
        EXPECT_TRUE(image.bytes() == colour.bytes()) << "frame " << frame;
    }
}

TEST_F(ExrSequenceSource, MissingFileNamesFrameAndFile)
{
    const std::string pattern = folder.file("gone.$F4.exr");
    // A recognisable image is put in place first, to show that a failed read leaves the caller's
    // image as it was.
    image = ZR_PlaneImage("kept", 1, 1, 1, ZR_ComponentType::Float32);
    EXPECT_FALSE(read(pattern, 3, "C"));
    // The message must carry the file name with the frame filled in, not the pattern.
    EXPECT_EQ(message, "frame 3, \"" + folder.file("gone.0003.exr") + "\": no such file");
    EXPECT_EQ(image.name(), "kept");
}

TEST_F(ExrSequenceSource, FolderIsNotAFile)
{
    // The folder is named "1" so that the pattern $F leads to it at frame 1. It exists, so the
    // message must differ from the one for a missing file.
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
    EXPECT_FALSE(read(path, 2, "A"));
    // The list names planes, not channels: R, G and B appear together as "C". The frame is the one
    // asked for, although the path does not depend on it.
    EXPECT_EQ(message, "frame 2, \"" + path + "\": no plane \"A\" (planes: \"C\", \"Z\")");
}

TEST_F(ExrSequenceSource, UnsignedChannelIsRefused)
{
    const std::string path = folder.file("id.exr");
    // The plane exists and the file is valid, so the refusal rests on the channel's type alone.
    ZR_writeTestExr(path, box(0, 0, 1, 1), {{"id", Imf::UINT, constant(7)}});
    EXPECT_FALSE(read(path, 1, "id"));
    EXPECT_EQ(message, "frame 1, \"" + path +
                           "\": channel \"id\" holds unsigned integers; only "
                           "half and float channels can be rendered");
}

TEST_F(ExrSequenceSource, FileThatIsNoImageGivesAMessage)
{
    const std::string path = folder.file("text.exr");
    std::ofstream(path) << "not an image\n";
    EXPECT_FALSE(read(path, 1, "C"));
    // rfind with start 0 can match only at the beginning, so this tests the prefix. What follows
    // the last colon is left open.
    EXPECT_EQ(message.rfind("frame 1, \"" + path + "\": cannot read the file: ", 0), 0u)
        << message;
}

TEST_F(ExrSequenceSource, TruncatedFileGivesAMessage)
{
    const std::string path = folder.file("cut.exr");
    ZR_writeTestExr(path, box(0, 0, 63, 63),
                    {{"R", Imf::FLOAT, [](int x, int y) { return float(x * y); }},
                     {"G", Imf::FLOAT, constant(1)},
                     {"B", Imf::FLOAT, constant(2)}});
    // Half the bytes remain, so the file still begins like a real EXR and the fault shows up later
    // than in the text file above.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    EXPECT_FALSE(read(path, 1, "C"));
    EXPECT_EQ(message.rfind("frame 1, \"" + path + "\": cannot read the file: ", 0), 0u)
        << message;
    // The message must stay on one line, whatever reason is appended to the prefix.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

} // namespace
