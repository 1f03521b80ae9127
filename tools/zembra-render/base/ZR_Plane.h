#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ZR_ComponentType { Float32, Half };

// One plane of one frame, laid out the way the host's compositing resolver
// hands a raster to a driver: width x height pixels, 1 to 4 interleaved
// components per pixel, all float32 or all half, no padding, and the
// plane's row 0 is the BOTTOM row of the picture.
class ZR_Plane {
public:
    // The host's data format codes.
    static constexpr int floatFormat = 3;
    static constexpr int halfFormat = 4;

    ZR_Plane() = default;

    // A zero-filled plane. Throws std::length_error when width or height is
    // negative, components is not 1 to 4, or the plane's byte count does not
    // fit in memory's address range; std::bad_alloc when it cannot be had.
    ZR_Plane(std::string name, int32_t width, int32_t height, int components,
             ZR_ComponentType type);

    // Makes this the zero-filled plane that the constructor makes, with
    // values that are not scene-linear, in the storage it has when that is
    // large enough: a plane reset for each frame of a sequence takes its
    // memory once. Throws as the constructor, leaving the plane as it was.
    void reset(std::string name, int32_t width, int32_t height, int components,
               ZR_ComponentType type);

    // As reset, but the values the storage held stay (zero only where it
    // grew), for a reader that sets every value before the plane is read:
    // zeros first would be a pass over the whole plane (25 MB at 1080p)
    // that the reader's own pass makes useless.
    void resetUnfilled(std::string name, int32_t width, int32_t height, int components,
                       ZR_ComponentType type);

    // The byte count of such a plane, false when it does not fit in a
    // size_t or an argument is out of range.
    static bool byteCount(int32_t width, int32_t height, int components, ZR_ComponentType type,
                          size_t &bytes);

    const std::string &name() const { return planeName; }
    int32_t width() const { return planeWidth; }
    int32_t height() const { return planeHeight; }
    int components() const { return componentCount; }
    ZR_ComponentType type() const { return componentType; }

    // floatFormat or halfFormat.
    int dataFormat() const;

    // The host's packing code for the component count: 1 -> 0, 2 -> 1,
    // 3 -> 3, 4 -> 4.
    int packing() const;

    size_t componentBytes() const;
    size_t pixelBytes() const;

    // All pixels, row 0 (the picture's bottom row) first.
    const std::vector<uint8_t> &bytes() const { return pixels; }

    // Address of the first component of pixel (x, y), y counted from the
    // bottom row. x and y must lie inside the plane.
    const uint8_t *pixel(int32_t x, int32_t y) const;
    uint8_t *pixel(int32_t x, int32_t y);

    // Component c of pixel (x, y) as a float; half components are widened
    // exactly, and setting one rounds to the nearest half.
    float component(int32_t x, int32_t y, int c) const;
    void setComponent(int32_t x, int32_t y, int c, float value);

    // True when the values are scene-linear light (OpenEXR, float TIFF), so
    // that colour needs a display transform before the driver sees it; false
    // for display values (the demo, integer PNG and TIFF, JPEG). False by
    // default.
    bool sceneLinear() const { return linearValues; }
    void setSceneLinear(bool linear) { linearValues = linear; }

    // The most memory that making the plane took at once, in bytes, its own
    // storage included, as the source that made it counts: a plane made in
    // bands, or reduced from a larger picture, took more than it holds.
    // ZR_ReadAheadSource reads no more frames at once than fit its budget
    // by this count. The plane's storage when no source says more; reset
    // forgets what was said.
    uint64_t readingMemory() const;
    void setReadingMemory(uint64_t bytes) { statedMemory = bytes; }

private:
    void remake(std::string name, int32_t width, int32_t height, int components,
                ZR_ComponentType type, bool zeroed);

    std::string planeName;
    int32_t planeWidth = 0;
    int32_t planeHeight = 0;
    int componentCount = 0;
    ZR_ComponentType componentType = ZR_ComponentType::Float32;
    std::vector<uint8_t> pixels;
    bool linearValues = false;
    uint64_t statedMemory = 0;
};
