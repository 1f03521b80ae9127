// Writes the seed inputs of the PNG, the TIFF or the JPEG fuzz target into
// the folder named on the command line: small files of every kind the
// reader meets.
// PNG: every colour type at every bit depth it allows, interlaced and not,
// with a colour key and with the ancillary chunks the renderer never uses.
// TIFF: every sample layout in strips and in tiles, interleaved and one
// plane per sample, in every compression the library decodes, with and
// without a predictor, and a kind the renderer refuses.
// JPEG: grey and colour, baseline and progressive, chroma at full and at
// half size, and the kinds the renderer refuses.

#include "ZR_ImageTestFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Kind = ZR_TestImageKind;

// Stored values that vary along both axes and between the channels; a
// palette file's colours are chosen from no more entries than its depth
// allows.
std::vector<float> storedValues(const Kind &kind, uint32_t width, uint32_t height)
{
    const uint32_t levels = uint32_t(1) << std::min(kind.bits, 16);
    std::vector<float> values;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t step = (x * 5 + y * 3) % 11;
            for (uint32_t c = 0; c < uint32_t(kind.channels); ++c) {
                if (kind.bits == 32)
                    values.push_back(float(step + c) / 7.0f - 0.25f);
                else if (kind.palette)
                    values.push_back(float(((step % levels) * 23 + c * 90) % 256));
                else
                    values.push_back(float((step + c) * 4099 % levels));
            }
        }
    return values;
}

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string bigEndian32(uint32_t value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return std::string(bytes, 4);
}

std::string pngChunk(const char *type, const std::string &data)
{
    const std::string typed = std::string(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size()));
    return bigEndian32(uint32_t(data.size())) + typed + bigEndian32(uint32_t(crc));
}

std::string deflated(const std::string &text)
{
    std::vector<Bytef> out(compressBound(uLong(text.size())));
    uLongf size = uLongf(out.size());
    compress(out.data(), &size, reinterpret_cast<const Bytef *>(text.data()), uLong(text.size()));
    return std::string(reinterpret_cast<const char *>(out.data()), size);
}

// Chunks go right after the header (where those that must precede the
// palette and the pixels may stand) or right before the end chunk.
void addPngChunks(const std::string &path, const std::string &afterHeader,
                  const std::string &beforeEnd)
{
    std::string png = bytesOf(path);
    const size_t headerEnd = 8 + 25;
    const size_t end = png.size() - 12;
    png = png.substr(0, headerEnd) + afterHeader + png.substr(headerEnd, end - headerEnd) +
          beforeEnd + png.substr(end);
    std::ofstream(path, std::ios::binary).write(png.data(), std::streamsize(png.size()));
}

