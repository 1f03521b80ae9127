#include "FuzzFrameRead.h"
#include "ZR_ImageSequenceSource.h"
#include "ZR_TiffReader.h"

#include <cstdint>

// Arbitrary bytes are read as one frame of a TIFF sequence: the colour and
// the alpha plane (which a file without alpha lacks).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFrameRead(data, size, ".tif",
                  [](const ZR_FramePattern &pattern) {
                      return std::make_unique<ZR_ImageSequenceSource>(pattern, ZR_readTiffFile);
                  },
                  {"C", "A"});
    return 0;
}
