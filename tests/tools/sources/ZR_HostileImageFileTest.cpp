// PNG and TIFF files crafted to take memory they cannot back, or broken in
// the ways libspng and libtiff report, against the renderer as a user runs
// it: each ends the render with one line naming the frame and the file,
// within the child's memory cap, and keeps the earlier GIF.

#include "ZR_RenderProgramRun.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string bigEndian(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string littleEndian(uint32_t value, int bytes)
{
    std::string text;
    for (int b = 0; b < bytes; ++b)
        text += char(value >> (8 * b));
    return text;
}

std::string pngChunk(const std::string &type, const std::string &data)
{
    const std::string typed = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size()));
    return bigEndian(uint32_t(data.size())) + typed + bigEndian(uint32_t(crc));
}

std::string zlibOf(const std::string &raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size,
              reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);

std::string pngHeader(uint32_t width, uint32_t height, int bits, int colourType)
{
    return pngChunk("IHDR", bigEndian(width) + bigEndian(height) + char(bits) + char(colourType) +
                                std::string(3, '\0'));
}

// A valid 64 x 48 RGB PNG with these chunks between its header and its
// pixels.
std::string smallPng(const std::string &before)
{
    std::string rows;
    for (int y = 0; y < 48; ++y)
        rows += '\0' + std::string(64 * 3, char(y * 5));
    return pngSignature + pngHeader(64, 48, 8, 2) + before + pngChunk("IDAT", zlibOf(rows)) +
           pngChunk("IEND", "");
}

