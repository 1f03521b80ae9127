/*
 * Refuses a picture whose sides or whose frame in memory exceed the limits, with a message giving
 * its size and the limit it breaks.
 */
#include "ZR_CanvasLimit.h"

bool
ZR_checkCanvas(int64_t width, int64_t height, std::string &message)
{
    const std::string size = "the picture is " + std::to_string(width) +
                             " x " + std::to_string(height) + " pixels";
    if (width > ZR_maxCanvasSide || height > ZR_maxCanvasSide) {
        message = size + "; a GIF holds at most " +
                  std::to_string(ZR_maxCanvasSide) + " x " +
                  std::to_string(ZR_maxCanvasSide);
        return false;
    }
    // Both sides fit in 16 bits here, so the product cannot overflow.
    const uint64_t frameBytes = uint64_t(width) * uint64_t(height) * 4u;
    // The sides can both pass and the frame still be too large. At four bytes a pixel, 1000 x 500
    // counts as 2000000 bytes.
    if (frameBytes > ZR_maxFrameBytes) {
        message = size + ", a frame of " + std::to_string(frameBytes) +
                  " bytes; a frame holds at most " +
                  std::to_string(ZR_maxFrameBytes) + " bytes";
        return false;
    }
    return true;
}
