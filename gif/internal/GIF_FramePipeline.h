#ifndef GIF_FRAMEPIPELINE_H
#define GIF_FRAMEPIPELINE_H

#include "../GIF_ColourTable.h"
#include "../GIF_Failure.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class GIF_ThreadPool;

// The stages of a frame that the threaded writer spreads over its pool, for
// one frame at a time or for a run of frames, each giving exactly the bytes
// of the plain path.
//
// A run keeps a ring of slots, one per frame in flight, each with the
// frame's mapped pixels and a work area that holds first the palette's
// scratch copy and then the encoded frame block. The caller writes the
// blocks to the file in frame order, each as soon as it is ready.
// - Nearest colour: frame N's palette needs frame N - 1 mapped in full, so
//   the caller builds and maps one frame after the other, each on the whole
//   pool, and only the encoding of the block goes on behind it.
// - Diffusion: palettes never see the previous frame, so each frame is one
//   task, palette, mapping and block; its mapping runs behind the previous
//   frame's, which it reads pixel by pixel, through that frame's progress.
// Tasks start in the order they were queued and a mapping only ever waits
// for the frame before it, which started earlier, so some frame always
// makes progress.
namespace GIF_FramePipeline
{

// The writer's state that a run reads and updates as addFrame would.
struct WriterState
{
    std::FILE *file;
    uint8_t *frameBuffer;  // the last mapped frame
    bool firstFrame;
    bool writeFailed;
    GIF_Failure failure;  // of the last frame added or refused
};

// The colour table and mapping of one frame into `frameBuffer`, which holds
// the previous mapped frame unless `firstFrame`. With a pool the palette cut
// and the nearest mapping are spread over it (the mapping into scratch
// memory, copied to the frame buffer once every range has succeeded);
// without one they run on the calling thread. False, with the frame buffer
// unchanged, when memory could not be allocated.
bool mapFrame(GIF_ThreadPool *pool, uint8_t *frameBuffer, bool firstFrame,
              const uint8_t *rgba, int32_t width, int32_t height,
              int32_t depth, bool diffusion, GIF_ColourTable &table);

// One frame as addFrame adds it: mapFrame, then the block written to the
// file. Returns what addFrame returns and sets the failure it gives.
bool addFrame(GIF_ThreadPool *pool, WriterState &writer, const uint8_t *rgba,
              int32_t width, int32_t height, int32_t delay, int32_t depth,
              bool diffusion);

// Writes an encoded frame block to the writer's file and flushes it, as
// addFrame does: false, with the writer marked failed and the reason set,
// when the write or the flush failed.
bool writeBlock(WriterState &writer, const uint8_t *bytes, size_t size);

// frames[0, count), none of them null, as count calls of addFrame on the
// plain path give them: returns count when all were added, else the index
// of the frame whose addFrame would have returned false first, with the
// writer left as that call leaves it. The frames are borrowed for the call.
size_t addFrames(GIF_ThreadPool &pool, WriterState &writer,
                 const uint8_t *const *frames, size_t count, int32_t width,
                 int32_t height, int32_t delay, int32_t depth, bool diffusion);

}

#endif
