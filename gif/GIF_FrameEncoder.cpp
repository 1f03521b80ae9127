/*
 * Routes each RGBA frame of a clip to one of several coders and collects the resulting blocks in
 * one list. openClip settles the route by which objects it creates, and the later calls choose
 * their branch by testing which pointers are set: the pipeline, the preview coder, the alpha
 * frames, or else the plain serial path. A failure while coding sets a flag that makes the later
 * calls on that clip fail too. Finishing frees the working memory but keeps the blocks for
 * collection, while closing drops them as well.
 */
#include "GIF_FrameEncoder.h"

#include "GIF_ColourTable.h"
#include "GIF_Limits.h"
#include "format/GIF_ByteBuffer.h"
#include "format/GIF_Format.h"
#include "frame/GIF_AlphaFrames.h"
#include "frame/GIF_FrameBlock.h"
#include "frame/GIF_FrameCoding.h"
#include "frame/GIF_FrameScratch.h"
#include "pipeline/GIF_FramePipeline.h"
#include "preview/GIF_PreviewCoder.h"
#include "threads/GIF_ThreadPool.h"

#include <cstdlib>
#include <new>
#include <utility>

// The blocks of the frames in flight, kept in memory as they come out of the
// pipeline; any failure is memory, the block lost with it.
class GIF_FrameEncoder::BlockSink final : public GIF_FramePipeline::Sink {
public:
    // Holds a reference, not a copy, so the encoder's list must outlive the sink.
    explicit BlockSink(std::vector<std::vector<uint8_t>> &kept) : blocks(kept) {}

    bool take(const uint8_t *bytes, size_t size) override
    {
        // Growing the list can throw. The exception is turned into a false return here, and the
        // cause is left for add, wait and finish to read from the sink.
        try {
            blocks.emplace_back(bytes, bytes + size);
        } catch (...) {
            failure = GIF_Failure::allocation;
            return false;
        }
        failure = GIF_Failure::none;
        return true;
    }

    void takeUnencoded(const uint8_t *, size_t) override { failure = GIF_Failure::allocation; }

    void takeUnmapped() override { failure = GIF_Failure::allocation; }

private:
    std::vector<std::vector<uint8_t>> &blocks;
};

GIF_FrameEncoder::~GIF_FrameEncoder() { close(); }

bool GIF_FrameEncoder::fail(GIF_Failure why)
{
    failure = why;
    return false;
}

bool GIF_FrameEncoder::setThreadCount(int32_t threads) { return settings.setThreadCount(threads); }

bool GIF_FrameEncoder::setFramesInFlight(int32_t frames)
{
    // A refusal here leaves lastFailure() untouched, since fail() is not used.
    if (frames < 0)
        return false;
    inFlightLimit = frames;
    return true;
}

size_t GIF_FrameEncoder::frameMemory(int32_t width, int32_t height)
{
    return GIF_FramePipeline::Pipeline::frameMemory(width, height);
}

int32_t GIF_FrameEncoder::framesInFlight() const
{
    if (!opened)
        return 0;
    return pipeline != nullptr ? int32_t(pipeline->inFlight()) : 1;
}

bool GIF_FrameEncoder::setTolerance(int32_t tolerance) { return settings.setTolerance(tolerance); }

bool GIF_FrameEncoder::open(int32_t width, int32_t height, int32_t delay, int32_t depth,
                            bool diffusion)
{
    return openClip(width, height, delay, depth, diffusion, settings);
}

bool GIF_FrameEncoder::open(int32_t width, int32_t height, const GIF_CodingOptions &options)
{
    // Invalid options also drop any blocks left from an earlier clip, as a size out of range does
    // in openClip. When a clip is already open this branch is skipped, and openClip refuses
    // without disturbing it.
    if (!opened && !options.valid()) {
        close();
        return fail(GIF_Failure::refusedArgument);
    }
    // The options go into a copy, so the encoder's own settings still apply to later clips.
    GIF_EncoderSettings chosen = settings;
    chosen.setCoding(options);
    return openClip(width, height, 0, options.depth, options.dither, chosen);
}

