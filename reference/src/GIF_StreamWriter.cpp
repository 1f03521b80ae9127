/*
 * Writes an animated GIF in stages that must run in order: open puts down the header, addFrame
 * appends one picture at a time, and close ends the file. frameBuffer links the frames: it holds
 * the colours left on screen, against which the next frame is compared, and is then overwritten
 * with the new mapped frame.
 */
#include "reference/GIF_StreamWriter.h"

#include "reference/GIF_ColourMap.h"
#include "reference/GIF_ImageData.h"

namespace reference {

namespace {

const int32_t largestSide = 65535;

bool putByte(std::FILE *file, int value) { return std::fputc(value & 0xFF, file) != EOF; }

bool putWord(std::FILE *file, int32_t value)
{
    // Low byte first: 300 goes out as 0x2C, 0x01.
    const bool low = putByte(file, value);
    const bool high = putByte(file, value >> 8);
    return low && high;
}

}  // namespace

GIF_StreamWriter::~GIF_StreamWriter()
{
    if (file)
        std::fclose(file);
}

bool GIF_StreamWriter::open(const char *fileName, int32_t width, int32_t height, int32_t delay)
{
    if (width < 0 || height < 0 || width > largestSide || height > largestSide)
        return false;
    file = std::fopen(fileName, "wb");
    if (!file)
        return false;
    firstFrame = true;
    writeFailed = false;
    frameBuffer.assign(size_t(width) * size_t(height) * 4, 0);

    bool written = std::fwrite("GIF89a", 1, 6, file) == 6;
    // The call stands before && so that it runs even after an earlier failure, while the failure
    // is still remembered.
    written = putWord(file, width) && written;
    written = putWord(file, height) && written;
    written = putByte(file, 0xF0) && written;
    for (int i = 0; i < 8; ++i)
        written = putByte(file, 0) && written;
    if (delay != 0) {
        const uint8_t looping[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                     'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
        written = std::fwrite(looping, 1, sizeof looping, file) == sizeof looping && written;
    }
    if (!written) {
        std::fclose(file);
        file = nullptr;
        frameBuffer.clear();
        return false;
    }
    return true;
}

bool GIF_StreamWriter::addFrame(const uint8_t *rgba, int32_t width, int32_t height, int32_t delay,
                                int32_t depth, bool diffusion)
{
    if (!file || width <= 0 || height <= 0)
        return false;
    // The first frame has nothing on screen to compare with. Later, previous and the output are
    // the same buffer, which both mappers allow.
    const uint8_t *previous = firstFrame ? nullptr : frameBuffer.data();
    firstFrame = false;

    GIF_ColourTable table;
    // With diffusion the table is built from the whole frame, because error from its neighbours
    // can push an unchanged pixel away from the colour on screen.
    buildColourTable(diffusion ? nullptr : previous, rgba, width, height, depth, diffusion, table);
    if (diffusion)
        mapWithDiffusion(previous, rgba, frameBuffer.data(), width, height, table);
    else
        mapByNearest(previous, rgba, frameBuffer.data(), width, height, table);

    const bool written =
        writeFrameBlock(file, frameBuffer.data(), 0, 0, width, height, delay, table);
    // Kept until close, so one failed frame makes close report failure.
    if (!written)
        writeFailed = true;
    return written;
}

bool GIF_StreamWriter::close()
{
    if (!file)
        return false;
    bool written = putByte(file, 0x3B) && !writeFailed;
    written = std::fclose(file) == 0 && written;
    file = nullptr;
    frameBuffer.clear();
    return written;
}

bool writeFrameBlock(std::FILE *file, const uint8_t *mapped, int32_t left, int32_t top,
                     int32_t width, int32_t height, int32_t delay, const GIF_ColourTable &table)
{
    bool written = true;
    const int control[4] = {0x21, 0xF9, 0x04, 0x05};
    for (int value : control)
        written = putByte(file, value) && written;
    written = putWord(file, delay) && written;
    // The transparent index is 0, so pixels mapped to 0 let the earlier picture show through.
    written = putByte(file, 0x00) && written;
    written = putByte(file, 0x00) && written;

    written = putByte(file, 0x2C) && written;
    written = putWord(file, left) && written;
    written = putWord(file, top) && written;
    written = putWord(file, width) && written;
    written = putWord(file, height) && written;
    // Sets the high bit for a local table and puts depth - 1 in the low bits: depth 8 gives 135,
    // or 0x87, for 256 entries.
    written = putByte(file, table.depth + 127) && written;

    written = writeColourTable(table, file) && written;
    written = writeImageData(file, mapped, width, height, table.depth) && written;
    return written;
}

bool writeColourTable(const GIF_ColourTable &table, std::FILE *file)
{
    bool written = true;
    for (int i = 0; i < 3; ++i)
        written = putByte(file, 0) && written;
    for (int32_t i = 1; i < (1 << table.depth); ++i) {
        written = putByte(file, table.red[i]) && written;
        written = putByte(file, table.green[i]) && written;
        written = putByte(file, table.blue[i]) && written;
    }
    return written;
}

}  // namespace reference
