#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A strict reader of the GIF block structure and of the LZW code streams,
// written from the format's rules and independent of the encoder: it rejects
// what lenient decoders let pass.
//
// LZW rules checked: the width starts at minimum code size + 1 and after every
// clear code; every code but the first after a clear enters one string while
// the table has room (4096 codes); the width grows by one, up to 12, when the
// next free code reaches 2^width; a code above the next free code, or a first
// code after a clear that is not a literal, is "code out of range". The stream
// must end with the end-of-information code, fill its last byte with zero
// bits and carry no further data bytes, and give exactly width x height
// indices. No empty sub-block may come before the terminator.

struct TS_LzwCode {
    uint32_t code;
    int width;  // bits the decoder read it with
};

struct TS_ImageData {
    int32_t left = 0;  // of the image, from its descriptor
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    // From the Graphic Control Extension before the image, if any.
    int disposal = 0;
    int transparentIndex = -1;     // -1 when transparency is off
    std::vector<uint8_t> palette;  // the local table, else the global one
    int minimumCodeSize = 0;
    std::vector<size_t> subBlockLengths;  // data sub-blocks, terminator excluded
    std::vector<TS_LzwCode> codes;        // every code read, end code included
    std::vector<uint8_t> indices;         // decoded, top row first
};

// Checks one Table-Based Image Data (minimum code size, sub-blocks,
// terminator) at `bytes`[0, size) for an image of `pixels` indices. Returns
// false with the reason in `error`; `used` receives the bytes it took.
bool checkImageData(const uint8_t *bytes, size_t size, size_t pixels, TS_ImageData &image,
                    size_t &used, std::string &error);

// Walks a whole file: header, logical screen, colour tables, extensions
// (each a label and sub-blocks), images, and a trailer as the very last byte.
// Returns false with the reason in `error` (and the image it concerns).
bool checkGifBytes(const std::vector<uint8_t> &bytes, std::vector<TS_ImageData> &images,
                   std::string &error);

bool checkGifFile(const std::string &path, std::vector<TS_ImageData> &images, std::string &error);

// The screens of a walked file as the format's rules composite them, one per
// image, width x height RGBA pixels, top row first: the screen starts clear
// (alpha 0); an image's pixel of its transparent index leaves the screen as
// it was, every other one takes its table's colour with alpha 255. After an
// image is shown, disposal 2 clears its rectangle and disposal 3 restores
// the screen from before it; 0 and 1 leave it. False, with the reason, for
// what the rules leave undefined: an image outside the screen, an index
// beyond its table, a disposal of 4 or more.
bool compositeStrictly(const std::vector<TS_ImageData> &images, int32_t width, int32_t height,
                       std::vector<std::vector<uint8_t>> &screens, std::string &error);
