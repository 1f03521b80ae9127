/*
 * Turns RGBA frames or ready-made frame blocks into one animated GIF: openFile writes the header,
 * the frames follow in order, and close adds the trailer and commits the file. A frame takes one
 * of four routes: coded alone, through the threaded pipeline, through the alpha coder, which holds
 * it until the next one is known, or through the preview coder. The routes share frameBuffer, the
 * previous frame as mapped, and firstFrame, which says whether there is one. Once writeFailed is
 * set, further frames and blocks are refused and close discards the output; only the next
 * successful open clears it.
 */
#include "GIF_StreamWriter.h"

#include "GIF_ColourTable.h"
#include "format/GIF_ByteBuffer.h"
#include "format/GIF_Format.h"
#include "frame/GIF_AlphaFrames.h"
#include "frame/GIF_FrameBlock.h"
#include "frame/GIF_FrameCoding.h"
#include "frame/GIF_FrameScratch.h"
#include "pipeline/GIF_FramePipeline.h"
#include "preview/GIF_PreviewCoder.h"
#include "threads/GIF_RunSignal.h"
#include "threads/GIF_ThreadPool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Zero passes: a canvas with an empty side can be opened and gets no frame buffer, but refusal
// turns down every RGBA frame for it, so it can take ready-made blocks only.
bool fitsField(int32_t value) { return value >= 0 && value <= GIF_Format::largestField; }

}  // namespace

// The writer's file as a run's sink.
class GIF_StreamWriter::FileSink final : public GIF_FramePipeline::Sink {
public:
    explicit FileSink(GIF_StreamWriter &owner) : writer(owner) {}

    // Bytes take the same path as a single frame's, flush included. The writer's reason is copied
    // into the sink's own field on success too, where flushFrame has set it to none.
    bool take(const uint8_t *bytes, size_t size) override
    {
        const bool written = writer.writeBlock(bytes, size);
        failure = writer.failure;
        return written;
    }

    // A frame coded on its own has written the bytes before the point where
    // its code tree could not be allocated by the time it finds out.
    void takeUnencoded(const uint8_t *bytes, size_t size) override
    {
        // The bytes are written although the frame is lost, so that the file ends where coding the
        // frame alone would have left it.
        std::FILE *file = writer.output.stream();
        std::fwrite(bytes, 1, size, file);
        if (std::ferror(file)) {
            writer.failWrite(GIF_Failure::write);
        } else {
            // Set directly and not through failWrite, which would record an errno although no file
            // call failed.
            writer.writeFailed = true;
            writer.failure = GIF_Failure::allocation;
        }
        failure = writer.failure;
    }

    // Nothing of this frame reached the file, so writeFailed stays unset and later frames may
    // still be added, just as codeFrame behaves when mapFrame fails.
    void takeUnmapped() override
    {
        writer.failure = GIF_Failure::allocation;
        failure = writer.failure;
    }

private:
    GIF_StreamWriter &writer;
};

GIF_StreamWriter::~GIF_StreamWriter()
{
    // The pool goes first, because mapFrame hands it work on the scratch and the frame buffer that
    // are released next.
    stopPool();
    std::free(frameBuffer);
    delete scratch;
    delete alphaFrames;
    delete preview;
}

// Returns false so that callers can report and leave in one statement. It does not set
// writeFailed, so a refused argument leaves the open file usable.
bool GIF_StreamWriter::fail(GIF_Failure why)
{
    failure = why;
    return false;
}

bool GIF_StreamWriter::failWrite(GIF_Failure why)
{
    // errno is read before any other call can change it, and only the first one is kept, as later
    // failures tend to follow from it.
    if (firstWriteError == 0)
        firstWriteError = errno;
    writeFailed = true;
    return fail(why);
}

// The delay here only decides looping: any non-zero value adds the looping extension, and its size
// is not used. Each frame brings its own delay.
bool GIF_StreamWriter::open(const char *fileName, int32_t width, int32_t height, int32_t delay)
{
    return openFile(fileName, width, height, delay != 0, settings);
}

