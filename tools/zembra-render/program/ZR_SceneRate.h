#pragma once

#include "ZR_Options.h"

#include <string>

// The rates a file's framesPerSecond may give, in frames a second. Below
// one a frame would show for over a second, above a thousand faster than
// any camera's playback or any display; values outside are a header's
// fault (0/0 for unset, the frame's duration 1/24 in place of the rate), and
// a GIF shows no frame shorter than a fiftieth anyway. Within these, every
// int frame has a time of its own (ZR_framesHaveTimes).
constexpr double ZR_lowestFileRate = 1.0;
constexpr double ZR_highestFileRate = 1000.0;

// The scene's rate for a render, and where it came from.
struct ZR_SceneRate {
    double fps = 24.0;
    // True when the files gave it.
    bool fromFiles = false;
};

// --fps when given; otherwise, for an OpenEXR sequence, the framesPerSecond
// of the file of options.frameStart where its header has one; otherwise
// options.fps (24). A file that cannot be read gives no rate: its frame
// reports it when it is rendered. False, with a one-line message naming
// the file and the value and suggesting --fps, when the file's value is
// not a rate from ZR_lowestFileRate to ZR_highestFileRate: a rate the
// render would quietly replace would play the file wrongly with no sign.
bool ZR_chooseRate(const ZR_Options &options, ZR_SceneRate &rate, std::string &message);
