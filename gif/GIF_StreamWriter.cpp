#include "GIF_StreamWriter.h"

#include "mapping/GIF_ColourMap.h"
#include "lzw/GIF_ImageData.h"
#include "format/GIF_ByteBuffer.h"
#include "lzw/GIF_CodeTree.h"
#include "format/GIF_Format.h"
#include "pipeline/GIF_FramePipeline.h"
#include "frame/GIF_FrameScratch.h"
#include "pipeline/GIF_ParallelStages.h"
#include "pipeline/GIF_ThreadPool.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{

bool writeBytes(std::FILE *file, const uint8_t *bytes, size_t count)
{
    return std::fwrite(bytes, 1, count, file) == count;
}

void putField(uint8_t *at, int32_t value)
{
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t((value >> 8) & 0xFF);
}

bool fitsField(int32_t value)
{
    return value >= 0 && value <= GIF_Format::largestField;
}

}

GIF_StreamWriter::~GIF_StreamWriter()
{
    stopPool();
    std::free(frameBuffer);
    delete scratch;
}

template <typename Step>
void GIF_StreamWriter::withPipelineState(Step step)
{
    GIF_FramePipeline::WriterState state = {output.stream(), frameBuffer,
                                            scratch, firstFrame, writeFailed,
                                            failure};
    step(state);
    firstFrame = state.firstFrame;
    writeFailed = state.writeFailed;
    failure = state.failure;
}

bool GIF_StreamWriter::fail(GIF_Failure why)
{
    failure = why;
    return false;
}

bool GIF_StreamWriter::open(const char *fileName, int32_t width,
                            int32_t height, int32_t delay)
{
    if (output.stream() != nullptr || fileName == nullptr ||
        !fitsField(width) || !fitsField(height))
        return fail(GIF_Failure::refusedArgument);
    const size_t bufferSize = size_t(width) * size_t(height) * 4;
    uint8_t *buffer = nullptr;
    if (bufferSize > 0) {
        buffer = static_cast<uint8_t *>(std::malloc(bufferSize));
        if (buffer == nullptr)
            return fail(GIF_Failure::allocation);
    }
    GIF_FrameScratch *frameScratch = new (std::nothrow) GIF_FrameScratch;
    if (frameScratch == nullptr) {
        std::free(buffer);
        return fail(GIF_Failure::allocation);
    }
    if (!output.open(fileName)) {
        std::free(buffer);
        delete frameScratch;
        return fail(GIF_Failure::open);
    }

    uint8_t header[19] = {'G', 'I', 'F', '8', '9', 'a'};
    putField(header + 6, width);
    putField(header + 8, height);
    header[10] = GIF_Format::screenFlags;
    bool written = writeBytes(output.stream(), header, sizeof header);
    if (delay != 0) {
        uint8_t looping[19] = {GIF_Format::extensionIntroducer,
                               GIF_Format::applicationLabel,
                               GIF_Format::applicationBlockSize};
        std::memcpy(looping + 3, GIF_Format::loopingIdentifier, 11);
        looping[14] = GIF_Format::loopingSubBlockSize;
        looping[15] = GIF_Format::loopingSubBlockId;
        written = written && writeBytes(output.stream(), looping, sizeof looping);
    }
    if (!written) {
        output.discard();
        std::free(buffer);
        delete frameScratch;
        return fail(GIF_Failure::write);
    }
    frameBuffer = buffer;
    scratch = frameScratch;
    canvasWidth = width;
    canvasHeight = height;
    firstFrame = true;
    blocksTaken = false;
    writeFailed = false;
    failure = GIF_Failure::none;
    fileTolerance = pixelTolerance;
    fileCrop = cropFrames;

    pool = GIF_ThreadPool::startFor(threadCount, GIF_maxThreads);
    return true;
}

bool GIF_StreamWriter::setThreadCount(int32_t threads)
{
    if (threads < 0)
        return false;
    threadCount = threads;
    return true;
}

bool GIF_StreamWriter::setTolerance(int32_t tolerance)
{
    if (tolerance < 0 || tolerance > GIF_Format::largestTolerance)
        return false;
    pixelTolerance = tolerance;
    return true;
}

void GIF_StreamWriter::stopPool()
{
    delete pool;
    pool = nullptr;
}

