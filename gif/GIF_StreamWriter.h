#ifndef GIF_STREAMWRITER_H
#define GIF_STREAMWRITER_H

#include "GIF_ColourTable.h"

#include <cstdint>
#include <cstdio>

// Writes one animated GIF89a file frame by frame. Every frame covers the whole
// canvas, has a local colour table of its own, stays on screen under the next
// one, and shows the previous frame through index 0 wherever its colour did
// not change.
//
// Calling order: open once, addFrame once per frame (each with the canvas
// size), close once. A writer destroyed while it holds a file closes it
// (without a trailer) and releases its buffer.
class GIF_StreamWriter
{
public:
    GIF_StreamWriter() = default;
    ~GIF_StreamWriter();
    GIF_StreamWriter(const GIF_StreamWriter &) = delete;
    GIF_StreamWriter &operator=(const GIF_StreamWriter &) = delete;

    // Creates or truncates the file and writes the header, plus the looping
    // block when delay is not 0. Fails (false; nothing written, no buffer
    // kept) when the file cannot be created, the canvas is negative or
    // larger than 65535 on a side, the frame buffer cannot be allocated, or
    // the header cannot be written.
    bool open(const char *fileName, int32_t width, int32_t height,
              int32_t delay);

    // Builds the frame's colour table, maps the RGBA frame (width x height x 4
    // bytes, top row first) and writes its frame block. depth is 2 to 8,
    // delay in hundredths of a second. False when no file is open, the frame
    // has no pixels, memory runs out or a write fails.
    bool addFrame(const uint8_t *rgba, int32_t width, int32_t height,
                  int32_t delay, int32_t depth, bool diffusion);

    // Writes the trailer, closes the file and releases the buffer. False when
    // no file was open, or when any write since open, or closing, failed.
    bool close();

private:
    std::FILE *file = nullptr;
    uint8_t *frameBuffer = nullptr;
    bool firstFrame = false;
    bool writeFailed = false;
};

// Writes a frame's Graphic Control Extension, Image Descriptor, local colour
// table and image data. False when the image data could not be encoded or a
// write failed.
bool writeFrameBlock(std::FILE *file, const uint8_t *mapped, int32_t left,
                     int32_t top, int32_t width, int32_t height, int32_t delay,
                     const GIF_ColourTable &table);

// Writes 2^depth entries: entry 0 as black, then entries 1 .. 2^depth - 1.
// False when a write failed.
bool writeColourTable(const GIF_ColourTable &table, std::FILE *file);

#endif
