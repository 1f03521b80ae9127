/*
 * Decodes the first image of a TIFF file into one plane through libtiff. The tags are gathered in
 * a Layout, and sample type, colour kind, size, compression and memory needs are checked in turn
 * before a pixel is decoded. The picture then arrives in blocks, tiles or single rows, through one
 * reused buffer, from which copyBlock hands the samples as floats to a ZR_DecodedPicture between
 * its start and finish calls.
 */
#include "ZR_TiffReader.h"

#include "ZR_DecodedPicture.h"
#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The library reports problems through a handler; the first error of a file
// is the one worth a message, warnings are not shown.
int keepFirstError(TIFF *, void *userData, const char *, const char *format, va_list arguments)
{
    // userData is the error string of readTiff. The text is cut at 511 characters, and returning 1
    // tells libtiff the report is dealt with, so its global handler does not print it as well.
    std::string &error = *static_cast<std::string *>(userData);
    if (error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        error = ZR_printable(text);
    }
    return 1;
}

int ignoreWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

// Closes the file on every way out of readTiff, exceptions included.
struct FileClose {
    void operator()(TIFF *file) const { TIFFClose(file); }
};

struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t format = SAMPLEFORMAT_UINT;
    // True when each sample has blocks of its own, so that a block holds one sample per pixel;
    // otherwise a pixel's samples lie side by side.
    bool separate = false;
};

// index counts samples, not bytes, from the start of the block. Integers are divided by the
// largest value of their width, so an 8-bit 51 becomes 0.2 and 255 becomes 1.
float sampleAt(const uint8_t *block, size_t index, const Layout &layout)
{
    switch (layout.bits) {
    case 8:
        return float(block[index]) / 255.0f;
    case 16: {
        // The block is a buffer of bytes, so wider samples are copied out rather than read through
        // a cast pointer. libtiff has already put them in the machine's byte order.
        uint16_t value;
        std::memcpy(&value, block + index * 2, sizeof value);
        return float(value) / 65535.0f;
    }
    // Only 32-bit floats get here, as readTiff refuses other widths; they are neither scaled nor
    // clamped.
    default: {
        float value;
        std::memcpy(&value, block + index * 4, sizeof value);
        return value;
    }
    }
}

// Copies a block of decoded samples (a scan line or a tile, blockWidth
// pixels wide, with the file's samples per pixel or one sample when planes
// are separate) to the picture, at column x0 and row y0.
void copyBlock(const uint8_t *block, uint32_t blockWidth, uint32_t blockHeight, uint32_t x0,
               uint32_t y0, uint16_t plane, const Layout &layout, ZR_DecodedPicture &picture)
{
    // Tiles at the right and bottom edges reach past the picture and are cut here. In a picture
    // 100 wide with tiles of 64, the tile at x0 = 64 gives min(64, 36) = 36 columns, while its
    // rows still lie 64 pixels apart in the buffer. x0 and y0 must be inside the picture, or the
    // unsigned subtractions wrap.
    const uint32_t across = std::min(blockWidth, layout.width - x0);
    const uint32_t down = std::min(blockHeight, layout.height - y0);
    const size_t stride = layout.separate ? 1 : layout.samples;
    for (uint32_t y = 0; y < down; ++y) {
        const size_t rowStart = size_t(y) * blockWidth * stride;
        for (uint32_t x = 0; x < across; ++x) {
            const size_t from = rowStart + size_t(x) * stride;
            if (layout.separate)
                picture.set(x0 + x, y0 + y, plane, sampleAt(block, from, layout));
            else
                for (uint16_t s = 0; s < layout.samples; ++s)
                    picture.set(x0 + x, y0 + y, s, sampleAt(block, from + s, layout));
        }
    }
}

// The pieces the library decodes a picture in: tiles, or the rows of its
// strips, plane after plane when planes are separate.
struct Blocks {
    bool tiled = false;
    uint32_t width = 0;
    // 1 for a picture in strips, which is read a row at a time.
    uint32_t height = 0;
    // One block, decoded.
    uint64_t bytes = 0;
};

