/*
 * Checks NumPy arrays given as frames and converts their pixels to 8-bit RGBA. PY_readFrame
 * accepts an array by type and shape and keeps it, or a contiguous copy, in the PY_Frame;
 * PY_checkFrameSize then compares its size with the one expected. PY_rgbaBytes relies on those
 * checks and on the contiguous layout, and works from the raw pointer without calling Python.
 */
#include "PY_FrameBytes.h"

#include <GIF_Limits.h>
#include <ROP_ZembraRowConverter.h>
#include <ZR_SrgbCurve.h>

#include <PXL/PXL_Types.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace py = pybind11;

namespace {

const py::ssize_t largestSide = GIF_maxCanvasSide;

// Writes a shape as Python prints a tuple, with the trailing comma for one dimension: "(4,)", but
// "(4, 5)".
std::string shapeText(const py::array &array)
{
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d)
        text += (d ? ", " : "") + std::to_string(array.shape(d));
    return text + (array.ndim() == 1 ? ",)" : ")");
}

std::string dtypeText(const py::array &array) { return py::str(array.dtype()).cast<std::string>(); }

[[noreturn]] void refuse(size_t index, const std::string &have, const std::string &want)
{
    throw py::value_error("frame " + std::to_string(index) + ": have " + have + ", want " + want);
}

// Expects 1 to 4 components, which PY_readFrame has made sure of, so the default case stands for
// 4.
int packing(int components)
{
    switch (components) {
    case 1:
        return PXL_PACK_SINGLE;
    case 2:
        return PXL_PACK_DUAL;
    case 3:
        return PXL_PACK_RGB;
    default:
        return PXL_PACK_RGBA;
    }
}

}  // namespace

PY_Frame PY_readFrame(py::handle object, size_t index)
{
    if (!py::isinstance<py::array>(object))
        refuse(index, "a " + py::str(py::type::of(object).attr("__name__")).cast<std::string>(),
               "a NumPy array");
    PY_Frame frame;
    const auto given = py::reinterpret_borrow<py::array>(object);
    const std::string want =
        "(height, width, 3 or 4) uint8 or (height, width, 1 to 4) float32 or float16";
    // These tests compare the dtype and convert nothing, so a float64 array is refused and not
    // cast. Half floats have no C++ type to test against and are known by kind, size and native
    // byte order, since their bytes are later read as they lie.
    if (py::isinstance<py::array_t<uint8_t>>(given))
        frame.kind = PY_Frame::bytes;
    else if (py::isinstance<py::array_t<float>>(given))
        frame.kind = PY_Frame::floats;
    else if (given.dtype().kind() == 'f' && given.dtype().itemsize() == 2 &&
             given.dtype().attr("isnative").cast<bool>())
        frame.kind = PY_Frame::halves;
    else
        refuse(index, "dtype " + dtypeText(given), want);
    // Bytes need at least three components because PY_rgbaBytes copies them as RGB or RGBA; one or
    // two are possible only for floats and halves, which go through the row converter.
    const int fewest = frame.kind == PY_Frame::bytes ? 3 : 1;
    if (given.ndim() != 3 || given.shape(2) < fewest || given.shape(2) > 4)
        refuse(index, "shape " + shapeText(given) + " of " + dtypeText(given), want);
    if (given.shape(0) == 0 || given.shape(1) == 0 || given.shape(0) > largestSide ||
        given.shape(1) > largestSide)
        refuse(index, "shape " + shapeText(given),
               "1 to " + std::to_string(GIF_maxCanvasSide) + " rows and columns");
    // An array already in row order is used in place. Others, such as a flipped or sliced view,
    // are copied, because the later steps find each pixel by its offset from the first.
    if (given.flags() & py::array::c_style) {
        frame.array = given;
    } else {
        try {
            frame.array = py::module_::import("numpy").attr("ascontiguousarray")(given);
        } catch (py::error_already_set &error) {
            if (!error.matches(PyExc_MemoryError))
                throw;
            // NumPy's own message says how much it asked for but not which
            // frame; it stays as the cause.
            py::raise_from(error, PyExc_MemoryError,
                           ("frame " + std::to_string(index) +
                            ": not enough memory for a contiguous copy (" +
                            std::to_string(given.nbytes()) + " bytes)")
                               .c_str());
            // raise_from has left the new MemoryError pending in Python; this picks it up as the
            // C++ exception.
            throw py::error_already_set();
        }
    }
    // Taken from frame.array and not from given, which may be the strided original. The pointer is
    // valid as long as the frame holds that array.
    frame.data = static_cast<const uint8_t *>(frame.array.data());
    frame.height = int32_t(given.shape(0));
    frame.width = int32_t(given.shape(1));
    frame.components = int(given.shape(2));
    return frame;
}

