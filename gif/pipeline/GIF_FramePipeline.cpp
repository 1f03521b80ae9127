#include "pipeline/GIF_FramePipeline.h"

#include "mapping/GIF_ColourMap.h"
#include "GIF_StreamWriter.h"
#include "format/GIF_ByteBuffer.h"
#include "lzw/GIF_CodeTree.h"
#include "frame/GIF_CodedArea.h"
#include "frame/GIF_FrameScratch.h"
#include "pipeline/GIF_FrameProgress.h"
#include "pipeline/GIF_ParallelStages.h"
#include "pipeline/GIF_ThreadPool.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace
{

// Levels of the median cut below the root that hand a half to the pool: a
// few more than log2 of the threads, since the cut's halves are uneven on
// its leftmost path.
int forkLevelsFor(int threads)
{
    int levels = 1;
    while ((1 << levels) < threads)
        ++levels;
    return levels + 1;
}

// Ranges of a million pixels fit mapByNearest's 32-bit width at any frame
// size. Each range builds the candidate lists it meets anew, so a range
// below a quarter of that costs more in lists than it saves.
const int64_t largestRange = 1 << 20;
const int64_t smallestRange = 1 << 15;

struct MapRange
{
    const uint8_t *previous;
    int32_t tolerance;
    const uint8_t *frame;
    uint8_t *out;
    int64_t begin;
    int64_t end;
    const GIF_ColourTable *table;
    bool mapped;
};

// A range of pixels is a frame of one row to mapByNearest, which works along
// the pixels' linear order, each range with a look-up state of its own.
void mapRange(void *argument)
{
    MapRange &r = *static_cast<MapRange *>(argument);
    r.mapped = true;
    for (int64_t begin = r.begin; begin < r.end && r.mapped;
         begin += largestRange) {
        const int64_t length =
            r.end - begin < largestRange ? r.end - begin : largestRange;
        const int64_t at = begin * 4;
        r.mapped = mapByNearestWithin(
            r.previous != nullptr ? r.previous + at : nullptr, r.frame + at,
            r.out + at, int32_t(length), 1, *r.table, r.tolerance);
    }
}

// False when a range's look-up could not be allocated; `out` is then partly
// mapped.
bool mapByNearestOn(GIF_ThreadPool &pool, const uint8_t *previous,
                    int32_t tolerance, const uint8_t *frame, uint8_t *out,
                    int64_t count, const GIF_ColourTable &table)
{
    const int64_t threads = pool.workerCount();
    const int64_t most = count / smallestRange + 1;
    const int64_t parts = threads < most ? threads : most;
    MapRange ranges[GIF_maxThreads];
    GIF_TaskGroup group(&pool);
    for (int64_t i = 0; i < parts; ++i) {
        ranges[i] = {previous, tolerance, frame, out, count * i / parts,
                     count * (i + 1) / parts, &table, false};
        group.run(mapRange, &ranges[i]);
    }
    group.wait();
    bool mapped = true;
    for (int64_t i = 0; i < parts; ++i)
        mapped = mapped && ranges[i].mapped;
    return mapped;
}

// The flush after each frame, which makes a full disk show at the frame
// whose bytes did not fit.
bool flushFrame(GIF_FramePipeline::WriterState &writer)
{
    if (std::fflush(writer.file) != 0 || std::ferror(writer.file)) {
        writer.writeFailed = true;
        writer.failure = GIF_Failure::flush;
        return false;
    }
    writer.failure = GIF_Failure::none;
    return true;
}

// A block that could not be encoded (its code tree could not be allocated):
// the plain path has written the bytes before that point when it finds out.
void writeUnencodedBlock(GIF_FramePipeline::WriterState &writer,
                         const uint8_t *bytes, size_t size)
{
    std::fwrite(bytes, 1, size, writer.file);
    writer.writeFailed = true;
    writer.failure = std::ferror(writer.file) ? GIF_Failure::write
                                              : GIF_Failure::allocation;
}

}

using GIF_FramePipeline::Run;
using GIF_FramePipeline::Slot;

// One frame in flight.
struct GIF_FramePipeline::Slot
{
    Run *run;
    const uint8_t *frame;
    const uint8_t *previous;            // none for the file's first frame
    const GIF_FrameProgress *ahead;     // the previous frame's, while mapped
    uint8_t *mapped;
    uint8_t *work;
    int32_t delay;
    GIF_CodeTree codes;
    GIF_ColourTable table;
    GIF_FrameProgress progress;
    size_t blockSize;
    // Set by the task; read by the driving thread once `finished` is.
    bool mappedOk;
    bool encodedOk;
    bool finished;
};

