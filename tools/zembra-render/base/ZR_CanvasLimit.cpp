/*
 * Decides whether a picture's size fits the GIF limits, testing each side first and then the bytes
 * of one frame at four bytes per pixel.
 */
#include "ZR_CanvasLimit.h"

#include "GIF_Limits.h"

bool ZR_checkCanvas(int64_t width, int64_t height, std::string &message)
{
    const std::string size =
        "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > GIF_maxCanvasSide || height > GIF_maxCanvasSide) {
        message = size + "; a GIF holds at most " + std::to_string(GIF_maxCanvasSide) + " x " +
                  std::to_string(GIF_maxCanvasSide);
        return false;
    }
    // Both sides fit in 16 bits here, so the product cannot overflow.
    const uint64_t frameBytes = uint64_t(width) * uint64_t(height) * 4u;
    // Two sides that each pass can still fail here: 65535 x 65535 would need 17179344900 bytes.
    if (frameBytes > GIF_maxFrameBytes) {
        message = size + ", a frame of " + std::to_string(frameBytes) +
                  " bytes; a frame holds at most " + std::to_string(GIF_maxFrameBytes) + " bytes";
        return false;
    }
    return true;
}