// Returns false when libtiff gives no usable block size. The zero checks matter to readTiff's
// loops too: they step by width and height, and a step of 0 would never end.
bool blocksOf(TIFF *file, const Layout &layout, Blocks &blocks)
{
    blocks.tiled = TIFFIsTiled(file);
    if (!blocks.tiled) {
        blocks.width = layout.width;
        blocks.height = 1;
        const tmsize_t size = TIFFScanlineSize(file);
        blocks.bytes = size > 0 ? uint64_t(size) : 0;
        return size > 0;
    }
    TIFFGetField(file, TIFFTAG_TILEWIDTH, &blocks.width);
    TIFFGetField(file, TIFFTAG_TILELENGTH, &blocks.height);
    const tmsize_t size = TIFFTileSize(file);
    blocks.bytes = size > 0 ? uint64_t(size) : 0;
    return blocks.width > 0 && blocks.height > 0 && size > 0;
}

// block must already hold blocks.bytes bytes, since libtiff writes a whole tile or row into it.
// Both calls give -1 on failure; x has no meaning for a row.
bool readBlock(TIFF *file, const Blocks &blocks, uint32_t x, uint32_t y, uint16_t plane,
               std::vector<uint8_t> &block)
{
    if (blocks.tiled)
        return TIFFReadTile(file, block.data(), x, y, 0, plane) >= 0;
    return TIFFReadScanline(file, block.data(), y, plane) >= 0;
}

// The most bytes a compression makes out of one stored byte: exact for the
// common ones, generous for the rest, so that no real file is refused.
uint64_t largestRatio(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    // Two stored bytes, a count and a value, make at most 128 bytes: 64 for each.
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_LZW:
        return 4096;
    default:
        return 1 << 16;
    }
}

