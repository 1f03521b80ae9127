// Render end: every frame kept during the render goes, in capture order, into
// one animated GIF file.

#include "ROP_Zembra.h"

#include <GIF_Limits.h>
#include <GIF_StreamWriter.h>

#include <UT/UT_String.h>

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

namespace {

// The size every kept frame must have. The product is taken in 32 bits, which
// hold the largest frame (GIF_maxFrameBytes), so a larger frame can never
// pass the check.
static_assert(GIF_maxFrameBytes == std::numeric_limits<uint32>::max(),
              "a frame's size is counted in 32 bits");
uint32 frameBytes(int32 width, int32 height)
{
    return static_cast<uint32>(width) * static_cast<uint32>(height) * 4u;
}

// The message for a kept frame of `size` bytes that cannot go into the
// file, checked in this order; null for a frame of the canvas size.
const char *frameProblem(std::size_t size, uint32 frameSize)
{
    if (size == 0)
        return "Zembra: Invalid raster frame data, zero size.";
    if (size != frameSize)
        return "Zembra: Invalid raster frame data, invalid size.";
    return nullptr;
}

}  // namespace

int ROP_Zembra::onRenderEnd()
{
    try {
        return writeGif();
    } catch (...) {
        // Only the host's own operations throw (a parameter evaluation);
        // the writer, local to writeGif, has closed its file.
        return 0;
    }
}

int ROP_Zembra::writeGif()
{
    // The frames are borrowed by the background work until it has ended, so
    // it ends before anything else at render end can touch them.
    const bool encoded = background.finish();
    played = PlayedLength();
    try {
        if (error() < UT_ERROR_ABORT)
            executePostRenderScript(endTime);
    } catch (...) {
        // A script that throws has failed, and the post-render script's
        // outcome never keeps the file from being written.
    }

    UT_String fileName;
    evalString(fileName, "output_file", 0, 0.0);
    const ROP_ZembraGifSettings settings = fileSettings();

    if (!fileName.isstring()) {
        fail("Zembra: Invalid output gif file specified.");
        return 0;
    }

    // Without playback every frame has a delay of 0, which also leaves the
    // looping block out of the file. Frames that a test appended without
    // capturing them have no time and get the shortest delay.
    std::vector<int32> delays;
    if (settings.playback == ROP_ZembraPlayback::none) {
        delays.assign(frames.count(), 0);
    } else {
        delays = ROP_ZembraPlayback::sceneRateDelays(frameTimes, played.capped);
        delays.resize(frames.count(), ROP_ZembraPlayback::smallestDelay);
    }
    played.hundredths = std::accumulate(delays.begin(), delays.end(), int64(0));
    // The writer takes only whether the delay given to open is 0, as whether
    // to write the looping block.
    const int32 loopingDelay = settings.playback == ROP_ZembraPlayback::loop ? 1 : 0;

    // The blocks made during the render are this file's when the frames and
    // the coding parameters are still those they were made from; the sizes
    // are still checked frame by frame, as when encoding here.
    const bool prepared = encoded && background.matches(frames, width, height, settings);
    GIF_StreamWriter writer;
    if (!prepared)
        writer.setThreadCount(renderSettings.threads);
    writer.setTolerance(settings.tolerance);
    writer.setCrop(settings.crop);
    writer.setAlpha(settings.alpha);
    if (!temporaryName.empty()) {
        writer.setTemporaryName(temporaryName);
        writer.setRewriteInPlace(false);
    }
    if (!writer.open(fileName.c_str(), width, height, loopingDelay)) {
        fail("Zembra: Unable to initialize gif writer.");
        return 0;
    }
    if (prepared) {
        const int written = writePreparedBlocks(writer, delays);
        fileWriteError = writer.writeError();
        return written;
    }
    // Without the frames there is nothing to encode again: the writer goes
    // unclosed, leaving the file as it was.
    if (!frames.keepingBytes()) {
        fail(encoded ? "Zembra: A coding parameter changed after the frames were encoded, "
                       "and the frames were not kept to encode again."
                     : "Zembra: Unable to write a gif frame.");
        return 0;
    }
    const int written = encodeFrames(writer, settings, delays);
    fileWriteError = writer.writeError();
    return written;
}

int ROP_Zembra::writePreparedBlocks(GIF_StreamWriter &writer, const std::vector<int32> &delays)
{
    const uint32 frameSize = frameBytes(width, height);
    std::vector<uint8> block;
    for (std::size_t k = 0; k < frames.count(); ++k) {
        if (const char *problem = frameProblem(frames.size(k), frameSize)) {
            fail(problem);
            return 0;
        }
        // The blocks were made with a delay of 0, the delays being known
        // only once the next frame came.
        if (!background.readBlock(k, block) ||
            !(delays[k] == 0 ? writer.addFrameBlock(block.data(), block.size())
                             : writer.addFrameBlock(block.data(), block.size(), delays[k]))) {
            fail("Zembra: Unable to write a gif frame.");
            return 0;
        }
    }
    return closeWriter(writer);
}

int ROP_Zembra::encodeFrames(GIF_StreamWriter &writer, const ROP_ZembraGifSettings &settings,
                             const std::vector<int32> &delays)
{
    // The frames before the first bad one are written first, and the
    // messages come in the order of a loop over the frames.
    const uint32 frameSize = frameBytes(width, height);
    const std::size_t frameCount = frames.count();
    std::size_t good = 0;
    while (good < frameCount && frameProblem(frames.size(good), frameSize) == nullptr)
        ++good;
    // The frames go to the writer in runs, so that it can encode several at
    // a time, each run read back from the store within its memory budget
    // (two frames at the least, so that one can encode behind the other).
    const std::size_t runLength =
        std::max<std::size_t>(2, frames.memoryBudget() / std::max<uint32>(frameSize, 1));
    std::vector<std::vector<uint8>> run;
    std::vector<const uint8 *> pointers;
    for (std::size_t first = 0; first < good; first += run.size()) {
        try {
            run.resize(std::min(runLength, good - first));
            pointers.resize(run.size());
        } catch (const std::bad_alloc &) {
            fail("Zembra: Unable to write a gif frame.");
            return 0;
        }
        for (std::size_t k = 0; k < run.size(); ++k) {
            if (!frames.read(first + k, run[k])) {
                fail("Zembra: Unable to write a gif frame.");
                return 0;
            }
            pointers[k] = run[k].data();
        }
        size_t failedFrame = 0;
        if (!writer.addFrames(pointers.data(), delays.data() + first, pointers.size(), width,
                              height, settings.depth, settings.dither, failedFrame)) {
            fail("Zembra: Unable to write a gif frame.");
            return 0;
        }
    }
    if (good < frameCount) {
        fail(frameProblem(frames.size(good), frameSize));
        return 0;
    }
    reportFramesEncoded(int64(frameCount));
    return closeWriter(writer);
}

int ROP_Zembra::closeWriter(GIF_StreamWriter &writer)
{
    if (!writer.close()) {
        fileReplaceFailed = writer.lastFailure() == GIF_Failure::replace;
        fail("Zembra: Unable to finalize gif writer.");
        return 0;
    }
    return 1;
}
