#pragma once

#include <SYS/SYS_Types.h>

#include <vector>

// How the file plays, as the menu "gif_playback" chooses it, and the frame
// delays of playing at the scene's rate.
class ROP_ZembraPlayback {
public:
    // In the order of the menu's items.
    enum Mode { none = 0, loop = 1, once = 2 };

    // The menu's index as a mode; an index the menu does not have plays as
    // the default, none.
    static Mode fromMenu(exint index);

    // Browsers show a delay of 0 or 1 hundredth as 10, so none goes below 2.
    static constexpr int32 smallestDelay = 2;

    // The delay of each frame, in hundredths of a second, from the host
    // times at which the frames were captured: the time to the next frame,
    // the last frame taking the spacing before it. The times are rounded
    // to hundredths from the first frame's, so that the rounding remainders
    // carry over and the delays add up to the render's length (at 24 frames
    // a second 4, 4, 5, 4, 4, 4, 4, 4, 5, ...). Each delay is at least
    // smallestDelay and at most GIF_maxDelay, so above 50 frames a second a
    // file plays longer than the render; a single frame gets smallestDelay.
    static std::vector<int32> sceneRateDelays(const std::vector<fpreal> &times);
    // As above; capped tells whether a delay was cut to GIF_maxDelay, so
    // that the file plays shorter than the render.
    static std::vector<int32> sceneRateDelays(const std::vector<fpreal> &times, bool &capped);
};