bool GIF_FrameEncoder::openClip(int32_t width, int32_t height, int32_t delay, int32_t depth,
                                bool diffusion, const GIF_EncoderSettings &chosen)
{
    if (opened)
        return fail(GIF_Failure::refusedArgument);
    // Runs before the arguments are checked, so even a refused open empties the block list.
    close();
    if (width < 1 || height < 1 || width > GIF_maxCanvasSide || height > GIF_maxCanvasSide ||
        !GIF_isDelay(delay) || depth < GIF_Format::smallestCodeDepth ||
        depth > GIF_Format::largestDepth)
        return fail(GIF_Failure::refusedArgument);
    bool allocated = false;
    if (chosen.preview()) {
        // One frame after the other on this thread, each from the screen
        // the one before left.
        preview = new (std::nothrow) GIF_PreviewCoder;
        allocated = preview != nullptr && preview->start(width, height, chosen.previewOptions());
    } else {
        // A null pool is no failure: allocateClassic then takes the serial branch.
        pool = GIF_ThreadPool::startFor(chosen.threadCount());
        allocated = allocateClassic(width, height, depth, diffusion, chosen);
    }
    if (!allocated) {
        // Some allocations may have succeeded and others not; close() copes with any mixture,
        // because each pointer is either null or owned.
        close();
        return fail(GIF_Failure::allocation);
    }
    canvasWidth = width;
    canvasHeight = height;
    frameDelay = delay;
    // Fixed for the whole clip, so setters called while it is open affect only the next one.
    coding = chosen.codingFor(depth, diffusion);
    opened = true;
    firstFrame = true;
    broken = false;
    failure = GIF_Failure::none;
    return true;
}

bool GIF_FrameEncoder::allocateClassic(int32_t width, int32_t height, int32_t depth, bool diffusion,
                                       const GIF_EncoderSettings &chosen)
{
    bool allocated = false;
    // Frames coded with alpha wait for the next one, which the pipeline's
    // do not: they go one after the other, each on the pool, as do frames
    // limited to one in flight.
    if (pool != nullptr && !chosen.alpha() && inFlightLimit != 1) {
        // The sink comes first because the pipeline is built on a reference to it. If it cannot be
        // had, pipeline stays null and the result is false.
        sink = new (std::nothrow) BlockSink(blocks);
        if (sink != nullptr)
            pipeline = new (std::nothrow) GIF_FramePipeline::Pipeline(
                *pool, *sink, signal, nullptr, width, height, chosen.codingFor(depth, diffusion),
                size_t(inFlightLimit));
        allocated = pipeline != nullptr && pipeline->allocate();
    } else {
        // One frame at a time, mapped on the pool when there is one.
        const size_t pixels = size_t(width) * size_t(height);
        workSize = GIF_ByteBuffer::frameBlockBound(pixels);
        // Four bytes per pixel: a 320 x 200 canvas has 64,000 pixels and takes 256,000 bytes here.
        frameBuffer = static_cast<uint8_t *>(std::malloc(pixels * 4));
        work = static_cast<uint8_t *>(std::malloc(workSize));
        scratch = new (std::nothrow) GIF_FrameScratch;
        allocated = frameBuffer != nullptr && work != nullptr && scratch != nullptr;
        if (allocated && chosen.alpha()) {
            alphaFrames = new (std::nothrow) GIF_AlphaFrames;
            allocated = alphaFrames != nullptr && alphaFrames->start(width, height);
        }
    }
    return allocated;
}

bool GIF_FrameEncoder::add(const uint8_t *rgba)
{
    if (!opened || rgba == nullptr)
        return fail(GIF_Failure::refusedArgument);
    if (broken)
        return fail(GIF_Failure::allocation);
    if (pipeline == nullptr)
        return addSerially(rgba);
    if (!pipeline->add(rgba, frameDelay)) {
        // The clip cannot go on from here; the sink holds the cause to report.
        broken = true;
        return fail(sink->failure);
    }
    failure = GIF_Failure::none;
    return true;
}

bool GIF_FrameEncoder::addSerially(const uint8_t *rgba)
{
    if (preview != nullptr) {
        if (!preview->code(rgba, frameDelay, coding.depth, coding.diffusion)) {
            broken = true;
            return fail(GIF_Failure::allocation);
        }
        try {
            blocks.emplace_back(preview->block(), preview->block() + preview->blockSize());
        } catch (...) {
            broken = true;
            return fail(GIF_Failure::allocation);
        }
        failure = GIF_Failure::none;
        return true;
    }
    if (alphaFrames != nullptr) {
        // The held frame's block must be written first, since it is read from the same frameBuffer
        // and scratch that map is then given. After three adds there are thus two blocks, and
        // finish makes the third.
        if ((alphaFrames->holding() && !keepHeldBlock(rgba)) ||
            !alphaFrames->map(pool, *scratch, frameBuffer, rgba, frameDelay, coding)) {
            broken = true;
            return fail(GIF_Failure::allocation);
        }
        failure = GIF_Failure::none;
        return true;
    }
    GIF_ColourTable table;
    // From the second frame on, frameBuffer is both the previous mapped frame and the destination,
    // so it must keep its contents between calls.
    if (!GIF_FrameCoding::mapFrame(pool, *scratch, firstFrame ? nullptr : frameBuffer, rgba,
                                   frameBuffer, canvasWidth, canvasHeight, coding, table)) {
        broken = true;
        return fail(GIF_Failure::allocation);
    }
    firstFrame = false;
    // Every frame reuses the same work memory, which is why the finished bytes are copied into the
    // list below.
    GIF_ByteBuffer bytes(work, workSize);
    if (!GIF_FrameCoding::writeBlock(&bytes, frameBuffer, canvasWidth, canvasHeight, frameDelay,
                                     table, coding.crop, scratch->codes) ||
        !bytes.good()) {
        broken = true;
        return fail(GIF_Failure::allocation);
    }
    try {
        blocks.emplace_back(bytes.data(), bytes.data() + bytes.size());
    } catch (...) {
        // The frame is mapped but its block lost: the next frame would be
        // compared against a frame that no file shows.
        broken = true;
        return fail(GIF_Failure::allocation);
    }
    failure = GIF_Failure::none;
    return true;
}

