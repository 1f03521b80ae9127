// PNG and TIFF sequences read into planes, every listed kind of file against
// the values written into it.

#include "ZR_ExrTestFile.h"
#include "ZR_ImageSequenceSource.h"
#include "ZR_ImageTestFile.h"
#include "ZR_PngReader.h"
#include "ZR_TiffReader.h"

#include <spng.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Odd sizes, so that tiles and strips end part-way.
constexpr uint32_t width = 19;
constexpr uint32_t height = 5;

// A stored value for sample s of pixel (x, y), y from the top, that differs
// from its neighbours; 16-bit values have different high and low bytes, and
// floats go below 0 and above 1.
float storedValue(const ZR_TestImageKind &kind, uint32_t x, uint32_t y, size_t s)
{
    // The three cycles meet in 20 different colours at 19 x 5, four per row and none shared
    // between rows. Colours therefore repeat along a row, as a palette needs, and the count stays
    // well below 256 entries. There are three levels, so a palette kind must have three channels.
    if (kind.palette) {
        const float levels[3] = {float(x % 4 * 60), float(y % 3 * 100), float((x + y) % 2 * 255)};
        return levels[s];
    }
    if (kind.bits == 8)
        return float((x * 13 + y * 31 + s * 71) % 256);
    // Pixel (1, 0), sample 0, stores 3001, which is 0x0bb9; read with its bytes swapped it would
    // be 0xb90b, or 47371, so a wrong byte order fails the comparison. The modulo is needed: the
    // last RGBA sample, at (18, 4), sums to 84005 and wraps to 18469.
    if (kind.bits == 16)
        return float((x * 3001 + y * 17 + s * 9973) % 65536);
    // x becomes a float before 3 is taken away, as an unsigned x below 3 would wrap. The values
    // run from -1.11 at (0, 0), sample 0, to about 8.95 at (18, 4), sample 3.
    return (float(x) - 3.0f) * 0.37f + float(y) * 0.1f + float(s);
}

// Rows go from the top down with the samples of a pixel side by side, so sample s of (x, y) is at
// (y * width + x) * channels + s. The tests index the result by the same formula, so the loop
// order must not change.
std::vector<float> storedPicture(const ZR_TestImageKind &kind)
{
    const size_t samples = size_t(kind.channels);
    std::vector<float> stored;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (size_t s = 0; s < samples; ++s)
                stored.push_back(storedValue(kind, x, y, s));
    return stored;
}

// The tests compare with ASSERT_EQ and no tolerance, so a reader has to arrive at exactly the
// float this division gives. Stored floats must come through unchanged, including those below 0
// and above 1.
float asRead(const ZR_TestImageKind &kind, float stored)
{
    if (kind.bits == 8)
        return stored / 255.0f;
    if (kind.bits == 16)
        return stored / 65535.0f;
    return stored;
}

std::unique_ptr<ZR_FrameSource> sourceFor(ZR_TestImageKind::Format format,
                                          const std::string &pattern)
{
    ZR_FramePattern parsed;
    std::string message;
    // ASSERT_TRUE would not compile here, as it returns nothing from a function that must return a
    // value. A pattern that does not parse is recorded as a failure, and the source is still
    // built.
    EXPECT_TRUE(ZR_FramePattern::parse(pattern, parsed, message)) << message;
    if (format == ZR_TestImageKind::Png)
        return std::make_unique<ZR_ImageSequenceSource>(parsed, ZR_readPngFile);
    return std::make_unique<ZR_ImageSequenceSource>(parsed, ZR_readTiffFile);
}

class ImageSequenceKind : public testing::TestWithParam<ZR_TestImageKind> {
protected:
    // googletest builds a new fixture for each test, so each kind gets a folder object of its own
    // and the cases can use the same file names.
    ZR_TestFolder folder;
};

