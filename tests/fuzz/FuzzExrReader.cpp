#include "FuzzFrameRead.h"
#include "ZR_ExrSequenceSource.h"

#include <cstdint>

// Arbitrary bytes are read as one frame of an OpenEXR sequence: every plane
// a file commonly holds.

namespace {

// Within the fuzzer's malloc limit with room for the frame the plane makes:
// a small file may lawfully show a picture of gigabytes, which says nothing
// about the reader.
const uint64_t largestPlane = 64u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFrameRead(data, size, ".exr",
                  [](const ZR_FramePattern &pattern) {
                      return std::make_unique<ZR_ExrSequenceSource>(pattern, largestPlane);
                  },
                  {"C", "A", "Z", "diffuse", "id"});
    return 0;
}
