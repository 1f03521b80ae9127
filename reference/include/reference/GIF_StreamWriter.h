#pragma once

#include "reference/GIF_ColourTable.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace reference {

// Same calling order and results as the real writer: a canvas above 65535
// on a side and a frame without pixels are refused, and a failed write turns
// the result of addFrame (that frame) and close (any write) into false.
class GIF_StreamWriter {
public:
    GIF_StreamWriter() = default;
    ~GIF_StreamWriter();
    GIF_StreamWriter(const GIF_StreamWriter &) = delete;
    GIF_StreamWriter &operator=(const GIF_StreamWriter &) = delete;

    bool open(const char *fileName, int32_t width, int32_t height, int32_t delay);
    bool addFrame(const uint8_t *rgba, int32_t width, int32_t height, int32_t delay, int32_t depth,
                  bool diffusion);
    bool close();

    // The mapped frame of the last frame added: what a decoder shows.
    const uint8_t *screen() const { return frameBuffer.data(); }

private:
    std::FILE *file = nullptr;
    std::vector<uint8_t> frameBuffer;
    bool firstFrame = false;
    bool writeFailed = false;
};

bool writeFrameBlock(std::FILE *file, const uint8_t *mapped, int32_t left, int32_t top,
                     int32_t width, int32_t height, int32_t delay, const GIF_ColourTable &table);

bool writeColourTable(const GIF_ColourTable &table, std::FILE *file);

}  // namespace reference