// Only width and height are compared, so frames of one clip may differ in dtype and components.
// The message puts height first, as NumPy does: a canvas 1920 wide and 1080 high reads "(1080,
// 1920, ...)".
void PY_checkFrameSize(const PY_Frame &frame, size_t index, int32_t width, int32_t height,
                       const char *whose)
{
    if (frame.width != width || frame.height != height)
        refuse(index, "shape " + shapeText(frame.array),
               "(" + std::to_string(height) + ", " + std::to_string(width) + ", ...), " + whose);
}

// Bytes are copied as they are, whatever srgb says; the flag affects only floats and halves, which
// pass through the curve before they are reduced to bytes.
std::vector<uint8_t> PY_rgbaBytes(const PY_Frame &frame, bool srgb)
{
    // Widened before multiplying, so that the product is not computed in 32 bits.
    const size_t pixels = size_t(frame.width) * size_t(frame.height);
    const size_t components = size_t(frame.components);
    std::vector<uint8_t> rgba(pixels * 4);
    if (frame.kind == PY_Frame::bytes) {
        if (components == 4) {
            std::memcpy(rgba.data(), frame.data, rgba.size());
            return rgba;
        }
        // A plane of three components reaches the encoder with an alpha of
        // 255, which it does not read.
        const uint8_t *from = frame.data;
        uint8_t *to = rgba.data();
        // Three components are certain here: four returned above and fewer were refused when the
        // frame was read.
        for (size_t p = 0; p < pixels; ++p, from += 3, to += 4) {
            const uint8_t pixel[4] = {from[0], from[1], from[2], 255};
            std::memcpy(to, pixel, sizeof pixel);
        }
        return rgba;
    }

    const size_t componentBytes = frame.kind == PY_Frame::halves ? 2 : 4;
    const size_t pixelBytes = components * componentBytes;
    const uint8_t *values = frame.data;
    std::vector<uint8_t> display;
    if (srgb) {
        // The curve works in place, on a copy: the caller's array stays as
        // it was.
        display.assign(frame.data, frame.data + pixels * pixelBytes);
        // The curve runs over one component of all pixels at a time, stepping a whole pixel. For
        // RGBA halves the pixel is 8 bytes and the starts are 0, 2 and 4; the fourth component,
        // alpha, is left linear.
        for (size_t c = 0; c < std::min<size_t>(components, 3); ++c)
            (frame.kind == PY_Frame::halves ? ZR_srgbFromLinearHalves : ZR_srgbFromLinearFloats)(
                display.data() + c * componentBytes, pixels, pixelBytes);
        values = display.data();
    }
    // One converter serves all the rows, so its scratch row is reused from row to row.
    ROP_ZembraRowConverter converter(packing(frame.components),
                                     frame.kind == PY_Frame::halves ? PXL_FLOAT16 : PXL_FLOAT32);
    // Input and output rows differ in length: 100 pixels of RGB floats take 1200 bytes in and 400
    // out.
    const size_t rowBytes = size_t(frame.width) * pixelBytes;
    for (int32_t y = 0; y < frame.height; ++y)
        converter.convertRow(values + size_t(y) * rowBytes, std::ptrdiff_t(pixelBytes), frame.width,
                             rgba.data() + size_t(y) * size_t(frame.width) * 4);
    return rgba;
}