bool GIF_StreamWriter::open(const char *fileName, int32_t width, int32_t height,
                            const GIF_CodingOptions &options)
{
    if (!options.valid())
        return fail(GIF_Failure::refusedArgument);
    // The options go into a copy, so they hold for this file alone and a later open by delay still
    // uses the writer's own settings.
    GIF_EncoderSettings chosen = settings;
    chosen.setCoding(options);
    return openFile(fileName, width, height, options.playback == GIF_CodingOptions::Playback::loop,
                    chosen);
}

bool GIF_StreamWriter::openFile(const char *fileName, int32_t width, int32_t height, bool loops,
                                const GIF_EncoderSettings &chosen)
{
    if (output.stream() != nullptr || fileName == nullptr || !fitsField(width) ||
        !fitsField(height))
        return fail(GIF_Failure::refusedArgument);
    const size_t bufferSize = size_t(width) * size_t(height) * 4;
    // The preview coder keeps a screen of its own; the frame buffer is the
    // classic method's previous frame.
    uint8_t *buffer = nullptr;
    if (bufferSize > 0 && !chosen.preview()) {
        buffer = static_cast<uint8_t *>(std::malloc(bufferSize));
        if (buffer == nullptr)
            return fail(GIF_Failure::allocation);
    }
    // Everything is built in locals and handed to the members only after the header is written, so
    // each way out before that must free all that has been made so far.
    GIF_FrameScratch *frameScratch = new (std::nothrow) GIF_FrameScratch;
    if (frameScratch == nullptr) {
        std::free(buffer);
        return fail(GIF_Failure::allocation);
    }
    GIF_AlphaFrames *alpha = nullptr;
    if (chosen.alpha()) {
        alpha = new (std::nothrow) GIF_AlphaFrames;
        if (alpha == nullptr || !alpha->start(width, height)) {
            std::free(buffer);
            delete frameScratch;
            delete alpha;
            return fail(GIF_Failure::allocation);
        }
    }
    GIF_PreviewCoder *coder = nullptr;
    if (chosen.preview() && bufferSize > 0) {
        coder = new (std::nothrow) GIF_PreviewCoder;
        if (coder == nullptr || !coder->start(width, height, chosen.previewOptions())) {
            std::free(buffer);
            delete frameScratch;
            delete alpha;
            delete coder;
            return fail(GIF_Failure::allocation);
        }
    }
    // The file comes after the allocations, so running out of memory never creates or touches one.
    if (!output.open(fileName)) {
        std::free(buffer);
        delete frameScratch;
        delete alpha;
        delete coder;
        return fail(GIF_Failure::open);
    }
    firstWriteError = 0;

    // Bytes 0 to 12 are the signature and the screen descriptor. Bytes 11 to 18 stay zero: the
    // background index, the aspect ratio, and six more, as many as a global table of two black
    // colours takes.
    uint8_t header[19] = {'G', 'I', 'F', '8', '9', 'a'};
    GIF_Format::putField(header + 6, width);
    GIF_Format::putField(header + 8, height);
    header[10] = GIF_Format::screenFlags;
    bool written = GIF_ByteOutput::write(output.stream(), header, sizeof header);
    if (loops) {
        // The 19 bytes are 3 of introduction, 11 of identifier (3 to 13), the sub-block's size and
        // id (14 and 15), the loop count (16 and 17) and the terminator (18). The last three stay
        // zero, and a loop count of 0 means repeating for ever.
        uint8_t looping[19] = {GIF_Format::extensionIntroducer, GIF_Format::applicationLabel,
                               GIF_Format::applicationBlockSize};
        std::memcpy(looping + 3, GIF_Format::loopingIdentifier, 11);
        looping[14] = GIF_Format::loopingSubBlockSize;
        looping[15] = GIF_Format::loopingSubBlockId;
        written = written && GIF_ByteOutput::write(output.stream(), looping, sizeof looping);
    }
    if (!written) {
        // Saved before discard, whose close and remove may change errno.
        firstWriteError = errno;
        output.discard();
        std::free(buffer);
        delete frameScratch;
        delete alpha;
        delete coder;
        return fail(GIF_Failure::write);
    }
    // Plain assignment loses nothing here: close frees the buffer and the scratch of the file
    // before, and openFile refuses while a file is open.
    frameBuffer = buffer;
    delete preview;
    preview = coder;
    scratch = frameScratch;
    delete alphaFrames;
    alphaFrames = alpha;
    canvasWidth = width;
    canvasHeight = height;
    firstFrame = true;
    blocksTaken = false;
    writeFailed = false;
    failure = GIF_Failure::none;
    // The file keeps its own copy, so setThreadCount and setTolerance called from now on affect
    // the next file, not this one.
    fileSettings = chosen;

    // A null pool is a valid outcome: addFrames then codes frame by frame. The preview coder is
    // never given a pool.
    if (preview == nullptr)
        pool = GIF_ThreadPool::startFor(chosen.threadCount());
    return true;
}

