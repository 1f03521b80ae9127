#pragma once

#include "GIF_CodingOptions.h"
#include "GIF_Failure.h"
#include "GIF_Limits.h"
#include "GIF_OutputFile.h"
#include "internal/frame/GIF_EncoderSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

class GIF_AlphaFrames;
class GIF_FrameScratch;
class GIF_PreviewCoder;
class GIF_ThreadPool;

// Writes one animated GIF89a file frame by frame. Every frame covers the whole
// canvas (or, cropping, the smallest rectangle holding its changed pixels),
// has a local colour table of its own, stays on screen under the next one
// (unless alpha as transparency needs it cleared), and shows the previous
// frame through index 0 wherever its colour did not change (or changed by
// no more than the tolerance on any channel). That is the classic method;
// a file opened with the preview method (GIF_CodingOptions) has its frames
// coded by a GIF_PreviewCoder instead, which keeps what the screen shows
// well enough and may give a frame a smaller table.
//
// Calling order: open once, addFrame once per frame (each with the canvas
// size), close once. The file goes through a GIF_OutputFile: an earlier file
// at the path is replaced only when close succeeds. A writer destroyed while
// it holds a file, or one whose close fails, removes what it wrote and leaves
// any earlier file as it was (a device or FIFO written in place keeps what
// reached it).
//
// With more than one thread the writer keeps a pool of worker threads from
// open to close (and joins them when destroyed open); the bytes of the file
// and the result of every call are those of one thread.
class GIF_StreamWriter {
public:
    GIF_StreamWriter() = default;
    ~GIF_StreamWriter();
    GIF_StreamWriter(const GIF_StreamWriter &) = delete;
    GIF_StreamWriter &operator=(const GIF_StreamWriter &) = delete;

    // Creates the file (a temporary file beside the path) and writes the
    // header, plus the looping block when delay is not 0 (only whether it is
    // 0 matters). A 0 x 0 canvas is accepted: closing it at once gives the
    // 20-byte file. Fails (false; no file or buffer kept, nothing left on
    // disk) when this writer already holds a file, the canvas is negative or
    // larger than GIF_maxCanvasSide on a side, the frame buffer cannot be allocated, the
    // file cannot be created, or the header cannot be written.
    bool open(const char *fileName, int32_t width, int32_t height, int32_t delay);

    // As open with a delay, for a file coded with options' tolerance,
    // cropping, alpha and method in place of those set (which stay for
    // later files), with the looping block when it plays in a loop. Its
    // frames take options' depth and dither as addFrame's. With the preview
    // method the frames are coded one after the other on the calling
    // thread (GIF_PreviewCoder), the tolerance unused. False, changing
    // nothing, also for options that are not valid().
    bool open(const char *fileName, int32_t width, int32_t height,
              const GIF_CodingOptions &options);

    // Builds the frame's colour table, maps the RGBA frame (width x height x 4
    // bytes, top row first, borrowed for the call) into the frame buffer and
    // writes its frame block. depth is 2 to 8, delay 0 to GIF_maxDelay
    // hundredths of a second. False, with nothing written and the writer
    // unchanged, when no file is open, the frame is null, has no pixels or not
    // the canvas size, depth or delay is out of range, an earlier frame failed
    // to be written, or the palette's scratch copy or the mapping's memory
    // cannot be allocated. False, with the new file damaged, when the code
    // tree cannot be allocated or a write fails; every later addFrame and
    // close then return false too, and the damaged file never replaces an
    // earlier one.
    bool addFrame(const uint8_t *rgba, int32_t width, int32_t height, int32_t delay, int32_t depth,
                  bool diffusion);

    // Adds frames[0 .. count - 1] in order, as that many addFrame calls
    // would, and lets several threads work on several frames at once. True
    // when all were added. False at the first frame whose addFrame would
    // have returned false (a null frame pointer counts as a null frame),
    // with `failedFrame` set to its index, the frames before it written and
    // the writer, lastFailure included, as that addFrame leaves it. count 0
    // adds nothing and returns whether a file is open.
    bool addFrames(const uint8_t *const *frames, size_t count, int32_t width, int32_t height,
                   int32_t delay, int32_t depth, bool diffusion, size_t &failedFrame);

    // As addFrames, frame n with delays[n]; a delay out of range refuses
    // its frame as addFrame would.
    bool addFrames(const uint8_t *const *frames, const int32_t *delays, size_t count, int32_t width,
                   int32_t height, int32_t depth, bool diffusion, size_t &failedFrame);

    // Writes a frame block that a GIF_FrameEncoder made for this canvas, as
    // addFrame would have written that frame: blocks go in the order the
    // encoder made them, and a writer that has taken a block takes no frame
    // (addFrame and addFrames refuse then), nor a block once it has taken a
    // frame, since its frame buffer no longer holds the previous frame.
    // False, with nothing written, when no file is open, the block is null
    // or empty, a frame was added, or an earlier write failed; false, with
    // the new file damaged, when the write or its flush fails.
    bool addFrameBlock(const uint8_t *block, size_t size);

    // As addFrameBlock, with the block's delay replaced by `delay` (0 to
    // GIF_maxDelay), for a clip whose frame times were known only after its
    // frames were encoded. False, with nothing written, also for a delay out
    // of range or a block too short to hold one.
    bool addFrameBlock(const uint8_t *block, size_t size, int32_t delay);

