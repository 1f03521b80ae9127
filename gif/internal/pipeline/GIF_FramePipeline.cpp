#include "pipeline/GIF_FramePipeline.h"

#include "GIF_ColourTable.h"
#include "format/GIF_ByteBuffer.h"
#include "lzw/GIF_CodeTree.h"
#include "threads/GIF_FrameProgress.h"

#include <cstdlib>
#include <mutex>

using GIF_FramePipeline::Run;
using GIF_FramePipeline::Slot;

// One frame in flight.
struct GIF_FramePipeline::Slot {
    Run *run;
    size_t number;  // the frame's entry in the ring
    const uint8_t *frame;
    const uint8_t *previous;         // none for the file's first frame
    const GIF_FrameProgress *ahead;  // the previous frame's, while mapped
    uint8_t *mapped;
    uint8_t *work;
    int32_t delay;
    GIF_CodeTree codes;
    GIF_ColourTable table;
    GIF_FrameProgress progress;
    size_t blockSize;
    // Set by the task; read by the driving thread once the ring has it
    // finished.
    bool mappedOk;
    bool encodedOk;

    ~Slot()
    {
        std::free(mapped);
        std::free(work);
    }
};

namespace {

void encodeBlock(Slot &slot)
{
    const Run &run = *slot.run;
    GIF_ByteBuffer block(slot.work, run.workSize);
    slot.encodedOk =
        GIF_FrameCoding::writeBlock(&block, slot.mapped, run.width, run.height, slot.delay,
                                    slot.table, run.coding.crop, slot.codes) &&
        block.good();
    slot.blockSize = block.size();
}

bool cancelled(Run &run)
{
    std::lock_guard<std::mutex> hold(run.signal->lock);
    return run.cancelled;
}

void encodeTask(void *argument)
{
    Slot &slot = *static_cast<Slot *>(argument);
    encodeBlock(slot);
    slot.run->ring->finish(slot.number);
}

// Whatever happens, the frame's whole count is published in the end, so
// that the next frame never waits for pixels that will not come.
void diffusionTask(void *argument)
{
    Slot &slot = *static_cast<Slot *>(argument);
    Run &run = *slot.run;
    slot.mappedOk = false;
    slot.encodedOk = false;
    slot.blockSize = 0;
    if (!cancelled(run))
        slot.mappedOk = GIF_FrameCoding::mapFrame(nullptr, slot.work, slot.previous, slot.frame,
                                                  slot.mapped, run.width, run.height, run.coding,
                                                  slot.table, slot.ahead, &slot.progress);
    slot.progress.publish(run.count);
    if (slot.mappedOk)
        encodeBlock(slot);
    run.ring->finish(slot.number);
}

// A slot's work area: the palette's copy of the frame, then its block.
size_t workSize(int64_t count)
{
    const size_t frameBytes = size_t(count) * 4;
    const size_t blockBytes = GIF_ByteBuffer::frameBlockBound(size_t(count));
    return frameBytes > blockBytes ? frameBytes : blockBytes;
}

// A slot per worker and one more keeps every worker busy; fewer bound the
// memory. Two at the least: a frame is mapped against the slot before its
// own.
size_t ringSize(size_t perWorker, size_t inFlight)
{
    if (inFlight == 0 || inFlight > perWorker)
        return perWorker;
    return inFlight < 2 ? 2 : inFlight;
}

}  // namespace

GIF_FramePipeline::Pipeline::Pipeline(GIF_ThreadPool &pool, Sink &blocks, GIF_RunSignal &signal,
                                      const uint8_t *previous, int32_t width, int32_t height,
                                      const GIF_FrameCoding::Options &coding, size_t inFlight)
    : sink(blocks), firstPrevious(previous),
      slots(signal, ringSize(size_t(pool.workerCount()) + 1, inFlight)), group(&pool)
{
    run.pool = &pool;
    run.signal = &signal;
    run.ring = &slots;
    run.width = width;
    run.height = height;
    run.coding = coding;
    run.count = int64_t(width) * int64_t(height);
    run.workSize = workSize(run.count);
}

size_t GIF_FramePipeline::Pipeline::frameMemory(int32_t width, int32_t height)
{
    const int64_t count = int64_t(width) * int64_t(height);
    return size_t(count) * 4 + workSize(count);
}