bool GIF_StreamWriter::setThreadCount(int32_t threads) { return settings.setThreadCount(threads); }

bool GIF_StreamWriter::setTolerance(int32_t tolerance) { return settings.setTolerance(tolerance); }

// Clearing the pointer lets close and the destructor both call this.
void GIF_StreamWriter::stopPool()
{
    delete pool;
    pool = nullptr;
}

// Wrong arguments are reported ahead of an earlier failure. A frame must cover the canvas exactly,
// and none is taken after ready-made blocks, since frameBuffer does not hold what those blocks
// show. After any lost frame the answer is write, even when the first cause was an allocation.
GIF_Failure GIF_StreamWriter::refusal(int32_t width, int32_t height, int32_t delay,
                                      int32_t depth) const
{
    if (output.stream() == nullptr || width < 1 || height < 1 || width != canvasWidth ||
        height != canvasHeight || !GIF_isDelay(delay) || depth < GIF_Format::smallestCodeDepth ||
        depth > GIF_Format::largestDepth || blocksTaken)
        return GIF_Failure::refusedArgument;
    return writeFailed ? GIF_Failure::write : GIF_Failure::none;
}

bool GIF_StreamWriter::addFrame(const uint8_t *rgba, int32_t width, int32_t height, int32_t delay,
                                int32_t depth, bool diffusion)
{
    if (rgba == nullptr)
        return fail(GIF_Failure::refusedArgument);
    const GIF_Failure refused = refusal(width, height, delay, depth);
    if (refused != GIF_Failure::none)
        return fail(refused);
    return codeFrame(rgba, delay, depth, diffusion);
}

// Expects arguments that refusal has already passed, and codes one frame by the route chosen when
// the file was opened.
bool GIF_StreamWriter::codeFrame(const uint8_t *rgba, int32_t delay, int32_t depth, bool diffusion)
{
    if (alphaFrames != nullptr)
        return codeAlphaFrame(rgba, delay, depth, diffusion);
    if (preview != nullptr) {
        if (!preview->code(rgba, delay, depth, diffusion)) {
            // The coder's screen is past what the file shows.
            writeFailed = true;
            return fail(GIF_Failure::allocation);
        }
        firstFrame = false;
        return writeBlock(preview->block(), preview->blockSize());
    }
    GIF_ColourTable table;
    // The frame is mapped over the previous one in the same buffer. For the first frame the
    // previous one is null, because the buffer is still uninitialised memory. A failure here
    // leaves writeFailed unset.
    if (!GIF_FrameCoding::mapFrame(pool, *scratch, firstFrame ? nullptr : frameBuffer, rgba,
                                   frameBuffer, canvasWidth, canvasHeight,
                                   fileSettings.codingFor(depth, diffusion), table))
        return fail(GIF_Failure::allocation);
    firstFrame = false;
    // From here on the frame buffer holds this frame: a frame that does not
    // reach the file leaves the file behind the buffer, so every later frame
    // and the close report failure too.
    std::FILE *file = output.stream();
    if (!GIF_FrameCoding::writeBlock(file, frameBuffer, canvasWidth, canvasHeight, delay, table,
                                     fileSettings.crop(), scratch->codes)) {
        // writeBlock fails for a stream error or for want of memory, and only the stream's error
        // flag tells the two apart.
        if (std::ferror(file))
            return failWrite(GIF_Failure::write);
        writeFailed = true;
        return fail(GIF_Failure::allocation);
    }
    return flushFrame();
}

