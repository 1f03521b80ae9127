#pragma once

#include <tiffio.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A kind of PNG or TIFF file that a test writes.
struct ZR_TestImageKind {
    enum Format { Png, Tiff };

    const char *caseName;
    Format format;
    // 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha.
    int channels;
    // 8 or 16 (integers), 32 (float TIFF), or 1, 2 or 4 (PNG grey or
    // palette).
    int bits;
    // PNG: a palette of the picture's colours (channels 3, at most 2^bits
    // of them), with every odd entry half transparent.
    bool palette = false;
    // TIFF: tiles of 16 x 16 instead of strips of 3 rows.
    bool tiled = false;
    // TIFF: one plane per sample instead of interleaved samples.
    bool separate = false;
    // PNG: Adam7 interlacing.
    bool interlaced = false;
    // TIFF: the compression scheme and its predictor. JPEG strips are 8
    // rows, a whole block.
    uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
    uint16_t predictor = PREDICTOR_NONE;
};

inline void PrintTo(const ZR_TestImageKind &c, std::ostream *os) { *os << c.caseName; }

// Writes width x height pixels of stored values (channels per pixel, top row
// first): integers for 8 and 16 bits, floats for 32. A palette file takes
// the RGB values and must have at most 256 colours.
void ZR_writeTestImage(const std::string &path, const ZR_TestImageKind &kind, uint32_t width,
                       uint32_t height, const std::vector<float> &stored);

// Writes an 8 x 2 grey TIFF of one bit per sample, a kind the renderer
// refuses.
void ZR_writeOneBitTestTiff(const std::string &path);

// The alpha that a palette file written by ZR_writeTestImage gives the
// colour with this palette index, 0 to 255.
int ZR_testPaletteAlpha(size_t index);

// The file name ending for the kind: ".png" or ".tif".
const char *ZR_testImageEnding(const ZR_TestImageKind &kind);

// A kind of JPEG file that a test writes, at the library's default quality.
struct ZR_TestJpegKind {
    const char *caseName;
    // 1 grey, 3 colour (stored as YCbCr), 4 CMYK.
    int channels;
    // Colour: chroma at half width and height (4:2:0) instead of full
    // (4:4:4).
    bool subsampled = false;
    bool progressive = false;
    bool arithmetic = false;
    // Grey: progressive, with each coefficient in scans of its own, one per
    // bit from the ninth down: 576 scans.
    bool manyScans = false;
};

inline void PrintTo(const ZR_TestJpegKind &c, std::ostream *os) { *os << c.caseName; }

// Writes width x height pixels of 8-bit samples (channels per pixel, top
// row first).
void ZR_writeTestJpeg(const std::string &path, const ZR_TestJpegKind &kind, uint32_t width,
                      uint32_t height, const std::vector<uint8_t> &samples);

// The samples a grey or colour JPEG file decodes to with the library's
// default settings (grey, or RGB for colour), top row first.
std::vector<uint8_t> ZR_decodeTestJpeg(const std::string &path);
