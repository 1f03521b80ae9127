#pragma once

#include <pybind11/numpy.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One frame as the caller gave it: a C-contiguous NumPy array of height x
// width x components, uint8 (3 or 4 components, display bytes) or float32
// or float16 (1 to 4 components, values as the node reads a raster's).
struct PY_Frame {
    enum Kind { bytes, floats, halves };

    // Keeps the data alive; touched only while the GIL is held.
    pybind11::array array;
    // Read without the GIL while `array` is held.
    const uint8_t *data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int components = 0;
    Kind kind = bytes;
};

// Frame `index` of a clip as a PY_Frame, copied to C order when it is not.
// Throws pybind11::value_error, naming the frame and what was expected, for
// an object that is no array, another dtype, shape or component count, an
// empty frame or a side above 65535, and MemoryError, naming the frame, when
// there is no memory for the copy. Needs the GIL.
PY_Frame PY_readFrame(pybind11::handle object, size_t index);

// Throws pybind11::value_error when frame `index` is not width x height;
// `whose` says where that size came from. Needs the GIL.
void PY_checkFrameSize(const PY_Frame &frame, size_t index, int32_t width, int32_t height,
                       const char *whose);

// The frame as the RGBA bytes that the node captures: bytes as they are
// (alpha 255 for three components), floats and halves through the node's
// conversion, after the renderer's sRGB curve on red, green and blue when
// `srgb` is set. Runs without the GIL; throws std::bad_alloc.
std::vector<uint8_t> PY_rgbaBytes(const PY_Frame &frame, bool srgb);
