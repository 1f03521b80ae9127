/*
 * Reads one TIFF file per frame and turns its samples into floats, grey or RGB with an optional
 * extra sample. plane() checks the file, opens it with handlers that collect the library's first
 * error, and refuses unsupported layouts and sizes before it allocates the picture. readPixels
 * then goes through tiles or scan lines, copyBlock places each block, and sampleAt converts the
 * single values. The helpers rely on plane() having validated the Layout they share.
 */
#include "ZR_TiffSequenceSource.h"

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
#include <utility>

namespace
{

// The library reports problems through a handler; the first error of a file
// is the one worth a message, warnings are not shown.
int
keepFirstError(TIFF *, void *userData, const char *, const char *format,
               va_list arguments)
{
    std::string &error = *static_cast<std::string *>(userData);
    if (error.empty())
    {
        char text[512];
        // Cuts a longer message to 511 characters and a terminating null.
        std::vsnprintf(text, sizeof text, format, arguments);
        error = ZR_printable(text);
    }
    // A nonzero result tells the library that the error is dealt with, so its global handler does
    // not print it as well.
    return 1;
}

// Returning 1 without doing anything also keeps the warning from the library's global handler.
int
ignoreWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct OptionsFree
{
    void operator()(TIFFOpenOptions *options) const
    {
        TIFFOpenOptionsFree(options);
    }
};

struct FileClose
{
    void operator()(TIFF *file) const { TIFFClose(file); }
};

// The tags that decide how a decoded block is laid out, gathered once so that the copying code
// need not ask the library again. The field types match what TIFFGetField writes through its
// pointers: 32 bits for the sides, 16 for the rest.
struct Layout
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t format = SAMPLEFORMAT_UINT;
    // True when each sample has a plane of its own in the file, false when a pixel's samples lie
    // side by side.
    bool separate = false;
};

// The index counts samples, not bytes. Integers are scaled to 0 to 1, so an 8-bit 51 becomes 0.2,
// while floats pass through unclamped.
float
sampleAt(const uint8_t *block, size_t index, const Layout &layout)
{
    switch (layout.bits)
    {
    case 8:
        return float(block[index]) / 255.0f;
    case 16:
    {
        uint16_t value;
        // The block is a plain byte buffer, so memcpy avoids a misaligned read; the library has
        // already put the samples in the machine's byte order.
        std::memcpy(&value, block + index * 2, sizeof value);
        return float(value) / 65535.0f;
    }
    // Only 32-bit floats get here, because plane() refuses other depths.
    default:
    {
        float value;
        std::memcpy(&value, block + index * 4, sizeof value);
        return value;
    }
    }
}

// Copies a block of decoded samples (a scan line or a tile, blockWidth
// pixels wide, with the file's samples per pixel or one sample when planes
// are separate) to the picture, at column x0 and row y0.
void
copyBlock(const uint8_t *block, uint32_t blockWidth, uint32_t blockHeight,
          uint32_t x0, uint32_t y0, uint16_t plane, const Layout &layout,
          ZR_DecodedPicture &picture)
{
    // Tiles at the right and bottom edges are stored whole and reach past the picture. With width
    // 100 and tiles of 64, the tile at x0 = 64 gives only 36 columns.
    const uint32_t across = std::min(blockWidth, layout.width - x0);
    const uint32_t down = std::min(blockHeight, layout.height - y0);
    const size_t stride = layout.separate ? 1 : layout.samples;
    for (uint32_t y = 0; y < down; ++y)
    {
        float *to = picture.row(y0 + y) + size_t(x0) * layout.samples;
        // Steps by the full block width, not by the clipped one, since the padding is present in
        // the buffer too.
        const size_t rowStart = size_t(y) * blockWidth * stride;
        for (uint32_t x = 0; x < across; ++x)
        {
            const size_t from = rowStart + size_t(x) * stride;
            // A separate plane fills one slot of each pixel, so the picture ends up interleaved
            // only after the passes over all planes.
            if (layout.separate)
                to[size_t(x) * layout.samples + plane] =
                    sampleAt(block, from, layout);
            else
                for (size_t s = 0; s < layout.samples; ++s)
                    to[size_t(x) * layout.samples + s] =
                        sampleAt(block, from + s, layout);
        }
    }
}