bool readTiff(const std::string &path, const std::string &label, const std::string &name,
              ZR_Plane &image, std::string &message)
{
    if (!ZR_checkFrameFile(label, path, message))
        return false;

    // Declared before the file so that it outlives it: the handler may still write here while the
    // file is being closed.
    std::string error;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        message = label + ": cannot read the file: not enough memory";
        return false;
    }
    // The library's own buffers, such as a strip as stored, within what a
    // frame may take.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(ZR_maxFrameMemory));
    // Both handlers are set before the file is opened, so that a failure to open also leaves its
    // reason in error.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    std::unique_ptr<TIFF, FileClose> file(TIFFOpenExt(path.c_str(), "r", options.get()));
    // Takes error as it stands when called, and returns false so that a caller can return its
    // result directly.
    auto cannotRead = [&]() {
        message = label + ": cannot read the file" + (error.empty() ? std::string() : ": " + error);
        return false;
    };
    if (!file)
        return cannotRead();

    Layout layout;
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(file.get(), TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(file.get(), TIFFTAG_IMAGELENGTH, &layout.height);
    // The Defaulted calls fill in TIFF's default for an absent tag: a file without bits per sample
    // counts as 1 bit and is refused below.
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_SAMPLEFORMAT, &layout.format);
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_PLANARCONFIG, &planar);
    // Photometric interpretation has no default in the library, so a file without it is taken as
    // grey with 0 as black.
    if (!TIFFGetField(file.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISBLACK;
    layout.separate = planar == PLANARCONFIG_SEPARATE;

    const bool integer =
        layout.format == SAMPLEFORMAT_UINT && (layout.bits == 8 || layout.bits == 16);
    const bool floating = layout.format == SAMPLEFORMAT_IEEEFP && layout.bits == 32;
    if (!integer && !floating) {
        const char *kind = layout.format == SAMPLEFORMAT_IEEEFP ? "float"
                           : layout.format == SAMPLEFORMAT_INT  ? "signed"
                                                                : "unsigned";
        message = label + ": " + std::to_string(layout.bits) + "-bit " + kind +
                  " samples; only 8 and 16 bit unsigned integers and 32 bit "
                  "floats can be rendered";
        return false;
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK;
    // With one optional alpha sample, grey may have 1 or 2 samples and RGB 3 or 4. Palette, CMYK,
    // YCbCr and white-is-zero pictures fail the photometric test.
    const uint16_t colourSamples = grey ? 1 : 3;
    if ((!grey && photometric != PHOTOMETRIC_RGB) || layout.samples < colourSamples ||
        layout.samples > colourSamples + 1) {
        message = label + ": " + std::to_string(layout.samples) +
                  " samples per pixel with photometric interpretation " +
                  std::to_string(photometric) +
                  "; only grey or RGB, each with or without alpha, can be "
                  "rendered";
        return false;
    }
    if (!ZR_checkPictureSize(label, layout.width, layout.height, message))
        return false;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        message = label + ": compression " + std::to_string(compression) + " cannot be decoded";
        return false;
    }
    std::error_code sizeError;
    const uintmax_t fileBytes = std::filesystem::file_size(path, sizeError);
    if (sizeError)
        return cannotRead();
    const uint64_t ratio = largestRatio(compression);
    // The first factor is widened so that the product is made in 64 bits. A 1000 x 1000 RGB
    // picture of 8 bits comes to 3,000,000 bytes, which at deflate's 1032 to 1 needs at least
    // 2,907 stored bytes.
    if (!ZR_checkDecodedSize(
            label, uint64_t(layout.width) * layout.height * layout.samples * (layout.bits / 8),
            fileBytes, ratio, message))
        return false;
    ZR_DecodedPicture picture(layout.width, layout.height, layout.samples, floating, name);
    // Asked before any pixel is decoded, so a plane the picture does not offer costs only the
    // reading of the tags.
    if (!picture.offered(label, message))
        return false;
    Blocks blocks;
    if (!blocksOf(file.get(), layout, blocks))
        return cannotRead();
    // A tile may be larger than the picture, but no larger than the file
    // can hold.
    if (!ZR_checkDecodedSize(label, blocks.bytes, fileBytes, ratio, message) ||
        !ZR_checkFrameMemory(label, blocks.bytes + picture.planeBytes(), message))
        return false;

    // The first block is decoded before the plane's memory is taken, so
    // that a file whose pixels cannot be decoded at all takes none.
    std::vector<uint8_t> block;
    ZR_takeFrameMemory(block, size_t(blocks.bytes),
                       std::string(blocks.tiled ? "a tile" : "a row") + " of " +
                           std::to_string(blocks.bytes) + " bytes");
    if (!readBlock(file.get(), blocks, 0, 0, 0, block))
        return cannotRead();
    picture.start(image);
    // Interleaved samples need one pass, in which copyBlock ignores p. Separate planes take one
    // pass each, with p as the component. Going down the rows within a plane matters for strips,
    // as compressed rows can only be decoded in sequence.
    const uint16_t planes = layout.separate ? layout.samples : 1;
    bool first = true;
    for (uint16_t p = 0; p < planes; ++p)
        for (uint32_t y = 0; y < layout.height; y += blocks.height)
            for (uint32_t x = 0; x < layout.width; x += blocks.width) {
                // The block at 0, 0 of plane 0 is already in the buffer from the trial read above.
                // A later block that fails ends the whole read, with image only partly filled.
                if (!first && !readBlock(file.get(), blocks, x, y, p, block))
                    return cannotRead();
                first = false;
                copyBlock(block.data(), blocks.width, blocks.height, x, y, p, layout, picture);
            }
    picture.finish(image);
    return true;
}

}  // namespace

bool ZR_readTiffFile(const std::string &path, const std::string &label, const std::string &name,
                     ZR_Plane &image, std::string &message)
{
    // The block buffer and the plane are both allocated inside this callback, so running out of
    // memory in either happens within ZR_readWithinMemory.
    return ZR_readWithinMemory(label, message,
                               [&]() { return readTiff(path, label, name, image, message); });
}
