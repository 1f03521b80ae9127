#include "FuzzFrameRead.h"
#include "ZR_ImageSequenceSource.h"
#include "ZR_PngReader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Arbitrary bytes are read as one frame of a PNG sequence: the colour and
// the alpha plane (which a file without alpha lacks).

namespace {

uint32_t bigEndian32(const uint8_t *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Every chunk's check value made right for the chunk as it is: a mutated
// chunk would otherwise be refused for its check value alone, and the
// reader behind it never see the change.
void correctCheckValues(std::vector<uint8_t> &png)
{
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = bigEndian32(&png[at]);
        if (length > png.size() - at - 12)
            return;
        const uint8_t *typed = &png[at + 4];
        const uLong crc = crc32(0, typed, uInt(4 + length));
        uint8_t *check = &png[at + 8 + length];
        for (int b = 0; b < 4; ++b)
            check[b] = uint8_t(crc >> (24 - 8 * b));
        at += 12 + size_t(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> png(data, data + size);
    correctCheckValues(png);
    fuzzFrameRead(png.data(), png.size(), ".png",
                  [](const ZR_FramePattern &pattern) {
                      return std::make_unique<ZR_ImageSequenceSource>(pattern, ZR_readPngFile);
                  },
                  {"C", "A"});
    return 0;
}
