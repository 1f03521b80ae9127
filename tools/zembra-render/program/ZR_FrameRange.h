#pragma once

#include "ZR_Options.h"

#include <string>

// The frames a render covers, both included, last being the last frame
// rendered at the options' step. --frames says exactly; the demo renders
// its loop (1 to 48). A file pattern without --frames renders every
// step-th frame from the lowest number whose file exists up to the
// highest, as ZR_FramePattern::frameOf reads the names in the pattern's
// folder; a name without variables is frame 1. False, with one line, when
// no file matches, when a frame to be rendered in between has no file
// (naming the first such frame and its file), when more than
// ZR_maxFrameCount would be rendered, or when the frame number is in the
// folder part of the pattern, where files cannot be looked for. A pattern
// that does not parse, or whose files are of a kind the renderer does not
// read, keeps the options' range: making the source reports it.
bool ZR_chooseFrames(const ZR_Options &options, int &first, int &last, std::string &message);
