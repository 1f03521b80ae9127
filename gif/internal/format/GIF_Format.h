#pragma once

#include "GIF_Limits.h"

#include <cstddef>
#include <cstdint>

// Byte values and limits of the GIF89a format that the encoder writes. Private
// to the encoder.
namespace GIF_Format {

// Blocks.
const uint8_t extensionIntroducer = 0x21;
const uint8_t graphicControlLabel = 0xF9;
const uint8_t applicationLabel = 0xFF;
const uint8_t imageSeparator = 0x2C;
const uint8_t blockTerminator = 0x00;
const uint8_t trailer = 0x3B;

// Logical Screen Descriptor packed byte: global colour table present, colour
// resolution 7 (8 bits per primary), not sorted, two entries. The two black
// entries are never used: every frame brings its own table.
const uint8_t screenFlags = 0xF0;
const int globalTableBytes = 6;

// Graphic Control Extension: 4 data bytes; packed byte: disposal 1 (leave the
// frame on screen) and transparency on, so index 0 shows what was there.
const uint8_t graphicControlSize = 0x04;
const uint8_t graphicControlFlags = 0x05;
// The same with disposal 2 (restore the frame's rectangle to the
// background), for a frame that the next one shows cleared.
const uint8_t restoringControlFlags = 0x09;
const uint8_t transparentIndex = 0;
// The extension's bytes from its introducer to its terminator, and where in
// them the delay lies.
const size_t graphicControlBytes = 8;
const size_t delayOffset = 4;

// Image Descriptor packed byte: local colour table present; the low three
// bits hold depth - 1.
const uint8_t localTableFlag = 0x80;

// Application Extension that makes viewers loop forever.
const uint8_t applicationBlockSize = 0x0B;
const char loopingIdentifier[] = "NETSCAPE2.0";
const uint8_t loopingSubBlockSize = 0x03;
const uint8_t loopingSubBlockId = 0x01;

// Screen sizes, positions and delays are 16-bit fields, as a canvas side is.
const int32_t largestField = GIF_maxCanvasSide;
static_assert(GIF_maxDelay <= largestField, "a delay is written as a field");

// Writes `value` (0 to largestField) to the field at `at`, low byte first.
inline void putField(uint8_t *at, int32_t value)
{
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t((value >> 8) & 0xFF);
}

// A data sub-block's length is one byte.
const uint32_t largestSubBlock = 255;

// LZW codes are at most 12 bits wide, so 4095 is the last code a table can
// hold; the encoder resets as soon as it has assigned it.
const int widestCode = 12;
const int32_t largestCode = 4095;
const int32_t codeCount = 4096;

// Colour indices are at most 8 bits; the minimum code size at least 2.
const int32_t largestDepth = 8;
const int32_t smallestCodeDepth = 2;
const int32_t indexCount = 256;

}  // namespace GIF_Format