void writePngSeeds(const std::filesystem::path &folder)
{
    struct Seed {
        Kind kind;
        uint32_t width;
        uint32_t height;
    };
    const Kind::Format png = Kind::Png;
    const std::vector<Seed> seeds = {
        {{"grey1", png, 1, 1}, 13, 3},
        {{"grey2", png, 1, 2}, 7, 5},
        {{"grey4", png, 1, 4}, 7, 5},
        {{"grey8", png, 1, 8}, 7, 5},
        {{"grey16", png, 1, 16}, 7, 5},
        {{"grey_alpha8", png, 2, 8}, 7, 5},
        {{"grey_alpha16", png, 2, 16}, 7, 5},
        {{"rgb8", png, 3, 8}, 7, 5},
        {{"rgb16", png, 3, 16}, 7, 5},
        {{"rgba8", png, 4, 8}, 7, 5},
        {{"rgba16", png, 4, 16}, 7, 5},
        {{"palette1", png, 3, 1, true}, 11, 3},
        {{"palette2", png, 3, 2, true}, 7, 5},
        {{"palette4", png, 3, 4, true}, 7, 5},
        {{"palette8", png, 3, 8, true}, 7, 5},
        {{"one_pixel", png, 4, 8}, 1, 1},
        // Nine by nine has pixels in each of the seven passes; three by
        // two leaves some of them empty.
        {{"interlaced_grey1", png, 1, 1, false, false, false, true}, 9, 9},
        {{"interlaced_grey_alpha16", png, 2, 16, false, false, false, true}, 9, 9},
        {{"interlaced_rgb8", png, 3, 8, false, false, false, true}, 9, 9},
        {{"interlaced_rgba16", png, 4, 16, false, false, false, true}, 9, 9},
        {{"interlaced_palette4", png, 3, 4, true, false, false, true}, 9, 9},
        {{"interlaced_tiny", png, 3, 8, false, false, false, true}, 3, 2},
    };
    for (const Seed &seed : seeds)
        ZR_writeTestImage((folder / seed.kind.caseName).string(), seed.kind, seed.width,
                          seed.height, storedValues(seed.kind, seed.width, seed.height));

    // Colour keys for grey and RGB, and every ancillary chunk the reader
    // meets in the wild: text plain, compressed and international, a
    // colour profile, gamma and the rest.
    const Kind grey{"", png, 1, 16};
    const Kind rgb{"", png, 3, 8};
    const std::string greyKey = (folder / "grey16_colour_key").string();
    ZR_writeTestImage(greyKey, grey, 7, 5, storedValues(grey, 7, 5));
    addPngChunks(greyKey, pngChunk("tRNS", std::string("\x13\xb1", 2)), "");
    const std::string rgbKey = (folder / "rgb8_colour_key").string();
    ZR_writeTestImage(rgbKey, rgb, 7, 5, storedValues(rgb, 7, 5));
    addPngChunks(rgbKey, pngChunk("tRNS", std::string("\0\x27\0\x4e\0\x75", 6)), "");

    const std::string text = (folder / "ancillary_chunks").string();
    ZR_writeTestImage(text, rgb, 7, 5, storedValues(rgb, 7, 5));
    const std::string profile(300, '\x5a');
    addPngChunks(
        text,
        pngChunk("gAMA", bigEndian32(45455)) + pngChunk("sBIT", "\x08\x08\x08") +
            pngChunk("iCCP", std::string("profile\0\0", 9) + deflated(profile)) +
            pngChunk("pHYs", bigEndian32(2835) + bigEndian32(2835) + "\x01") +
            pngChunk("bKGD", std::string("\0\x10\0\x20\0\x30", 6)),
        pngChunk("tEXt", std::string("Title\0plate 12", 14)) +
            pngChunk("zTXt", std::string("Comment\0\0", 9) + deflated(std::string(200, 'z'))) +
            pngChunk("iTXt", std::string("Author\0\0\0\0\0", 11) + "someone") +
            pngChunk("tIME", std::string("\x07\xea\x0c\x19\x06\x00\x00", 7)));
}

