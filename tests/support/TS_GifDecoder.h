#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A GIF file as giflib reads it, with every frame composited the way a viewer
// shows it.
//
// Compositing: the screen starts black and clear. A frame's pixel with the frame's
// transparent index (when its Graphic Control Extension sets transparency)
// leaves the screen as it was; every other pixel inside the frame takes its
// colour from the local colour table, else the global one, and is no longer
// clear. After a frame is shown, disposal 2 clears its rectangle to black
// and clear, and disposal 3 restores the screen from before the frame; 0
// and 1 leave it.

struct TS_GifFrame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool interlaced = false;

    bool hasGraphicControl = false;
    int disposal = 0;           // 0 to 7, as in the file
    int32_t delay = 0;          // hundredths of a second
    int transparentIndex = -1;  // -1 when transparency is off

    std::vector<uint8_t> localPalette;  // 3 bytes per entry; empty for none
    std::vector<uint8_t> indices;       // width x height, top row first
    // The whole screen (file width x height) as RGB, 3 bytes per pixel, top
    // row first, while this frame is shown.
    std::vector<uint8_t> screen;
    // One byte per pixel of the screen: 1 where a frame's colour is shown, 0
    // where it is clear (a viewer shows its page through it).
    std::vector<uint8_t> covered;
};

struct TS_GifFile {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> globalPalette;  // 3 bytes per entry; empty for none
    bool loops = false;                  // has the looping application block
    std::vector<TS_GifFrame> frames;
};

// Decodes `path` with giflib. Returns false, with giflib's reason in `error`,
// when giflib cannot read the file; `file` is then unspecified.
bool decodeGifFile(const std::string &path, TS_GifFile &file, std::string &error);

// The first pixel where the decoded screen of `frame` differs from bytes 0-2
// of `mapped` (a mapped frame of the file's size): -1 when they agree.
int64_t firstScreenDifference(const TS_GifFile &file, size_t frame,
                              const std::vector<uint8_t> &mapped);
