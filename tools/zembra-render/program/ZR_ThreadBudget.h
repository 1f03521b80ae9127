#pragma once

#include <cstdint>

// How a render's threads share --threads N, the number that work at once.
//
// The render's own thread always works: it asks the node for each frame,
// and the node captures it there, converting the plane to bytes; a frame
// not read ahead is read, decoded, scaled and colour-transformed there too.
// The rest goes to
// - reading ahead: each reader reads, decodes, scales and transforms one
//   frame at a time, on its thread alone (OpenEXR's pool gets no thread: a
//   reader waiting for the pool would sit beside the pool's threads, and
//   frames read side by side keep as many threads busy with less
//   hand-over);
// - encoding: the node's background thread drives the encoder, which maps
//   on that thread and, with a count of C above 1, on C workers beside it,
//   C + 1 threads at once; so the encoding share is 1 or at least 3.
// Readers get the share of what the render's thread leaves that reading
// takes of the work (ZR_readingShare), at most ZR_readAheadFrames, and
// always leave encoding one thread; when encoding would be left with 2,
// the nearer of one reader more or fewer.
//
// With N = 1 the node encodes at render end, on the render's thread, so
// that all work runs on one thread at a time. Beside these, a thread that
// waits for signals (ZR_SignalCleanup) never works.
struct ZR_ThreadBudget {
    // Threads reading frames ahead: 0 reads every frame on the render's
    // thread.
    int readers = 0;
    // OpenEXR's global pool: 0 decodes on the thread that reads.
    int decoders = 0;
    // The count the node gives its encoder
    // (ROP_ZembraRenderControl::setThreadCount).
    int encoderThreads = 1;
    // Whether the node encodes during the render, on a thread of its own
    // (ROP_ZembraRenderControl::setBackgroundEncoding).
    bool background = false;
};

// Frames read ahead at most, one reader each: more would hold more frames'
// memory (within the readers' share of ZR_maxFrameMemory all together) ahead
// of the render's thread, which captures every frame in turn.
constexpr int ZR_readAheadFrames = 4;

// The part of a render's work, from 0 to 1, that reading takes: reading a
// frame of the file costs about what encoding a frame of its size on one
// thread does (1080p: about 80 ms each for OpenEXR, 100 ms for PNG), error
// diffusion makes encoding 2.4 times as dear, and frames 1/divisor of their
// size on each side (--scale; 1 for none, and for --max-size, whose frames'
// size is not known yet) are encoded at 1/divisor² of the pixels read.
double ZR_readingShare(bool dither, double divisor);

// The split of threads (1 or more) working at once, reading taking
// `readingShare` of the work.
ZR_ThreadBudget ZR_splitThreads(int threads, double readingShare);

// How a render's frame memory (ZR_maxFrameMemory) is shared between the
// frames read ahead and those the node encodes at once, whose counts both
// grow with the threads: in proportion to the frames each side holds with
// all its threads busy. The readers hold one frame each and the one the
// render's thread holds; the encoder one per worker and one more (one in
// all on one thread) and the next frame, taken while the oldest block is
// collected. Frames too large for their side's share are read, or encoded,
// fewer at a time, so that the memory stays within the one cap at any
// thread count.
struct ZR_FrameMemorySplit {
    // For ZR_ReadAheadSource; 0 when no frame is read ahead.
    uint64_t reading = 0;
    // For ROP_ZembraRenderControl::setEncodingMemory; 0 when the node does
    // not encode during the render.
    uint64_t encoding = 0;
};

ZR_FrameMemorySplit ZR_splitFrameMemory(const ZR_ThreadBudget &budget, uint64_t memory);