GIF_FramePipeline::Pipeline::~Pipeline()
{
    {
        std::lock_guard<std::mutex> hold(run.signal->lock);
        run.cancelled = true;
    }
    group.wait();
}

bool GIF_FramePipeline::Pipeline::allocate()
{
    bool allocated = slots.allocate();
    for (size_t s = 0; allocated && s < slots.capacity(); ++s) {
        Slot &slot = slots[s];
        slot.run = &run;
        slot.mapped = static_cast<uint8_t *>(std::malloc(size_t(run.count) * 4));
        slot.work = static_cast<uint8_t *>(std::malloc(run.workSize));
        allocated = slot.mapped != nullptr && slot.work != nullptr;
    }
    over = !allocated;
    return allocated;
}

bool GIF_FramePipeline::Pipeline::add(const uint8_t *frame, int32_t delay)
{
    if (over)
        return false;
    const bool diffusion = run.coding.diffusion;
    // Diffusion keeps the slot before the oldest unwritten frame free, so
    // that a failure finds the frame buffer's mapping still in it.
    const size_t lead = diffusion ? 2 : 1;
    while (slots.taken() + slots.capacity() < slots.begun() + lead)
        if (!writeNext())
            return stop();
    if (!start(frame, delay)) {
        // Nothing starts after a frame that could not be mapped, so the slot
        // of the frame before it stays as it is.
        while (writeNext())
            continue;
        return stop();
    }
    return diffusion || writeFinished();
}

bool GIF_FramePipeline::Pipeline::waitForBlock()
{
    if (over)
        return false;
    slots.waitForOldestOrWake();
    return writeFinished();
}

bool GIF_FramePipeline::Pipeline::finish()
{
    if (over)
        return false;
    while (slots.taken() < slots.begun())
        if (!writeNext())
            return stop();
    return true;
}

const uint8_t *GIF_FramePipeline::Pipeline::lastMapped()
{
    const size_t written = slots.taken();
    if (slots.begun() == 0)
        return nullptr;
    if (written == slots.begun())
        return slots[written - 1].mapped;
    if (slots[written].mappedOk)
        return slots[written].mapped;
    return written > 0 ? slots[written - 1].mapped : nullptr;
}

// False when the driving thread's own mapping of a nearest-colour frame
// failed.
bool GIF_FramePipeline::Pipeline::start(const uint8_t *frame, int32_t delay)
{
    const bool diffusion = run.coding.diffusion;
    const size_t n = slots.begin();
    Slot &slot = slots[n];
    slot.number = n;
    slot.frame = frame;
    slot.delay = delay;
    slot.previous = n > 0 ? slots[n - 1].mapped : firstPrevious;
    slot.ahead = n > 0 && diffusion ? &slots[n - 1].progress : nullptr;
    if (diffusion) {
        slot.progress.reset();
        group.run(diffusionTask, &slot);
        return true;
    }
    slot.mappedOk =
        GIF_FrameCoding::mapFrame(run.pool, slot.work, slot.previous, slot.frame, slot.mapped,
                                  run.width, run.height, run.coding, slot.table);
    if (slot.mappedOk) {
        group.run(encodeTask, &slot);
        return true;
    }
    slots.finish(n);
    return false;
}

// Hands the oldest frame's block to the sink once it is ready; false when
// the frame fails.
bool GIF_FramePipeline::Pipeline::writeNext()
{
    Slot &slot = slots.waitForOldest();
    if (!slot.mappedOk) {
        sink.takeUnmapped();
        return false;
    }
    if (!slot.encodedOk) {
        sink.takeUnencoded(slot.work, slot.blockSize);
        return false;
    }
    if (!sink.take(slot.work, slot.blockSize))
        return false;
    slots.take();
    return true;
}

// Hands over the blocks that are ready, without waiting.
bool GIF_FramePipeline::Pipeline::writeFinished()
{
    while (slots.oldestFinished())
        if (!writeNext())
            return stop();
    return true;
}

// Ends the run at the frame that failed, once no task is left. The slot of
// the frame before a failed mapping is still untouched: diffusion starts a
// frame only two slots behind the oldest unwritten one, and nearest colour
// starts none after it.
bool GIF_FramePipeline::Pipeline::stop()
{
    {
        std::lock_guard<std::mutex> hold(run.signal->lock);
        run.cancelled = true;
    }
    group.wait();
    over = true;
    return false;
}