bool GIF_FrameEncoder::keepHeldBlock(const uint8_t *next)
{
    // A null next means the clip ends with the held frame.
    const GIF_AlphaFrames::HeldBlock held = alphaFrames->release(frameBuffer, next, coding.crop);
    GIF_ByteBuffer bytes(work, workSize);
    // Only the held area is written, with canvasWidth still given as the width of the buffer's
    // rows. The delay is the one kept with the held frame.
    if (!writeFrameBlock(&bytes, frameBuffer, canvasWidth, held.area.left, held.area.top,
                         held.area.width, held.area.height, held.delay, *held.table, scratch->codes,
                         held.restore) ||
        !bytes.good())
        return false;
    try {
        blocks.emplace_back(bytes.data(), bytes.data() + bytes.size());
    } catch (...) {
        return false;
    }
    return true;
}

bool GIF_FrameEncoder::wait()
{
    if (!opened)
        return fail(GIF_Failure::refusedArgument);
    if (broken)
        return fail(GIF_Failure::allocation);
    // Without a pipeline no block is pending that waiting could complete, so only a wake-up ends
    // the wait.
    if (pipeline != nullptr) {
        if (!pipeline->waitForBlock()) {
            broken = true;
            return fail(sink->failure);
        }
    } else {
        std::unique_lock<std::mutex> hold(signal.lock);
        // The predicate ignores spurious wake-ups and returns at once if the flag was set
        // beforehand.
        signal.changed.wait(hold, [this] { return signal.woken; });
        // Cleared under the lock, so one wake-up does not end two waits. As a flag and not a
        // count, it merges several earlier wake-ups into one.
        signal.woken = false;
    }
    failure = GIF_Failure::none;
    return true;
}

bool GIF_FrameEncoder::finish()
{
    if (!opened)
        return fail(GIF_Failure::refusedArgument);
    // The tests stop at the first failure, so a broken clip is not drained. The last held block
    // has to be made here, while its buffers still exist.
    const bool finished =
        !broken && (pipeline == nullptr || pipeline->finish()) &&
        (alphaFrames == nullptr || !alphaFrames->holding() || keepHeldBlock(nullptr));
    // Read before release(), which deletes the sink.
    const GIF_Failure why = finished
                                ? GIF_Failure::none
                                : (pipeline != nullptr ? sink->failure : GIF_Failure::allocation);
    release();
    opened = false;
    return finished ? true : fail(why);
}

std::vector<std::vector<uint8_t>> GIF_FrameEncoder::takeBlocks()
{
    std::vector<std::vector<uint8_t>> taken;
    // Leaves the member list empty but in place, so the sink's reference stays valid and
    // blockCount() starts again from zero.
    taken.swap(blocks);
    return taken;
}

void GIF_FrameEncoder::release()
{
    // The pipeline goes first because it was built on the sink and the pool. Each pointer is reset
    // after being freed, so running this again, as close() does after finish(), does nothing.
    delete pipeline;
    pipeline = nullptr;
    delete sink;
    sink = nullptr;
    delete pool;
    pool = nullptr;
    std::free(frameBuffer);
    std::free(work);
    delete scratch;
    delete alphaFrames;
    alphaFrames = nullptr;
    delete preview;
    preview = nullptr;
    frameBuffer = nullptr;
    work = nullptr;
    scratch = nullptr;
    workSize = 0;
}

void GIF_FrameEncoder::close()
{
    // Comes before the list is cleared, as the sink refers to it.
    release();
    opened = false;
    blocks.clear();
    // clear() alone keeps the capacity; this asks for it to be given back.
    blocks.shrink_to_fit();
}