// Runs one frame behind. With frames A, B and C, adding A writes nothing, adding B writes A,
// adding C writes B, and close writes C. A true result therefore means the frame is held, not that
// it is in the file.
bool GIF_StreamWriter::codeAlphaFrame(const uint8_t *rgba, int32_t delay, int32_t depth,
                                      bool diffusion)
{
    // Must come before map: the held frame's indices are still in frameBuffer, which map is given
    // for the new frame.
    if (alphaFrames->holding() && !writeHeldFrame(rgba))
        return false;
    if (!alphaFrames->map(pool, *scratch, frameBuffer, rgba, delay,
                          fileSettings.codingFor(depth, diffusion))) {
        // The frame before went out disposed as this frame asked, which
        // no later frame can be coded against.
        writeFailed = true;
        return fail(GIF_Failure::allocation);
    }
    firstFrame = false;
    failure = GIF_Failure::none;
    return true;
}

bool GIF_StreamWriter::writeHeldFrame(const uint8_t *next)
{
    // How the held frame is cropped and disposed is settled here against the next frame; close
    // passes null because none follows.
    const GIF_AlphaFrames::HeldBlock held =
        alphaFrames->release(frameBuffer, next, fileSettings.crop());
    std::FILE *file = output.stream();
    if (!writeFrameBlock(file, frameBuffer, canvasWidth, held.area.left, held.area.top,
                         held.area.width, held.area.height, held.delay, *held.table, scratch->codes,
                         held.restore)) {
        if (std::ferror(file))
            return failWrite(GIF_Failure::write);
        writeFailed = true;
        return fail(GIF_Failure::allocation);
    }
    return flushFrame();
}

// Flushing after each frame makes a full disk show up at the frame that met it, not only at close.
// This is also where a written frame's failure is reset to none.
bool GIF_StreamWriter::flushFrame()
{
    std::FILE *file = output.stream();
    if (std::fflush(file) != 0 || std::ferror(file))
        return failWrite(GIF_Failure::flush);
    failure = GIF_Failure::none;
    return true;
}

bool GIF_StreamWriter::writeBlock(const uint8_t *bytes, size_t size)
{
    if (!GIF_ByteOutput::write(output.stream(), bytes, size))
        return failWrite(GIF_Failure::write);
    return flushFrame();
}

bool GIF_StreamWriter::addFrames(const uint8_t *const *frames, size_t count, int32_t width,
                                 int32_t height, int32_t delay, int32_t depth, bool diffusion,
                                 size_t &failedFrame)
{
    std::vector<int32_t> delays;
    try {
        // One delay becomes a list, so 4 for three frames gives 4, 4, 4 and both overloads share
        // one path. The vector throws when memory runs out, which is turned into an ordinary
        // failure at frame 0.
        delays.assign(count, delay);
    } catch (...) {
        failedFrame = 0;
        return fail(GIF_Failure::allocation);
    }
    return addFrames(frames, delays.data(), count, width, height, depth, diffusion, failedFrame);
}

bool GIF_StreamWriter::addFrames(const uint8_t *const *frames, const int32_t *delays, size_t count,
                                 int32_t width, int32_t height, int32_t depth, bool diffusion,
                                 size_t &failedFrame)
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
    // With five frames of which frames[3] is null, valid is 3: the first three are coded, then the
    // call fails with failedFrame 3.
    while (valid < count && frames[valid] != nullptr && GIF_isDelay(delays[valid]))
        ++valid;
    size_t added = 0;
    // The delay passed is 0, which always fits, because the loop above has checked the real ones.
    const GIF_Failure refused = refusal(width, height, 0, depth);
    if (refused != GIF_Failure::none) {
        failure = refused;
    } else if (pool == nullptr || alphaFrames != nullptr || preview != nullptr) {
        // A frame coded with alpha waits for the next one, which the
        // pipeline's frames do not.
        while (added < valid &&
               addFrame(frames[added], width, height, delays[added], depth, diffusion))
            ++added;
    } else {
        added = codeFrames(frames, delays, valid, depth, diffusion);
    }
    if (added == count)
        return true;
    // Stopping exactly at valid means the next frame's own pointer or delay was refused. In the
    // other cases failure already holds the reason from refusal or from the coding.
    if (added == valid && refused == GIF_Failure::none)
        failure = GIF_Failure::refusedArgument;
    failedFrame = added;
    return false;
}

