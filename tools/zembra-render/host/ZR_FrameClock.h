#pragma once

#include <cstdint>

// The link between frame numbers as rendered and host times: the stand-in
// kit's render driver gives frame f the time (f - 1) / fps, and the
// renderer's compositing node takes the frame back from that time.

double ZR_frameTime(int frame, double fps);

// The frame nearest to a finite time.
int64_t ZR_frameAt(double time, double fps);

// True when every step-th frame from first to last (first <= last, step
// 1 or more) has a finite time that leads back to that same frame;
// otherwise false, with badFrame the first frame that has none.
bool ZR_framesHaveTimes(int first, int last, int step, double fps, int &badFrame);