GIF_Failure GIF_StreamWriter::refusal(int32_t width, int32_t height,
                                      int32_t delay, int32_t depth) const
{
    if (output.stream() == nullptr || width < 1 || height < 1 ||
        width != canvasWidth || height != canvasHeight || !fitsField(delay) ||
        depth < GIF_Format::smallestCodeDepth ||
        depth > GIF_Format::largestDepth || blocksTaken)
        return GIF_Failure::refusedArgument;
    return writeFailed ? GIF_Failure::write : GIF_Failure::none;
}

bool GIF_StreamWriter::addFrame(const uint8_t *rgba, int32_t width,
                                int32_t height, int32_t delay, int32_t depth,
                                bool diffusion)
{
    if (rgba == nullptr)
        return fail(GIF_Failure::refusedArgument);
    const GIF_Failure refused = refusal(width, height, delay, depth);
    if (refused != GIF_Failure::none)
        return fail(refused);
    const GIF_FramePipeline::Coding coding = {depth, diffusion, fileTolerance,
                                              fileCrop};
    withPipelineState([&](GIF_FramePipeline::WriterState &state) {
        GIF_FramePipeline::addFrame(pool, state, rgba, width, height, delay,
                                    coding);
    });
    return failure == GIF_Failure::none;
}

bool GIF_StreamWriter::addFrames(const uint8_t *const *frames, size_t count,
                                 int32_t width, int32_t height, int32_t delay,
                                 int32_t depth, bool diffusion,
                                 size_t &failedFrame)
{
    std::vector<int32_t> delays;
    try {
        delays.assign(count, delay);
    } catch (...) {
        failedFrame = 0;
        return fail(GIF_Failure::allocation);
    }
    return addFrames(frames, delays.data(), count, width, height, depth,
                     diffusion, failedFrame);
}

bool GIF_StreamWriter::addFrames(const uint8_t *const *frames,
                                 const int32_t *delays, size_t count,
                                 int32_t width, int32_t height, int32_t depth,
                                 bool diffusion, size_t &failedFrame)
{
    if (count == 0) {
        if (output.stream() == nullptr)
            return fail(GIF_Failure::refusedArgument);
        failure = GIF_Failure::none;
        return true;
    }
    // The frames up to the first one that addFrame would refuse for itself
    // go through together; the refusal comes when the run reaches it.
    size_t valid = 0;
    while (valid < count && frames[valid] != nullptr &&
           fitsField(delays[valid]))
        ++valid;
    size_t added = 0;
    const GIF_Failure refused = refusal(width, height, 0, depth);
    if (refused != GIF_Failure::none) {
        failure = refused;
    } else if (pool == nullptr) {
        while (added < valid && addFrame(frames[added], width, height,
                                         delays[added], depth, diffusion))
            ++added;
    } else {
        const GIF_FramePipeline::Coding coding = {depth, diffusion,
                                                  fileTolerance, fileCrop};
        withPipelineState([&](GIF_FramePipeline::WriterState &state) {
            added = GIF_FramePipeline::addFrames(*pool, state, frames, delays,
                                                 valid, width, height, coding);
        });
    }
    if (added == count)
        return true;
    if (added == valid && refused == GIF_Failure::none)
        failure = GIF_Failure::refusedArgument;
    failedFrame = added;
    return false;
}

bool GIF_StreamWriter::addFrameBlock(const uint8_t *block, size_t size)
{
    if (output.stream() == nullptr || block == nullptr || size == 0 ||
        (!firstFrame && !blocksTaken))
        return fail(GIF_Failure::refusedArgument);
    if (writeFailed)
        return fail(GIF_Failure::write);
    blocksTaken = true;
    firstFrame = false;
    bool written = false;
    withPipelineState([&](GIF_FramePipeline::WriterState &state) {
        written = GIF_FramePipeline::writeBlock(state, block, size);
    });
    return written;
}

bool GIF_StreamWriter::addFrameBlock(const uint8_t *block, size_t size,
                                     int32_t delay)
{
    if (block == nullptr || size < GIF_Format::graphicControlBytes ||
        !fitsField(delay))
        return fail(GIF_Failure::refusedArgument);
    uint8_t control[GIF_Format::graphicControlBytes];
    std::memcpy(control, block, sizeof control);
    putField(control + GIF_Format::delayOffset, delay);
    if (!addFrameBlock(control, sizeof control))
        return false;
    withPipelineState([&](GIF_FramePipeline::WriterState &state) {
        GIF_FramePipeline::writeBlock(state, block + sizeof control,
                                      size - sizeof control);
    });
    return failure == GIF_Failure::none;
}