namespace
{

void encodeBlock(Slot &slot)
{
    const Run &run = *slot.run;
    GIF_ByteBuffer block(slot.work, run.workSize);
    slot.encodedOk =
        GIF_FramePipeline::writeCodedBlock(&block, slot.mapped, run.width,
                                           run.height, slot.delay, slot.table,
                                           run.coding.crop, slot.codes) &&
        block.good();
    slot.blockSize = block.size();
}

void finishSlot(Slot &slot)
{
    GIF_RunSignal &signal = *slot.run->signal;
    std::lock_guard<std::mutex> hold(signal.lock);
    slot.finished = true;
    signal.changed.notify_all();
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
    finishSlot(slot);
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
    if (!cancelled(run)) {
        buildColourTableOn(nullptr, 0, slot.work, nullptr, 0, slot.frame,
                           run.width, run.height, run.coding.depth, true,
                           slot.table);
        slot.mappedOk = mapWithDiffusionPaced(
            slot.previous, slot.frame, slot.mapped, run.width, run.height,
            slot.table, run.coding.tolerance, slot.ahead, &slot.progress);
    }
    slot.progress.publish(run.count);
    if (slot.mappedOk)
        encodeBlock(slot);
    finishSlot(slot);
}

// The writer's file as a run's sink.
class FileSink final : public GIF_FramePipeline::Sink
{
public:
    explicit FileSink(GIF_FramePipeline::WriterState &state) : writer(state) {}

    bool take(const uint8_t *bytes, size_t size) override
    {
        const bool written = GIF_FramePipeline::writeBlock(writer, bytes, size);
        failure = writer.failure;
        return written;
    }

    void takeUnencoded(const uint8_t *bytes, size_t size) override
    {
        writeUnencodedBlock(writer, bytes, size);
        failure = writer.failure;
    }

    void takeUnmapped() override
    {
        writer.failure = GIF_Failure::allocation;
        failure = writer.failure;
    }

private:
    GIF_FramePipeline::WriterState &writer;
};

}

GIF_FramePipeline::Pipeline::Pipeline(GIF_ThreadPool &pool, Sink &blocks,
                                      GIF_RunSignal &signal,
                                      const uint8_t *previous, int32_t width,
                                      int32_t height, const Coding &coding)
    : sink(blocks), firstPrevious(previous), group(&pool)
{
    run.pool = &pool;
    run.signal = &signal;
    run.width = width;
    run.height = height;
    run.coding = coding;
    run.count = int64_t(width) * int64_t(height);
    const size_t frameBytes = size_t(run.count) * 4;
    const size_t blockBytes = GIF_ByteBuffer::frameBlockBound(size_t(run.count));
    run.workSize = frameBytes > blockBytes ? frameBytes : blockBytes;
    slotCount = size_t(pool.workerCount()) + 1;
}

GIF_FramePipeline::Pipeline::~Pipeline()
{
    {
        std::lock_guard<std::mutex> hold(run.signal->lock);
        run.cancelled = true;
    }
    group.wait();
    if (slots != nullptr)
        for (size_t s = 0; s < slotCount; ++s) {
            std::free(slots[s].mapped);
            std::free(slots[s].work);
            slots[s].~Slot();
        }
    std::free(slots);
}

bool GIF_FramePipeline::Pipeline::allocate()
{
    slots = static_cast<Slot *>(std::malloc(slotCount * sizeof(Slot)));
    if (slots == nullptr)
        return false;
    bool allocated = true;
    for (size_t s = 0; s < slotCount; ++s) {
        Slot *slot = new (&slots[s]) Slot();
        slot->run = &run;
        slot->mapped = static_cast<uint8_t *>(std::malloc(size_t(run.count) * 4));
        slot->work = static_cast<uint8_t *>(std::malloc(run.workSize));
        allocated = allocated && slot->mapped != nullptr && slot->work != nullptr;
    }
    over = !allocated;
    return allocated;
}

Slot &GIF_FramePipeline::Pipeline::slotOf(size_t frame)
{
    return slots[frame % slotCount];
}