// Writes one file as frame 7, then reads planes "C" and "A" through the same source into the same
// image. The second read therefore starts from a plane of three components that it has to replace.
TEST_P(ImageSequenceKind, GivesTheStoredValues)
{
    const ZR_TestImageKind &kind = GetParam();
    const std::vector<float> stored = storedPicture(kind);
    const std::string ending = ZR_testImageEnding(kind);
    ZR_writeTestImage(folder.file(std::string("img.0007") + ending), kind, width, height, stored);
    const std::unique_ptr<ZR_FrameSource> source =
        sourceFor(kind.format, folder.file("img.$F4" + ending));

    // With one or two channels, sample 0 is the grey level and is expected in all three components
    // of "C".
    const bool grey = kind.channels <= 2;
    // A palette kind counts three channels, yet has alpha too: it belongs to the palette entries
    // and not to the pixels, so the channel count does not show it.
    const bool alpha = kind.palette || kind.channels == 2 || kind.channels == 4;
    const size_t samples = size_t(kind.channels);
    // The plane of another picture, as a sequence's image holds from frame
    // to frame: every value read must be the file's.
    ZR_Plane image("C", int32_t(width), int32_t(height), 3, ZR_ComponentType::Float32);
    // No kind stores -7: integer samples are never negative and the lowest float is -1.11. A pixel
    // the reader skips therefore cannot pass by chance.
    for (int32_t y = 0; y < int32_t(height); ++y)
        for (int32_t x = 0; x < int32_t(width); ++x)
            for (int c = 0; c < 3; ++c)
                image.setComponent(x, y, c, -7.0f);
    std::string message;
    ASSERT_TRUE(source->plane(7, "C", image, message)) << message;
    ASSERT_EQ(image.width(), int32_t(width));
    ASSERT_EQ(image.height(), int32_t(height));
    ASSERT_EQ(image.components(), 3);
    // Only the float kinds are taken as scene-linear; 8-bit and 16-bit samples are display values.
    EXPECT_EQ(image.sceneLinear(), kind.bits == 32);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // For an RGBA file, component 1 of pixel (2, 1) is stored[(1 * 19 + 2) * 4 + 1],
                // element 85. For grey and alpha, every component of that pixel comes from element
                // 42.
                const float want = asRead(
                    kind, stored[(size_t(y) * width + x) * samples + (grey ? 0 : size_t(c))]);
                // Planes count rows from the bottom and the stored picture from the top, so file
                // row 0 is plane row 4.
                ASSERT_EQ(image.component(int32_t(x), int32_t(height - 1 - y), c), want)
                    << "pixel " << x << ", " << y << " (from the top), component " << c;
            }

    // The result is kept instead of asserted, because for a kind without alpha the refusal is the
    // right outcome and its message is checked next.
    const bool hasA = source->plane(7, "A", image, message);
    ASSERT_EQ(hasA, alpha) << message;
    if (!alpha) {
        EXPECT_NE(message.find("no plane \"A\" (planes: \"C\")"), std::string::npos) << message;
        return;
    }
    ASSERT_EQ(image.components(), 1);
    // A palette's colours get their alpha in the order they first appear.
    std::vector<std::vector<float>> seen;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float *pixel = &stored[(size_t(y) * width + x) * samples];
            float want;
            if (kind.palette) {
                const std::vector<float> colour(pixel, pixel + 3);
                // When the colour is new, find gives seen.end(), so index equals seen.size(), the
                // very place push_back then fills. The top row gives 0, 1, 2, 3 and then 0 again
                // at x = 4; the row below starts at 4. Scanning in any other order would number
                // the colours differently.
                size_t index = std::find(seen.begin(), seen.end(), colour) - seen.begin();
                if (index == seen.size())
                    seen.push_back(colour);
                want = float(ZR_testPaletteAlpha(index)) / 255.0f;
            } else
                want = asRead(kind, pixel[samples - 1]);
            ASSERT_EQ(image.component(int32_t(x), int32_t(height - 1 - y), 0), want)
                << "alpha of pixel " << x << ", " << y << " (from the top)";
        }
}

// Trailing fields left out of a kind take their defaults. The lambda makes caseName the test's
// name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageSequenceKind,
    testing::Values(
        ZR_TestImageKind{"PngGrey8", ZR_TestImageKind::Png, 1, 8},
        ZR_TestImageKind{"PngGrey16", ZR_TestImageKind::Png, 1, 16},
        ZR_TestImageKind{"PngGreyAlpha8", ZR_TestImageKind::Png, 2, 8},
        ZR_TestImageKind{"PngGreyAlpha16", ZR_TestImageKind::Png, 2, 16},
        ZR_TestImageKind{"PngRgb8", ZR_TestImageKind::Png, 3, 8},
        ZR_TestImageKind{"PngRgb16", ZR_TestImageKind::Png, 3, 16},
        ZR_TestImageKind{"PngRgba8", ZR_TestImageKind::Png, 4, 8},
        ZR_TestImageKind{"PngRgba16", ZR_TestImageKind::Png, 4, 16},
        ZR_TestImageKind{"PngPalette", ZR_TestImageKind::Png, 3, 8, true},
        ZR_TestImageKind{"PngGrey8Interlaced", ZR_TestImageKind::Png, 1, 8, false, false, false,
                         true},
        ZR_TestImageKind{"PngRgba16Interlaced", ZR_TestImageKind::Png, 4, 16, false, false, false,
                         true},
        ZR_TestImageKind{"PngPaletteInterlaced", ZR_TestImageKind::Png, 3, 8, true, false, false,
                         true},
        ZR_TestImageKind{"TiffGrey8Strips", ZR_TestImageKind::Tiff, 1, 8},
        ZR_TestImageKind{"TiffGreyAlpha16Tiles", ZR_TestImageKind::Tiff, 2, 16, false, true},
        ZR_TestImageKind{"TiffRgb8Strips", ZR_TestImageKind::Tiff, 3, 8},
        ZR_TestImageKind{"TiffRgb16Tiles", ZR_TestImageKind::Tiff, 3, 16, false, true},
        ZR_TestImageKind{"TiffRgba16Strips", ZR_TestImageKind::Tiff, 4, 16},
        ZR_TestImageKind{"TiffRgba8SeparateTiles", ZR_TestImageKind::Tiff, 4, 8, false, true, true},
        ZR_TestImageKind{"TiffRgbFloatStrips", ZR_TestImageKind::Tiff, 3, 32},
        ZR_TestImageKind{"TiffRgbaFloatTiles", ZR_TestImageKind::Tiff, 4, 32, false, true},
        ZR_TestImageKind{"TiffGreyFloatSeparateStrips", ZR_TestImageKind::Tiff, 1, 32, false, false,
                         true}),
    [](const testing::TestParamInfo<ZR_TestImageKind> &info) { return info.param.caseName; });

