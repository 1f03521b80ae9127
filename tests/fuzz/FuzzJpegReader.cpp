#include "FuzzFrameRead.h"
#include "ZR_ImageSequenceSource.h"
#include "ZR_JpegReader.h"

#include <cstdint>

// Arbitrary bytes are read as one frame of a JPEG sequence: the colour and
// the alpha plane (which no JPEG file has).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFrameRead(data, size, ".jpg",
                  [](const ZR_FramePattern &pattern) {
                      return std::make_unique<ZR_ImageSequenceSource>(pattern, ZR_readJpegFile);
                  },
                  {"C", "A"});
    return 0;
}