bool GIF_FramePipeline::Pipeline::add(const uint8_t *frame, int32_t delay)
{
    if (over)
        return false;
    const bool diffusion = run.coding.diffusion;
    // Diffusion keeps the slot before the oldest unwritten frame free, so
    // that a failure finds the frame buffer's mapping still in it.
    const size_t lead = diffusion ? 2 : 1;
    while (writtenCount + slotCount < started + lead)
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
    {
        GIF_RunSignal &signal = *run.signal;
        std::unique_lock<std::mutex> hold(signal.lock);
        signal.changed.wait(hold, [&] {
            return signal.woken ||
                   (writtenCount < started && slotOf(writtenCount).finished);
        });
        signal.woken = false;
    }
    return writeFinished();
}

bool GIF_FramePipeline::Pipeline::finish()
{
    if (over)
        return false;
    while (writtenCount < started)
        if (!writeNext())
            return stop();
    return true;
}

const uint8_t *GIF_FramePipeline::Pipeline::lastMapped()
{
    if (started == 0)
        return nullptr;
    if (writtenCount == started)
        return slotOf(writtenCount - 1).mapped;
    if (slotOf(writtenCount).mappedOk)
        return slotOf(writtenCount).mapped;
    return writtenCount > 0 ? slotOf(writtenCount - 1).mapped : nullptr;
}

// False when the driving thread's own mapping of a nearest-colour frame
// failed.
bool GIF_FramePipeline::Pipeline::start(const uint8_t *frame, int32_t delay)
{
    const bool diffusion = run.coding.diffusion;
    const size_t n = started++;
    Slot &slot = slotOf(n);
    slot.frame = frame;
    slot.delay = delay;
    slot.finished = false;
    slot.previous = n > 0 ? slotOf(n - 1).mapped : firstPrevious;
    slot.ahead = n > 0 && diffusion ? &slotOf(n - 1).progress : nullptr;
    if (diffusion) {
        slot.progress.reset();
        group.run(diffusionTask, &slot);
        return true;
    }
    buildColourTableOn(run.pool, forkLevelsFor(run.pool->workerCount()),
                       slot.work, slot.previous, run.coding.tolerance,
                       slot.frame, run.width, run.height, run.coding.depth,
                       false, slot.table);
    slot.mappedOk =
        mapByNearestOn(*run.pool, slot.previous, run.coding.tolerance,
                       slot.frame, slot.mapped, run.count, slot.table);
    if (slot.mappedOk) {
        group.run(encodeTask, &slot);
        return true;
    }
    std::lock_guard<std::mutex> hold(run.signal->lock);
    slot.finished = true;
    return false;
}

bool GIF_FramePipeline::Pipeline::isFinished(size_t frame)
{
    std::lock_guard<std::mutex> hold(run.signal->lock);
    return slotOf(frame).finished;
}

// Hands the oldest frame's block to the sink once it is ready; false when
// the frame fails.
bool GIF_FramePipeline::Pipeline::writeNext()
{
    Slot &slot = slotOf(writtenCount);
    {
        std::unique_lock<std::mutex> hold(run.signal->lock);
        run.signal->changed.wait(hold, [&] { return slot.finished; });
    }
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
    ++writtenCount;
    return true;
}