// 8192 x 8192 grey and alpha, all zero, deflated as far as zlib goes: about
// 131 KB for 134 MB of stored rows, as close to deflate's largest ratio as
// a real file comes, and valid.
TEST(ImageSequenceLimits, LargeCompressiblePngIsRead)
{
    ZR_TestFolder folder;
    const uint32_t side = 8192;
    spng_ctx *context = spng_ctx_new(SPNG_CTX_ENCODER);
    ASSERT_NE(context, nullptr);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, 9);
    spng_set_option(context, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_ihdr header = {};
    header.width = side;
    header.height = side;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    spng_set_ihdr(context, &header);
    std::vector<uint8_t> pixels(size_t(side) * side * 2, 0);
    // SPNG_FMT_PNG says the pixels are already laid out as the header describes, two bytes each
    // here, and SPNG_ENCODE_FINALIZE writes the end chunk. The options and the header must be set
    // before this call.
    int error = spng_encode_image(context, pixels.data(), pixels.size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE);
    ASSERT_EQ(error, 0) << spng_strerror(error);
    size_t size = 0;
    void *png = spng_get_png_buffer(context, &size, &error);
    ASSERT_NE(png, nullptr) << spng_strerror(error);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the source opens it.
    std::ofstream(folder.file("big.1.png"), std::ios::binary)
        .write(static_cast<const char *>(png), std::streamsize(size));
    // spng_get_png_buffer hands the buffer over to the caller; spng_ctx_free does not release it.
    std::free(png);
    spng_ctx_free(context);
    pixels = {};

    const std::unique_ptr<ZR_FrameSource> source =
        sourceFor(ZR_TestImageKind::Png, folder.file("big.$F.png"));
    ZR_Plane image;
    std::string message;
    ASSERT_TRUE(source->plane(1, "A", image, message)) << message;
    EXPECT_EQ(image.width(), int32_t(side));
    EXPECT_EQ(image.height(), int32_t(side));
    // Plane row 0 is the file's bottom row, so this is the very last pixel stored.
    EXPECT_EQ(image.component(int32_t(side) - 1, 0, 0), 0.0f);
}

// One row of the table of bad files. The format picks both the file ending and the reader, and
// make is a plain function pointer, so a lambda given for it cannot capture anything.
struct BadFile {
    const char *caseName;
    ZR_TestImageKind::Format format;
    // Makes the frame's file (or not) at this path.
    void (*make)(const std::string &path);
    // Found in the message, after the frame and the file.
    const char *reason;
};

// googletest finds this through the argument's namespace, so it must stay beside BadFile; without
// it a failing case is printed as raw bytes.
void PrintTo(const BadFile &c, std::ostream *os) { *os << c.caseName; }

// The file cut to a fraction of its size, or short of its last bytes.
void writeCut(const std::string &path, ZR_TestImageKind::Format format, double keep,
              size_t drop = 0)
{
    const ZR_TestImageKind kind{"", format, 3, 8};
    ZR_writeTestImage(path, kind, width, height, storedPicture(kind));
    const auto size = std::filesystem::file_size(path);
    // The fraction is taken first and drop comes off the result. With keep 1.0 and drop 12 exactly
    // the end chunk goes: 4 bytes of length, 4 of type, no data and 4 of checksum. The subtraction
    // is unsigned, so drop must not exceed what is kept.
    std::filesystem::resize_file(path, uintmax_t(double(size) * keep) - drop);
}

