#include "GIF_FrameEncoder.h"

#include "GIF_StreamWriter.h"
#include "internal/GIF_ByteBuffer.h"
#include "internal/GIF_Format.h"
#include "internal/GIF_FramePipeline.h"
#include "internal/GIF_ParallelStages.h"
#include "internal/GIF_ThreadPool.h"

#include <cstdlib>

GIF_FrameEncoder::~GIF_FrameEncoder()
{
    close();
}

bool GIF_FrameEncoder::fail(GIF_Failure why)
{
    failure = why;
    return false;
}

bool GIF_FrameEncoder::setThreadCount(int32_t threads)
{
    if (threads < 0)
        return false;
    threadCount = threads;
    return true;
}

bool GIF_FrameEncoder::open(int32_t width, int32_t height)
{
    if (frameBuffer != nullptr || width < 1 || height < 1 ||
        width > GIF_Format::largestField || height > GIF_Format::largestField)
        return fail(GIF_Failure::refusedArgument);
    const size_t pixels = size_t(width) * size_t(height);
    workSize = GIF_ByteBuffer::frameBlockBound(pixels);
    frameBuffer = static_cast<uint8_t *>(std::malloc(pixels * 4));
    work = static_cast<uint8_t *>(std::malloc(workSize));
    if (frameBuffer == nullptr || work == nullptr) {
        close();
        return fail(GIF_Failure::allocation);
    }
    canvasWidth = width;
    canvasHeight = height;
    firstFrame = true;
    broken = false;
    pool = GIF_ThreadPool::startFor(threadCount,
                                    GIF_StreamWriter::largestThreadCount);
    failure = GIF_Failure::none;
    return true;
}

bool GIF_FrameEncoder::encode(const uint8_t *rgba, int32_t delay,
                              int32_t depth, bool diffusion,
                              std::vector<uint8_t> &block)
{
    if (frameBuffer == nullptr || rgba == nullptr || delay < 0 ||
        delay > GIF_Format::largestField ||
        depth < GIF_Format::smallestCodeDepth ||
        depth > GIF_Format::largestDepth)
        return fail(GIF_Failure::refusedArgument);
    if (broken)
        return fail(GIF_Failure::allocation);
    GIF_ColourTable table;
    if (!GIF_FramePipeline::mapFrame(pool, frameBuffer, firstFrame, rgba,
                                     canvasWidth, canvasHeight, depth,
                                     diffusion, table)) {
        broken = true;
        return fail(GIF_Failure::allocation);
    }
    firstFrame = false;
    GIF_ByteBuffer bytes(work, workSize);
    if (!writeFrameBlock(&bytes, frameBuffer, 0, 0, canvasWidth, canvasHeight,
                         delay, table) ||
        !bytes.good()) {
        broken = true;
        return fail(GIF_Failure::allocation);
    }
    try {
        block.assign(bytes.data(), bytes.data() + bytes.size());
    } catch (...) {
        // The frame is mapped but its block lost: the next frame would be
        // compared against a frame that no file shows.
        broken = true;
        return fail(GIF_Failure::allocation);
    }
    failure = GIF_Failure::none;
    return true;
}

void GIF_FrameEncoder::close()
{
    delete pool;
    pool = nullptr;
    std::free(frameBuffer);
    std::free(work);
    frameBuffer = nullptr;
    work = nullptr;
    workSize = 0;
}