// Hands over the blocks that are ready, without waiting.
bool GIF_FramePipeline::Pipeline::writeFinished()
{
    while (writtenCount < started && isFinished(writtenCount))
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

bool GIF_FramePipeline::mapFrame(GIF_ThreadPool *pool,
                                 GIF_FrameScratch &scratch,
                                 uint8_t *frameBuffer, bool firstFrame,
                                 const uint8_t *rgba, int32_t width,
                                 int32_t height, const Coding &coding,
                                 GIF_ColourTable &table)
{
    const uint8_t *previous = firstFrame ? nullptr : frameBuffer;
    const int64_t count = int64_t(width) * int64_t(height);
    const bool diffusion = coding.diffusion;
    uint8_t *copy = scratch.pixelsFor(count);
    if (copy == nullptr)
        return false;
    buildColourTableOn(pool, pool != nullptr ? forkLevelsFor(pool->workerCount()) : 0,
                       copy, diffusion ? nullptr : previous, coding.tolerance,
                       rgba, width, height, coding.depth, diffusion, table);
    if (pool == nullptr || diffusion)
        return diffusion ? mapWithDiffusionWithin(previous, rgba, frameBuffer,
                                                  width, height, table,
                                                  coding.tolerance)
                         : mapByNearestWithin(previous, rgba, frameBuffer,
                                              width, height, table,
                                              coding.tolerance);
    // The ranges map into the scratch memory, free again, so that a range
    // that fails leaves the frame buffer as it was.
    const bool mapped = mapByNearestOn(*pool, previous, coding.tolerance, rgba,
                                       copy, count, table);
    if (mapped)
        std::memcpy(frameBuffer, copy, size_t(count) * 4);
    return mapped;
}

namespace
{

template <typename Target>
bool writeCodedBlockTo(Target *target, const uint8_t *mapped, int32_t width,
                       int32_t height, int32_t delay,
                       const GIF_ColourTable &table, bool crop,
                       GIF_CodeTree &tree)
{
    const GIF_CodedArea area = crop ? GIF_CodedArea::of(mapped, width, height)
                                    : GIF_CodedArea{0, 0, width, height};
    return writeFrameBlock(target, mapped, width, area.left, area.top,
                           area.width, area.height, delay, table, tree);
}

}

bool GIF_FramePipeline::writeCodedBlock(std::FILE *file, const uint8_t *mapped,
                                        int32_t width, int32_t height,
                                        int32_t delay,
                                        const GIF_ColourTable &table,
                                        bool crop, GIF_CodeTree &tree)
{
    return writeCodedBlockTo(file, mapped, width, height, delay, table, crop,
                             tree);
}

bool GIF_FramePipeline::writeCodedBlock(GIF_ByteBuffer *buffer,
                                        const uint8_t *mapped, int32_t width,
                                        int32_t height, int32_t delay,
                                        const GIF_ColourTable &table,
                                        bool crop, GIF_CodeTree &tree)
{
    return writeCodedBlockTo(buffer, mapped, width, height, delay, table, crop,
                             tree);
}

bool GIF_FramePipeline::addFrame(GIF_ThreadPool *pool, WriterState &writer,
                                 const uint8_t *rgba, int32_t width,
                                 int32_t height, int32_t delay,
                                 const Coding &coding)
{
    GIF_ColourTable table;
    if (!mapFrame(pool, *writer.scratch, writer.frameBuffer, writer.firstFrame,
                  rgba, width, height, coding, table)) {
        writer.failure = GIF_Failure::allocation;
        return false;
    }
    writer.firstFrame = false;
    // From here on the frame buffer holds this frame: a frame that does not
    // reach the file leaves the file behind the buffer, so every later frame
    // and the close report failure too.
    if (!writeCodedBlock(writer.file, writer.frameBuffer, width, height, delay,
                         table, coding.crop, writer.scratch->codes)) {
        writer.writeFailed = true;
        writer.failure = std::ferror(writer.file) ? GIF_Failure::write
                                                  : GIF_Failure::allocation;
        return false;
    }
    return flushFrame(writer);
}

bool GIF_FramePipeline::writeBlock(WriterState &writer, const uint8_t *bytes,
                                   size_t size)
{
    if (std::fwrite(bytes, 1, size, writer.file) != size) {
        writer.writeFailed = true;
        writer.failure = GIF_Failure::write;
        return false;
    }
    return flushFrame(writer);
}

size_t GIF_FramePipeline::addFrames(GIF_ThreadPool &pool, WriterState &writer,
                                    const uint8_t *const *frames,
                                    const int32_t *delays, size_t count,
                                    int32_t width, int32_t height,
                                    const Coding &coding)
{
    if (count == 0)
        return 0;
    {
        FileSink sink(writer);
        GIF_RunSignal signal;
        Pipeline pipeline(pool, sink, signal,
                          writer.firstFrame ? nullptr : writer.frameBuffer,
                          width, height, coding);
        if (pipeline.allocate()) {
            size_t n = 0;
            while (n < count && pipeline.add(frames[n], delays[n]))
                ++n;
            if (n == count)
                pipeline.finish();
            // The writer keeps the last frame mapped as its previous frame,
            // as the plain path's frame buffer does.
            if (const uint8_t *last = pipeline.lastMapped()) {
                std::memcpy(writer.frameBuffer, last,
                            size_t(width) * size_t(height) * 4);
                writer.firstFrame = false;
            }
            return pipeline.written();
        }
    }
    for (size_t n = 0; n < count; ++n)
        if (!addFrame(&pool, writer, frames[n], width, height, delays[n],
                      coding))
            return n;
    return count;
}