    // How many threads the files opened from now on are encoded with: 1 (the
    // default) encodes on the calling thread alone, 0 on as many as the
    // process may run at once (GIF_availableThreads: its CPU mask and
    // quota, not the machine's count), and more than GIF_maxThreads are taken as
    // that many. The pool starts at open; if the system grants fewer
    // threads the file comes out the same. False, changing nothing, for a
    // negative count.
    bool setThreadCount(int32_t threads);

    // The files opened from now on keep a pixel transparent when each of
    // its red, green and blue differs from the colour shown there by at
    // most `tolerance`, 0 (the default: equal colours only) to
    // GIF_CodingOptions::largestTolerance; the same test decides which
    // pixels the nearest-colour palette is built from. False, changing
    // nothing, out of that range.
    bool setTolerance(int32_t tolerance);

    // Whether the files opened from now on write each frame as the
    // smallest rectangle that holds its pixels of index other than 0 (one
    // transparent pixel at 0, 0 when there are none) instead of the whole
    // canvas; off by default. The animation shown is the same.
    void setCrop(bool crop) { settings.setCrop(crop); }

    // Whether the files opened from now on show the pixels of alpha (byte 3)
    // below 128 transparent, over a canvas that starts cleared; off by
    // default, when alpha is never read. A frame whose transparent pixels
    // the screen shows opaque has the frame before it disposed to the
    // background (GIF_AlphaFrames), so each frame's block is written with
    // the next frame, or at close: a write that fails shows there, and a
    // frame that cannot be mapped then fails the file as a write would.
    // The palette spends no entry on a transparent pixel. addFrames codes
    // such a file one frame after the other, each frame on the pool.
    void setAlpha(bool alpha) { settings.setAlpha(alpha); }

    // The name the files opened from now on are written under beside their
    // target, and whether an earlier file may be rewritten in place when
    // its folder takes no new file, as GIF_OutputFile's setters of the same
    // names say: by default a fresh name, and in place when it must be.
    void setTemporaryName(const std::string &name) { output.setTemporaryName(name); }
    void setRewriteInPlace(bool allowed) { output.setRewriteInPlace(allowed); }

    // Writes the trailer, closes the file, puts it in place of any earlier
    // file at the path and releases the buffer. False when no file was open
    // (nothing happens then), or when any write since open, the final flush,
    // closing or the rename failed: the new file is removed then and an
    // earlier one untouched. The buffer is released in every case.
    bool close();

    // Why the last call that returned false failed; none after a call that
    // succeeded.
    GIF_Failure lastFailure() const { return failure; }

    // The errno of the first write, flush or close of the file that failed
    // since open (ENOSPC for a full disk, EFBIG past the file-size limit,
    // EPIPE for a reader that has gone), so that a caller can say why the
    // file could not be written; 0 when none failed. Kept after close.
    int writeError() const { return firstWriteError; }

private:
    class FileSink;

    bool fail(GIF_Failure why);
    bool openFile(const char *fileName, int32_t width, int32_t height, bool loops,
                  const GIF_EncoderSettings &chosen);
    // Marks the file failed for a write or flush that just failed, keeping
    // its errno if it is the first, and fails with why.
    bool failWrite(GIF_Failure why);

    GIF_OutputFile output;
    uint8_t *frameBuffer = nullptr;
    GIF_FrameScratch *scratch = nullptr;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    bool firstFrame = false;
    bool blocksTaken = false;
    bool writeFailed = false;
    GIF_Failure failure = GIF_Failure::none;
    int firstWriteError = 0;
    GIF_EncoderSettings settings;
    // settings as they were when the open file was opened.
    GIF_EncoderSettings fileSettings;
    GIF_ThreadPool *pool = nullptr;
    // The open file's frames with alpha as transparency, or none.
    GIF_AlphaFrames *alphaFrames = nullptr;
    // The open file's coder when it is coded by the preview method, or
    // none.
    GIF_PreviewCoder *preview = nullptr;

    // Why addFrame refuses frames of these arguments, or none.
    GIF_Failure refusal(int32_t width, int32_t height, int32_t delay, int32_t depth) const;
    // A frame that addFrame accepted, coded on the calling thread (and the
    // pool, if any), its block written to the file.
    bool codeFrame(const uint8_t *rgba, int32_t delay, int32_t depth, bool diffusion);
    // frames[0, count), none of them null, through the frame pipeline:
    // returns count when all were added, else the index of the frame whose
    // addFrame would have returned false first, with the writer left as that
    // call leaves it.
    size_t codeFrames(const uint8_t *const *frames, const int32_t *delays, size_t count,
                      int32_t depth, bool diffusion);
    // Writes an encoded frame block to the file and flushes it, as addFrame
    // does: false, with the writer marked failed and the reason set, when
    // the write or the flush failed.
    bool writeBlock(const uint8_t *bytes, size_t size);
    // The flush after each frame, which makes a full disk show at the frame
    // whose bytes did not fit.
    bool flushFrame();
    // codeFrame for a file with alpha as transparency: the block of the
    // frame held goes out as `rgba` decides it, and rgba's frame is held in
    // its place.
    bool codeAlphaFrame(const uint8_t *rgba, int32_t delay, int32_t depth, bool diffusion);
    // Writes the block of the frame held as `next` (none at close) decides.
    bool writeHeldFrame(const uint8_t *next);
    void stopPool();
};