// A zlib stream of count MiB of zeros, about 1 KiB a MiB: one MiB deflated
// with a full flush, which makes every later MiB the same bytes.
std::string zlibZeros(uint32_t mebibytes)
{
    z_stream stream = {};
    deflateInit(&stream, 9);
    std::vector<Bytef> zeros(1 << 20, 0), out(1 << 20);
    auto step = [&](int flush) {
        stream.next_in = zeros.data();
        stream.avail_in = flush == Z_FINISH ? 0 : uInt(zeros.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        return std::string(reinterpret_cast<char *>(out.data()), out.size() - stream.avail_out);
    };
    std::string result = step(Z_FULL_FLUSH);
    const std::string again = step(Z_FULL_FLUSH);
    for (uint32_t m = 2; m < mebibytes; ++m)
        result += again;
    result += again;
    std::string end = step(Z_FINISH);
    deflateEnd(&stream);
    // The checksum of that many zeros: the sum of bytes stays 1, the sum of
    // sums is the count.
    const uint64_t count = uint64_t(mebibytes) << 20;
    end.replace(end.size() - 4, 4, bigEndian(uint32_t((count % 65521) << 16 | 1)));
    return result + end;
}

struct TiffEntry {
    uint16_t tag;
    // 3 short, 4 long.
    uint16_t type;
    std::vector<uint32_t> values;
};

// A little-endian TIFF of one strip or one tile, whose stored bytes are
// pixels; the offset and byte count of that block are added to entries.
std::string tiffFile(std::vector<TiffEntry> entries, bool tiled, const std::string &pixels)
{
    entries.push_back({uint16_t(tiled ? 324 : 273), 4, {0}});
    entries.push_back({uint16_t(tiled ? 325 : 279), 4, {uint32_t(pixels.size())}});
    std::sort(entries.begin(), entries.end(),
              [](const TiffEntry &a, const TiffEntry &b) { return a.tag < b.tag; });
    const uint32_t directoryEnd = uint32_t(8 + 2 + 12 * entries.size() + 4);
    std::string directory = littleEndian(uint32_t(entries.size()), 2);
    std::string outside;
    uint32_t pixelsAt = directoryEnd;
    for (const TiffEntry &e : entries)
        if (e.values.size() * (e.type == 3 ? 2 : 4) > 4)
            pixelsAt += uint32_t(e.values.size() * (e.type == 3 ? 2 : 4));
    for (TiffEntry &e : entries) {
        if (e.tag == 273 || e.tag == 324)
            e.values = {pixelsAt};
        std::string value;
        for (uint32_t v : e.values)
            value += littleEndian(v, e.type == 3 ? 2 : 4);
        directory += littleEndian(e.tag, 2) + littleEndian(e.type, 2) +
                     littleEndian(uint32_t(e.values.size()), 4);
        if (value.size() <= 4)
            directory += value + std::string(4 - value.size(), '\0');
        else {
            directory += littleEndian(directoryEnd + uint32_t(outside.size()), 4);
            outside += value;
        }
    }
    return std::string("II*\0", 4) + littleEndian(8, 4) + directory + littleEndian(0, 4) + outside +
           pixels;
}

// Entries of an 8-bit picture of samples per pixel (3: RGB, 4: RGB and
// alpha, 1: grey) with this compression, in one strip.
std::vector<TiffEntry> tiffPicture(uint32_t width, uint32_t height, uint16_t samples,
                                   uint16_t compression)
{
    std::vector<TiffEntry> entries = {
        {256, 4, {width}},
        {257, 4, {height}},
        {258, 3, std::vector<uint32_t>(samples, 8)},
        {259, 3, {compression}},
        {262, 3, {samples >= 3 ? 2u : 1u}},
        {277, 3, {samples}},
        {278, 4, {height}},
    };
    if (samples == 4)
        entries.push_back({338, 3, {2}});
    return entries;
}

void writeTiff(const ZR_TestFolder &folder, const std::string &tiff)
{
    ZR_writeBytes(folder.file("bomb.tif"), tiff);
}

void writePng(const ZR_TestFolder &folder, const std::string &png)
{
    ZR_writeBytes(folder.file("bomb.png"), png);
}

// 64 x 64 RGB in deflated tiles of 32768 x 32768: 3 GiB a tile.
void hugeTiles(const ZR_TestFolder &folder)
{
    std::vector<TiffEntry> entries = tiffPicture(64, 64, 3, 8);
    entries.erase(entries.end() - 1);
    entries.push_back({322, 4, {32768}});
    entries.push_back({323, 4, {32768}});
    writeTiff(folder, tiffFile(entries, true, zlibOf(std::string(4096, '\0'))));
}

// 8448 x 8448 RGBA: within the frame memory cap, but more than the child's
// memory cap holds as floats.
void unknownCompression(const ZR_TestFolder &folder)
{
    writeTiff(folder,
              tiffFile(tiffPicture(8448, 8448, 4, 12345), false, std::string(13000, '\x55')));
}

// 13 KB that claim to be JPEG data and are not, for 10000 x 10000 RGBA:
// within the frame memory cap, but its plane is more than the child's
// memory cap holds, so the data must be found out before the plane is
// taken.
void jpegThatIsNot(const ZR_TestFolder &folder)
{
    writeTiff(folder, tiffFile(tiffPicture(10000, 10000, 4, 7), false, std::string(13000, '\x55')));
}

// 260 KB declaring 16384 x 16384 RGBA, as much as LZW at its best can make.
void lzwDeclaringRgba16384(const ZR_TestFolder &folder)
{
    writeTiff(folder, tiffFile(tiffPicture(16384, 16384, 4, 5), false, std::string(260000, '\0')));
}

void deflateDeclaringRgba16384(const ZR_TestFolder &folder)
{
    writeTiff(folder, tiffFile(tiffPicture(16384, 16384, 4, 8), false, std::string(260000, '\0')));
}

// 126 KB of 1-bit pixels declaring 32768 x 32767: a ratio on stored bytes
// lets it through, and each pixel becomes 12 bytes of floats.
void oneBitHuge(const ZR_TestFolder &folder)
{
    writePng(folder, pngSignature + pngHeader(32768, 32767, 1, 0) +
                         pngChunk("IDAT", std::string(130000, '\0')) + pngChunk("IEND", ""));
}

// 300 KB of which the pixels are ten zeros, for 10000 x 10000 RGB: as many
// pixels as the bytes can hold, within the frame memory cap, but a plane
// larger than the child's memory cap holds, so the pixels must be found
// short before the plane is taken.
void pixelsCutShort(const ZR_TestFolder &folder)
{
    writePng(folder, pngSignature + pngHeader(10000, 10000, 8, 2) +
                         pngChunk("IDAT", zlibOf(std::string(10, '\0'))) +
                         pngChunk("tEXt", "Padding" + std::string(300000, '\0')) +
                         pngChunk("IEND", ""));
}

// A valid picture with a comment that inflates to 1.25 GiB.
void textBomb(const ZR_TestFolder &folder)
{
    writePng(folder, smallPng(pngChunk("zTXt", std::string("Comment\0\0", 9) + zlibZeros(1280))));
}

// 2 GiB that start as a PNG, sparse, kept in a folder of its own so that
// the test does not read it whole either.
void sparseSignature(const ZR_TestFolder &folder)
{
    std::filesystem::create_directory(folder.file("sparse"));
    const std::string path = folder.file("sparse/big.png");
    ZR_writeBytes(path, pngSignature);
    ASSERT_EQ(truncate(path.c_str(), off_t(2) << 30), 0);
}

// A 4 x 4 picture of palette indices, with a palette chunk as given.
std::string palettePng(const std::string &palette)
{
    std::string rows;
    for (int y = 0; y < 4; ++y)
        rows += std::string(1, '\0') + "\x00\x01\x02\x03";
    return pngSignature + pngHeader(4, 4, 8, 3) + palette + pngChunk("IDAT", zlibOf(rows)) +
           pngChunk("IEND", "");
}

// The palette's checksum is off by one bit.
void badCrc(const ZR_TestFolder &folder)
{
    std::string palette = pngChunk("PLTE", std::string(12, '\x7f'));
    palette.back() ^= 1;
    writePng(folder, palettePng(palette));
}

void unknownCriticalChunk(const ZR_TestFolder &folder)
{
    writePng(folder, smallPng(pngChunk("QUUX", "anything")));
}

void paletteWithoutPalette(const ZR_TestFolder &folder) { writePng(folder, palettePng("")); }

void manyTextChunks(const ZR_TestFolder &folder)
{
    const std::string text = pngChunk("tEXt", std::string("Comment\0x", 9));
    std::string texts;
    texts.reserve(text.size() * 200000);
    for (int t = 0; t < 200000; ++t)
        texts += text;
    writePng(folder, smallPng(texts));
}

// 11000 x 11000 grey of one bit, a few KB, within the frame memory cap: its
// plane is 1.45 GB, more than the child's memory cap holds.
void largerThanMemory(const ZR_TestFolder &folder)
{
    const std::string row = std::string(1, '\0') + std::string(1375, '\0');
    std::string rows;
    rows.reserve(row.size() * 11000);
    for (int y = 0; y < 11000; ++y)
        rows += row;
    writePng(folder, pngSignature + pngHeader(11000, 11000, 1, 0) + pngChunk("IDAT", zlibOf(rows)) +
                         pngChunk("IEND", ""));
}

std::vector<std::string> oneFrameOf(const std::string &file)
{
    return {"--frames", "1", "1", "--source", "FOLDER/" + file, "-o", "FOLDER/out.gif"};
}

std::vector<Refusal> cases()
{
    const std::string png = "frame 1, \"FOLDER/bomb.png\": ";
    const std::string tiff = "frame 1, \"FOLDER/bomb.tif\": ";
    std::vector<Refusal> all = {
        Refusal{"TiffTilesOfThreeGigabytes", hugeTiles, oneFrameOf("bomb.tif"), 1,
                tiff + "the file claims 3221225472 bytes of pixels, more than its 166 bytes "
                       "can hold"},
        Refusal{"TiffUnknownCompression", unknownCompression, oneFrameOf("bomb.tif"), 1,
                tiff + "compression 12345 cannot be decoded"},
        Refusal{"TiffJpegThatIsNotJpeg", jpegThatIsNot, oneFrameOf("bomb.tif"), 1,
                tiff + "cannot read the file: Not a JPEG file: starts with 0x55 0x55"},
        Refusal{"TiffLzwDeclaringRgba16384", lzwDeclaringRgba16384, oneFrameOf("bomb.tif"), 1,
                tiff + "reading the frame takes 3221291008 bytes, more than the 2147483648 "
                       "a frame may take"},
        Refusal{"TiffDeflateDeclaringRgba16384", deflateDeclaringRgba16384, oneFrameOf("bomb.tif"),
                1,
                tiff + "the file claims 1073741824 bytes of pixels, more than its 260142 "
                       "bytes can hold"},
        Refusal{"PngOneBit32768x32767", oneBitHuge, oneFrameOf("bomb.png"), 1,
                png + "reading the frame takes 12884647938 bytes, more than the 2147483648 "
                      "a frame may take"},
        Refusal{"PngPixelsCutShort", pixelsCutShort, oneFrameOf("bomb.png"), 1,
                png + "cannot read the file: IDAT stream too short"},
        Refusal{"PngTextInflatingToGigabytes", textBomb, oneFrameOf("bomb.png"), 1,
                png + "cannot read the file: reached chunk/cache limits"},
        Refusal{"PngSignatureOnTwoSparseGigabytes", sparseSignature, oneFrameOf("sparse/big.png"),
                1,
                "frame 1, \"FOLDER/sparse/big.png\": cannot read the file: invalid IHDR chunk "
                "size"},
        Refusal{"PngBadCrc", badCrc, oneFrameOf("bomb.png"), 1,
                png + "cannot read the file: invalid chunk checksum"},
        Refusal{"PngUnknownCriticalChunk", unknownCriticalChunk, oneFrameOf("bomb.png"), 1,
                png + "cannot read the file: unknown critical chunk"},
        Refusal{"PngPaletteWithoutPalette", paletteWithoutPalette, oneFrameOf("bomb.png"), 1,
                png + "cannot read the file: missing PLTE for indexed image"},
        Refusal{"PngManyTextChunks", manyTextChunks, oneFrameOf("bomb.png"), 1,
                png + "cannot read the file: reached chunk/cache limits"},
    };
    // Under the sanitizers an allocation above the cap is a report, not
    // memory that runs out, or there is no cap at all.
    if (!underAddressSanitizer && !underThreadSanitizer)
        all.push_back(Refusal{"PngLargerThanMemory", largerThanMemory, oneFrameOf("bomb.png"), 1,
                              png + "not enough memory for the 11000 x 11000 plane \"C\" "
                                    "(1452000000 bytes)"});
    return all;
}

INSTANTIATE_TEST_SUITE_P(HostilePngTiff, RenderProgramRefusal, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             return info.param.caseName;
                         });

}  // namespace
