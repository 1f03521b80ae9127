#include "ZR_CanvasLimit.h"

std::string
ZR_canvasProblem(int64_t width, int64_t height)
{
    const std::string size = "the picture is " + std::to_string(width) +
                             " x " + std::to_string(height) + " pixels";
    if (width > ZR_maxCanvasSide || height > ZR_maxCanvasSide)
        return size + "; a GIF holds at most " +
               std::to_string(ZR_maxCanvasSide) + " x " +
               std::to_string(ZR_maxCanvasSide);
    // Both sides fit in 16 bits here, so the product cannot overflow.
    const uint64_t frameBytes = uint64_t(width) * uint64_t(height) * 4u;
    if (frameBytes > ZR_maxFrameBytes)
        return size + ", a frame of " + std::to_string(frameBytes) +
               " bytes; a frame holds at most " +
               std::to_string(ZR_maxFrameBytes) + " bytes";
    return std::string();
}