uint32_t crc32(const std::string &bytes)
{
    uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        // char may be signed: without the cast a byte such as 0x9c would extend to 0xffffff9c and
        // disturb the upper bits.
        crc ^= uint8_t(c);
        // Each step shifts one bit out. If it was 1, 0u - 1u is all ones and lets the whole
        // polynomial through; if it was 0, the mask is 0 and only the shift remains.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t value)
{
    // 30000 is 0x7530 and becomes the bytes 00 00 75 30. The casts are needed because braces
    // refuse a narrowing conversion.
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A 100-byte PNG whose header claims 30000 x 30000 RGBA pixels.
void writePngBomb(const std::string &path)
{
    // The length counts the data alone, while the checksum covers type and data. Both must be
    // right, so that the file is refused for the size it claims and not for a damaged chunk.
    auto chunk = [](const std::string &type, const std::string &data) {
        return bigEndian(uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    // The length 5 is given because the text contains zero bytes, where the string would otherwise
    // end. At 4 bytes a pixel plus one filter byte a row, the claim is 30000 * 30000 * 4 + 30000 =
    // 3600030000 bytes, the number expected in the message.
    const std::string header =
        bigEndian(30000) + bigEndian(30000) + std::string("\x08\x06\0\0\0", 5);
    const std::string tinyDeflate("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    std::ofstream(path, std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header)
        << chunk("IDAT", tinyDeflate) << chunk("IEND", "");
}

// An uncompressed TIFF whose header claims 30000 x 30000 grey pixels, of
// which one row is stored.
void writeTiffBomb(const std::string &path)
{
    TIFF *file = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, uint32_t(30000));
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, uint32_t(30000));
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // With one row per strip, the single scanline written below is a complete strip and the others
    // stay without data. The claim is 30000 * 30000 = 900000000 bytes.
    TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    std::vector<uint8_t> row(30000, 7);
    TIFFWriteScanline(file, row.data(), 0, 0);
    // Closing writes the directory with the tags set above; without it the file would claim
    // nothing.
    TIFFClose(file);
}

class ImageSequenceBadFile : public testing::TestWithParam<BadFile> {
protected:
    ZR_TestFolder folder;
};

TEST_P(ImageSequenceBadFile, NamesTheFrameAndTheFile)
{
    const BadFile &c = GetParam();
    const std::string ending = c.format == ZR_TestImageKind::Png ? ".png" : ".tif";
    const std::string path = folder.file("img.0003" + ending);
    c.make(path);
    const std::unique_ptr<ZR_FrameSource> source =
        sourceFor(c.format, folder.file("img.$F4" + ending));
    ZR_Plane image;
    std::string message;
    ASSERT_FALSE(source->plane(3, "C", image, message));
    // rfind from position 0 can match only at the very start, so this checks that the message
    // begins with the frame and the path.
    EXPECT_EQ(message.rfind("frame 3, \"" + path + "\": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(image.width(), 0) << "the image is left as it was";
}

// The reason is looked for as a part of the message, so the texts on huge pictures can stop before
// the file's own size.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSequenceBadFile,
    testing::Values(
        BadFile{"MissingPng", ZR_TestImageKind::Png, [](const std::string &) {}, "no such file"},
        BadFile{"FolderForTiff", ZR_TestImageKind::Tiff,
                [](const std::string &p) { std::filesystem::create_directory(p); }, "not a file"},
        BadFile{"TruncatedPng", ZR_TestImageKind::Png,
                [](const std::string &p) { writeCut(p, ZR_TestImageKind::Png, 0.5); },
                "cannot read the file"},
        // Every pixel is there, only the end chunk is missing.
        BadFile{"PngWithoutItsEnd", ZR_TestImageKind::Png,
                [](const std::string &p) { writeCut(p, ZR_TestImageKind::Png, 1.0, 12); },
                "cannot read the file"},
        BadFile{"TruncatedTiff", ZR_TestImageKind::Tiff,
                [](const std::string &p) { writeCut(p, ZR_TestImageKind::Tiff, 0.5); },
                "cannot read the file"},
        BadFile{"NotAPng", ZR_TestImageKind::Png,
                [](const std::string &p) { std::ofstream(p) << "not an image\n"; },
                "cannot read the file"},
        BadFile{"NotATiff", ZR_TestImageKind::Tiff,
                [](const std::string &p) { std::ofstream(p) << "not an image\n"; },
                "cannot read the file"},
        BadFile{"PngClaimingAHugePicture", ZR_TestImageKind::Png, writePngBomb,
                "the file claims 3600030000 bytes of pixels, more than its"},
        BadFile{"TiffClaimingAHugePicture", ZR_TestImageKind::Tiff, writeTiffBomb,
                "the file claims 900000000 bytes of pixels, more than its"},
        BadFile{"OneBitTiff", ZR_TestImageKind::Tiff, ZR_writeOneBitTestTiff,
                "1-bit unsigned samples; only 8 and 16 bit unsigned integers and 32 bit "
                "floats can be rendered"}),
    [](const testing::TestParamInfo<BadFile> &info) { return info.param.caseName; });

}  // namespace