// Blocks and coded frames exclude each other within a file: a block is refused once a frame has
// been coded, and blocksTaken makes refusal turn down frames afterwards. The bytes are written as
// given, without being parsed.
bool GIF_StreamWriter::addFrameBlock(const uint8_t *block, size_t size)
{
    if (output.stream() == nullptr || block == nullptr || size == 0 ||
        (!firstFrame && !blocksTaken))
        return fail(GIF_Failure::refusedArgument);
    if (writeFailed)
        return fail(GIF_Failure::write);
    blocksTaken = true;
    firstFrame = false;
    return writeBlock(block, size);
}

bool GIF_StreamWriter::addFrameBlock(const uint8_t *block, size_t size, int32_t delay)
{
    if (block == nullptr || size < GIF_Format::graphicControlBytes || !GIF_isDelay(delay))
        return fail(GIF_Failure::refusedArgument);
    // The delay is changed in a copy of the leading graphic control extension, so the caller's
    // block stays as it was and can be used again with another delay.
    uint8_t control[GIF_Format::graphicControlBytes];
    std::memcpy(control, block, sizeof control);
    GIF_Format::putField(control + GIF_Format::delayOffset, delay);
    if (!addFrameBlock(control, sizeof control))
        return false;
    // Goes straight to writeBlock, since the call before has made the checks and set the flags. If
    // this part fails, writeFailed condemns the file with its half block.
    return writeBlock(block + sizeof control, size - sizeof control);
}

bool GIF_StreamWriter::close()
{
    std::FILE *file = output.stream();
    if (file == nullptr)
        return fail(GIF_Failure::refusedArgument);
    stopPool();
    // The last alpha frame goes out before the buffers it is read from are freed. The result is
    // not needed, as a failure sets writeFailed, which is tested below.
    if (alphaFrames != nullptr && alphaFrames->holding() && !writeFailed)
        writeHeldFrame(nullptr);
    delete alphaFrames;
    alphaFrames = nullptr;
    delete preview;
    preview = nullptr;
    std::free(frameBuffer);
    frameBuffer = nullptr;
    delete scratch;
    scratch = nullptr;
    if (writeFailed) {
        output.discard();
        return fail(GIF_Failure::write);
    }
    // This may only reach the stream's buffer; commit flushes it and reports an error that shows
    // up then.
    if (std::fputc(GIF_Format::trailer, file) == EOF) {
        firstWriteError = errno;
        output.discard();
        return fail(GIF_Failure::write);
    }
    GIF_Failure committed = GIF_Failure::none;
    if (!output.commit(committed)) {
        // Taken from the output and not from errno, which removing the temporary file may have
        // changed since.
        firstWriteError = output.commitError();
        return fail(committed);
    }
    failure = GIF_Failure::none;
    return true;
}

// Returns how many frames from the start reached the file, so the result is also the index of the
// first one that did not. The caller makes sure that there is a pool, that no alpha or preview
// coder is in use, and that every frame and delay is valid.
size_t GIF_StreamWriter::codeFrames(const uint8_t *const *frames, const int32_t *delays,
                                    size_t count, int32_t depth, bool diffusion)
{
    if (count == 0)
        return 0;
    {
        FileSink sink(*this);
        GIF_RunSignal signal;
        GIF_FramePipeline::Pipeline pipeline(
            *pool, sink, signal, firstFrame ? nullptr : frameBuffer, canvasWidth, canvasHeight,
            fileSettings.codingFor(depth, diffusion));
        // When the pipeline's memory cannot be had, no frame has been added yet, so the loop below
        // can code them all one at a time with the buffers already held. The enclosing block
        // releases the pipeline before that loop starts.
        if (pipeline.allocate()) {
            size_t n = 0;
            while (n < count && pipeline.add(frames[n], delays[n]))
                ++n;
            if (n == count)
                pipeline.finish();
            // The writer keeps the last frame mapped as its previous frame,
            // as one frame after the other leaves it in the frame buffer.
            if (const uint8_t *last = pipeline.lastMapped()) {
                // Without this copy, a frame added after this run would be coded against the frame
                // from before it.
                std::memcpy(frameBuffer, last, size_t(canvasWidth) * size_t(canvasHeight) * 4);
                firstFrame = false;
            }
            // The count comes from the pipeline and not from n, because a frame that add accepted
            // may still fail before it is written.
            return pipeline.written();
        }
    }
    for (size_t n = 0; n < count; ++n)
        if (!codeFrame(frames[n], delays[n], depth, diffusion))
            return n;
    return count;
}