bool GIF_StreamWriter::close()
{
    std::FILE *file = output.stream();
    if (file == nullptr)
        return fail(GIF_Failure::refusedArgument);
    stopPool();
    std::free(frameBuffer);
    frameBuffer = nullptr;
    delete scratch;
    scratch = nullptr;
    if (writeFailed) {
        output.discard();
        return fail(GIF_Failure::write);
    }
    if (std::fputc(GIF_Format::trailer, file) == EOF) {
        output.discard();
        return fail(GIF_Failure::write);
    }
    GIF_Failure committed = GIF_Failure::none;
    if (!output.commit(committed))
        return fail(committed);
    failure = GIF_Failure::none;
    return true;
}

namespace
{

template <typename Target>
bool writeColourTableTo(const GIF_ColourTable &table, Target *target)
{
    uint8_t bytes[3 * GIF_Format::indexCount] = {};
    const int32_t entries = 1 << table.depth;
    for (int32_t i = 1; i < entries; ++i) {
        bytes[i * 3] = table.red[i];
        bytes[i * 3 + 1] = table.green[i];
        bytes[i * 3 + 2] = table.blue[i];
    }
    return GIF_ByteOutput::write(target, bytes, size_t(entries) * 3);
}

// `mapped` is the rectangle's first pixel, its rows `stride` pixels apart.
template <typename Target>
bool writeFrameBlockTo(Target *target, const uint8_t *mapped, int32_t stride,
                       int32_t left, int32_t top, int32_t width,
                       int32_t height, int32_t delay,
                       const GIF_ColourTable &table, GIF_CodeTree &tree)
{
    uint8_t block[18] = {GIF_Format::extensionIntroducer,
                         GIF_Format::graphicControlLabel,
                         GIF_Format::graphicControlSize,
                         GIF_Format::graphicControlFlags};
    putField(block + 4, delay);
    block[6] = GIF_Format::transparentIndex;
    block[7] = GIF_Format::blockTerminator;
    block[8] = GIF_Format::imageSeparator;
    putField(block + 9, left);
    putField(block + 11, top);
    putField(block + 13, width);
    putField(block + 15, height);
    block[17] = uint8_t(GIF_Format::localTableFlag + table.depth - 1);
    if (!GIF_ByteOutput::write(target, block, sizeof block))
        return false;
    if (!writeColourTableTo(table, target))
        return false;
    return writeImageData(target, mapped, stride, width, height, table.depth,
                          tree);
}

}

bool writeFrameBlock(std::FILE *file, const uint8_t *mapped, int32_t left,
                     int32_t top, int32_t width, int32_t height, int32_t delay,
                     const GIF_ColourTable &table)
{
    GIF_CodeTree tree;
    return writeFrameBlockTo(file, mapped, width, left, top, width, height,
                             delay, table, tree);
}

namespace
{

const uint8_t *rectangleStart(const uint8_t *canvas, int32_t stride,
                              int32_t left, int32_t top)
{
    return canvas + (int64_t(top) * stride + left) * 4;
}

}

bool writeFrameBlock(std::FILE *file, const uint8_t *canvas, int32_t stride,
                     int32_t left, int32_t top, int32_t width, int32_t height,
                     int32_t delay, const GIF_ColourTable &table,
                     GIF_CodeTree &tree)
{
    return writeFrameBlockTo(file, rectangleStart(canvas, stride, left, top),
                             stride, left, top, width, height, delay, table,
                             tree);
}

bool writeFrameBlock(GIF_ByteBuffer *buffer, const uint8_t *canvas,
                     int32_t stride, int32_t left, int32_t top, int32_t width,
                     int32_t height, int32_t delay,
                     const GIF_ColourTable &table, GIF_CodeTree &tree)
{
    return writeFrameBlockTo(buffer, rectangleStart(canvas, stride, left, top),
                             stride, left, top, width, height, delay, table,
                             tree);
}

bool writeColourTable(const GIF_ColourTable &table, std::FILE *file)
{
    return writeColourTableTo(table, file);
}
