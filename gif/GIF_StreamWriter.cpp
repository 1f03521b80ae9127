#include "GIF_StreamWriter.h"

#include "GIF_ColourMap.h"
#include "GIF_ImageData.h"
#include "internal/GIF_Format.h"

#include <cstdlib>
#include <cstring>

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
    if (file != nullptr)
        std::fclose(file);
    std::free(frameBuffer);
}

bool GIF_StreamWriter::open(const char *fileName, int32_t width,
                            int32_t height, int32_t delay)
{
    if (file != nullptr || fileName == nullptr || !fitsField(width) ||
        !fitsField(height))
        return false;
    const size_t bufferSize = size_t(width) * size_t(height) * 4;
    uint8_t *buffer = nullptr;
    if (bufferSize > 0) {
        buffer = static_cast<uint8_t *>(std::malloc(bufferSize));
        if (buffer == nullptr)
            return false;
    }
    std::FILE *opened = std::fopen(fileName, "wb");
    if (opened == nullptr) {
        std::free(buffer);
        return false;
    }

    uint8_t header[19] = {'G', 'I', 'F', '8', '9', 'a'};
    putField(header + 6, width);
    putField(header + 8, height);
    header[10] = GIF_Format::screenFlags;
    bool written = writeBytes(opened, header, sizeof header);
    if (delay != 0) {
        uint8_t looping[19] = {GIF_Format::extensionIntroducer,
                               GIF_Format::applicationLabel,
                               GIF_Format::applicationBlockSize};
        std::memcpy(looping + 3, GIF_Format::loopingIdentifier, 11);
        looping[14] = GIF_Format::loopingSubBlockSize;
        looping[15] = GIF_Format::loopingSubBlockId;
        written = written && writeBytes(opened, looping, sizeof looping);
    }
    if (!written) {
        std::fclose(opened);
        std::free(buffer);
        return false;
    }
    file = opened;
    frameBuffer = buffer;
    canvasWidth = width;
    canvasHeight = height;
    firstFrame = true;
    writeFailed = false;
    return true;
}

bool GIF_StreamWriter::addFrame(const uint8_t *rgba, int32_t width,
                                int32_t height, int32_t delay, int32_t depth,
                                bool diffusion)
{
    if (file == nullptr || writeFailed || rgba == nullptr || width < 1 ||
        height < 1 || width != canvasWidth || height != canvasHeight ||
        !fitsField(delay) || depth < GIF_Format::smallestCodeDepth ||
        depth > GIF_Format::largestDepth)
        return false;

    const uint8_t *previous = firstFrame ? nullptr : frameBuffer;
    GIF_ColourTable table;
    if (!buildColourTable(diffusion ? nullptr : previous, rgba, width, height,
                          depth, diffusion, table))
        return false;
    const bool mapped =
        diffusion
            ? mapWithDiffusion(previous, rgba, frameBuffer, width, height, table)
            : mapByNearest(previous, rgba, frameBuffer, width, height, table);
    if (!mapped)
        return false;
    firstFrame = false;

    // From here on the frame buffer holds this frame: a frame that does not
    // reach the file leaves the file behind the buffer, so every later frame
    // and the close report failure too.
    const bool written =
        writeFrameBlock(file, frameBuffer, 0, 0, width, height, delay, table) &&
        std::fflush(file) == 0 && !std::ferror(file);
    if (!written)
        writeFailed = true;
    return written;
}

bool GIF_StreamWriter::close()
{
    if (file == nullptr)
        return false;
    bool written = !writeFailed && std::fputc(GIF_Format::trailer, file) != EOF;
    written = !std::ferror(file) && written;
    written = std::fclose(file) == 0 && written;
    std::free(frameBuffer);
    file = nullptr;
    frameBuffer = nullptr;
    return written;
}

bool writeFrameBlock(std::FILE *file, const uint8_t *mapped, int32_t left,
                     int32_t top, int32_t width, int32_t height, int32_t delay,
                     const GIF_ColourTable &table)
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
    if (!writeBytes(file, block, sizeof block))
        return false;
    if (!writeColourTable(table, file))
        return false;
    return writeImageData(file, mapped, width, height, table.depth);
}

bool writeColourTable(const GIF_ColourTable &table, std::FILE *file)
{
    uint8_t bytes[3 * GIF_Format::indexCount] = {};
    const int32_t entries = 1 << table.depth;
    for (int32_t i = 1; i < entries; ++i) {
        bytes[i * 3] = table.red[i];
        bytes[i * 3 + 1] = table.green[i];
        bytes[i * 3 + 2] = table.blue[i];
    }
    return writeBytes(file, bytes, size_t(entries) * 3);
}