void writeTiffSeeds(const std::filesystem::path &folder)
{
    struct Seed {
        std::string name;
        Kind kind;
        // Strips of 7 x 5 pixels, or two tiles of 16 each way and a part.
        bool big;
    };
    const Kind::Format tiff = Kind::Tiff;
    std::vector<Seed> seeds;
    for (const int bits : {8, 16, 32})
        for (const int channels : {1, 2, 3, 4}) {
            static const char *names[] = {"", "grey", "grey_alpha", "rgb", "rgba"};
            seeds.push_back(
                {names[channels] + std::to_string(bits), {"", tiff, channels, bits}, false});
        }
    const std::vector<Seed> layouts = {
        {"tiled_grey8", {"", tiff, 1, 8, false, true}, true},
        {"tiled_grey_alpha16", {"", tiff, 2, 16, false, true}, true},
        {"tiled_rgb32", {"", tiff, 3, 32, false, true}, true},
        {"tiled_rgba8_separate", {"", tiff, 4, 8, false, true, true}, true},
        {"rgb16_separate", {"", tiff, 3, 16, false, false, true}, false},
        {"grey_alpha32_separate", {"", tiff, 2, 32, false, false, true}, false},
        {"tiled_grey8_none", {"", tiff, 1, 8, false, true, false, false, COMPRESSION_NONE}, true},
    };
    seeds.insert(seeds.end(), layouts.begin(), layouts.end());

    struct Compression {
        const char *name;
        uint16_t scheme;
    };
    for (const Compression &compression :
         std::vector<Compression>{{"none", COMPRESSION_NONE},
                                  {"lzw", COMPRESSION_LZW},
                                  {"packbits", COMPRESSION_PACKBITS},
                                  {"deflate", COMPRESSION_DEFLATE},
                                  {"jpeg", COMPRESSION_JPEG},
                                  {"lzma", COMPRESSION_LZMA},
                                  {"zstd", COMPRESSION_ZSTD},
                                  {"webp", COMPRESSION_WEBP},
                                  {"lerc", COMPRESSION_LERC},
                                  {"pixarlog", COMPRESSION_PIXARLOG}}) {
        seeds.push_back({std::string("rgb8_") + compression.name,
                         {"", tiff, 3, 8, false, false, false, false, compression.scheme},
                         false});
    }
    const std::vector<Seed> compressed = {
        {"tiled_rgb8_jpeg", {"", tiff, 3, 8, false, true, false, false, COMPRESSION_JPEG}, true},
        {"grey8_jpeg", {"", tiff, 1, 8, false, false, false, false, COMPRESSION_JPEG}, false},
        {"rgba8_webp", {"", tiff, 4, 8, false, false, false, false, COMPRESSION_WEBP}, false},
        {"rgba16_zstd", {"", tiff, 4, 16, false, false, false, false, COMPRESSION_ZSTD}, false},
        {"grey16_lzma", {"", tiff, 1, 16, false, false, false, false, COMPRESSION_LZMA}, false},
        {"rgb32_lerc", {"", tiff, 3, 32, false, false, false, false, COMPRESSION_LERC}, false},
        {"grey16_pixarlog",
         {"", tiff, 1, 16, false, false, false, false, COMPRESSION_PIXARLOG},
         false},
        {"rgba16_packbits",
         {"", tiff, 4, 16, false, false, false, false, COMPRESSION_PACKBITS},
         false},
        {"rgb32_none", {"", tiff, 3, 32, false, false, false, false, COMPRESSION_NONE}, false},
        {"rgb8_lzw_predictor",
         {"", tiff, 3, 8, false, false, false, false, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
         false},
        {"grey16_deflate_predictor",
         {"", tiff, 1, 16, false, false, false, false, COMPRESSION_ADOBE_DEFLATE,
          PREDICTOR_HORIZONTAL},
         false},
        {"tiled_rgba16_zstd_predictor",
         {"", tiff, 4, 16, false, true, false, false, COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL},
         true},
        {"rgb32_lzw_float_predictor",
         {"", tiff, 3, 32, false, false, false, false, COMPRESSION_LZW, PREDICTOR_FLOATINGPOINT},
         false},
        {"tiled_grey32_deflate_float_predictor",
         {"", tiff, 1, 32, false, true, false, false, COMPRESSION_ADOBE_DEFLATE,
          PREDICTOR_FLOATINGPOINT},
         true},
    };
    seeds.insert(seeds.end(), compressed.begin(), compressed.end());

    for (const Seed &seed : seeds) {
        const uint32_t width = seed.big ? 33 : 7;
        const uint32_t height = seed.big ? 17 : 5;
        ZR_writeTestImage((folder / seed.name).string(), seed.kind, width, height,
                          storedValues(seed.kind, width, height));
    }
    ZR_writeOneBitTestTiff((folder / "grey1_refused").string());
}

// The kinds of JPEG file the reader's tests write, those it refuses
// (four components, arithmetic coding, more scans than it takes) among them,
// each in a size whose 4:2:0 chroma ends inside a block.
void writeJpegSeeds(const std::filesystem::path &folder)
{
    struct Seed {
        const char *name;
        ZR_TestJpegKind kind;
        uint32_t width;
        uint32_t height;
    };
    const std::vector<Seed> seeds = {
        {"grey", {"", 1}, 7, 5},
        {"colour444", {"", 3}, 7, 5},
        {"colour420", {"", 3, true}, 13, 11},
        {"colour420_progressive", {"", 3, true, true}, 13, 11},
        {"grey_progressive", {"", 1, false, true}, 9, 9},
        {"cmyk_refused", {"", 4}, 7, 5},
        {"arithmetic_refused", {"", 3, false, false, true}, 7, 5},
        {"many_scans_refused", {"", 1, false, false, false, true}, 8, 8},
    };
    for (const Seed &seed : seeds) {
        std::vector<uint8_t> samples;
        for (uint32_t y = 0; y < seed.height; ++y)
            for (uint32_t x = 0; x < seed.width; ++x)
                for (int c = 0; c < seed.kind.channels; ++c)
                    samples.push_back(uint8_t((x * 37 + y * 71 + uint32_t(c) * 90) % 256));
        ZR_writeTestJpeg((folder / seed.name).string(), seed.kind, seed.width, seed.height,
                         samples);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string format = argc == 3 ? argv[1] : "";
    if (format != "png" && format != "tiff" && format != "jpeg") {
        std::fprintf(stderr, "usage: %s png|tiff|jpeg FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    if (format == "png")
        writePngSeeds(folder);
    else if (format == "tiff")
        writeTiffSeeds(folder);
    else
        writeJpegSeeds(folder);
    // The writers report what goes wrong as test failures; outside a test
    // they land here.
    return testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed() ? 1 : 0;
}