bool
readPixels(TIFF *file, const Layout &layout, ZR_DecodedPicture &picture)
{
    // Interleaved files are read in a single pass, with plane number 0.
    const uint16_t planes = layout.separate ? layout.samples : 1;
    if (TIFFIsTiled(file))
    {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(file, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(file, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t size = TIFFTileSize(file);
        if (tileWidth == 0 || tileHeight == 0 || size <= 0)
            return false;
        // One buffer serves all tiles, as copyBlock takes the samples out before the next read
        // overwrites them.
        std::vector<uint8_t> tile(static_cast<size_t>(size));
        for (uint16_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < layout.height; y += tileHeight)
                for (uint32_t x = 0; x < layout.width; x += tileWidth)
                {
                    if (TIFFReadTile(file, tile.data(), x, y, 0, p) < 0)
                        return false;
                    copyBlock(tile.data(), tileWidth, tileHeight, x, y, p,
                              layout, picture);
                }
        return true;
    }
    const tmsize_t size = TIFFScanlineSize(file);
    if (size <= 0)
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(size));
    // Planes are the outer loop so that rows are requested in rising order within each one;
    // compressed data can't be read efficiently, or in some schemes at all, in random row order.
    for (uint16_t p = 0; p < planes; ++p)
        for (uint32_t y = 0; y < layout.height; ++y)
        {
            if (TIFFReadScanline(file, line.data(), y, p) < 0)
                return false;
            copyBlock(line.data(), layout.width, 1, 0, y, p, layout, picture);
        }
    return true;
}

// The most bytes a compression makes out of one stored byte: exact for the
// common ones, generous for the rest, so that no real file is refused.
uint64_t
largestRatio(uint16_t compression)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
        return 1;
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

} // namespace

ZR_TiffSequenceSource::ZR_TiffSequenceSource(ZR_FramePattern framePattern)
    : pattern(std::move(framePattern))
{
}

bool
ZR_TiffSequenceSource::plane(int frame, const std::string &name,
                             ZR_PlaneImage &image, std::string &message) const
{
    const std::string path = pattern.expand(frame);
    const std::string label = ZR_frameFileLabel(frame, path);
    if (!ZR_checkFrameFile(label, path, message))
        return false;

    // Declared before options and file, so it is destroyed after them: the handler holds a pointer
    // to it and may still be called while the file closes.
    std::string error;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
    {
        message = label + ": not enough memory to read the file";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    std::unique_ptr<TIFF, FileClose> file(
        TIFFOpenExt(path.c_str(), "r", options.get()));
    // Captures by reference, so it reports whatever error has been collected by the time it is
    // called. With none collected, the message ends without a reason.
    auto cannotRead = [&]() {
        message = label + ": cannot read the file" +
                  (error.empty() ? std::string() : ": " + error);
        return false;
    };
    if (!file)
        return cannotRead();

    Layout layout;
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(file.get(), TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(file.get(), TIFFTAG_IMAGELENGTH, &layout.height);
    // The defaulted getters supply the standard's values for absent tags, such as 1 bit and 1
    // sample per pixel. A file without a bit depth is therefore refused below as 1-bit.
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_SAMPLEFORMAT, &layout.format);
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_PLANARCONFIG, &planar);
    // This tag has no default in the library; a file without it is taken as grey with 0 as black.
    if (!TIFFGetField(file.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISBLACK;
    layout.separate = planar == PLANARCONFIG_SEPARATE;

    // Format and depth are tested together, since sampleAt looks at the bits alone and would read
    // a 32-bit integer as a float.
    const bool integer = layout.format == SAMPLEFORMAT_UINT &&
                         (layout.bits == 8 || layout.bits == 16);
    const bool floating = layout.format == SAMPLEFORMAT_IEEEFP && layout.bits == 32;
    if (!integer && !floating)
    {
        const char *kind = layout.format == SAMPLEFORMAT_IEEEFP ? "float"
                           : layout.format == SAMPLEFORMAT_INT  ? "signed"
                                                                : "unsigned";
        message = label + ": " + std::to_string(layout.bits) + "-bit " + kind +
                  " samples; only 8 and 16 bit unsigned integers and 32 bit "
                  "floats can be rendered";
        return false;
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK;
    const uint16_t colourSamples = grey ? 1 : 3;
    // Grey may have 1 or 2 samples and RGB 3 or 4. Palette and white-is-zero files are refused
    // here, as their samples would need translating first.
    if ((!grey && photometric != PHOTOMETRIC_RGB) ||
        layout.samples < colourSamples || layout.samples > colourSamples + 1)
    {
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
    std::error_code sizeError;
    const uintmax_t fileBytes = std::filesystem::file_size(path, sizeError);
    // Compares the claimed size with the file's before the picture is allocated: 1920 x 1080 RGB
    // at 8 bits claims 1920 * 1080 * 3 * 1 = 6220800 bytes. If the file's size cannot be had, the
    // comparison is skipped.
    if (!sizeError &&
        !ZR_checkDecodedSize(label,
                             uint64_t(layout.width) * layout.height *
                                 layout.samples * (layout.bits / 8),
                             fileBytes, largestRatio(compression), message))
        return false;

    ZR_DecodedPicture picture(layout.width, layout.height, layout.samples,
                              floating);
    if (!readPixels(file.get(), layout, picture))
        return cannotRead();
    return picture.plane(name, label, image, message);
}
