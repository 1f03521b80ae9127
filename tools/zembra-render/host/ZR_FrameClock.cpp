/*
 * Converts frame numbers to times and back, and checks that a range survives the round trip.
 */
#include "ZR_FrameClock.h"

#include <cmath>

double ZR_frameTime(int frame, double fps) { return (double(frame) - 1) / fps; }

// Rounding absorbs the error of the division, where truncation could give the frame before.
int64_t ZR_frameAt(double time, double fps) { return int64_t(std::llround(time * fps)) + 1; }

bool ZR_framesHaveTimes(int first, int last, int step, double fps, int &badFrame)
{
    // Counted in 64 bits, so stepping past a last frame near the top of int cannot overflow.
    for (int64_t frame = first; frame <= last; frame += step) {
        const double time = ZR_frameTime(int(frame), fps);
        // Past 2^62 frames llround has no answer; no range comes near.
        if (!std::isfinite(time) || !(std::fabs(time * fps) < 0x1p62) ||
            ZR_frameAt(time, fps) != frame) {
            badFrame = int(frame);
            return false;
        }
    }
    return true;
}
