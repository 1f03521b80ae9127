/*
 * Holds a plane's pixels as one tightly packed byte vector and computes each address from width,
 * component count and component type. The constructor and both resets get their size from
 * byteCount, which refuses bad arguments before anything is allocated. Both resets go through
 * remake, which reuses storage between frames. Component access copies bits in and out of the
 * bytes, converting between half and float where needed.
 */
#include "ZR_Plane.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

bool ZR_Plane::byteCount(int32_t width, int32_t height, int components, ZR_ComponentType type,
                         size_t &bytes)
{
    // A zero width or height is accepted and gives a plane of 0 bytes.
    if (width < 0 || height < 0 || components < 1 || components > 4)
        return false;
    const size_t pixelSize = size_t(components) * (type == ZR_ComponentType::Half ? 2u : 4u);
    size_t count;
    // Each product is checked before the next uses it. A 1920 x 1080 plane of three halves takes
    // 2073600 * 6 = 12441600 bytes.
    return !__builtin_mul_overflow(size_t(width), size_t(height), &count) &&
           !__builtin_mul_overflow(count, pixelSize, &bytes) &&
           bytes <= std::vector<uint8_t>().max_size();
}

ZR_Plane::ZR_Plane(std::string name, int32_t width, int32_t height, int components,
                   ZR_ComponentType type)
    : planeName(std::move(name)), planeWidth(width), planeHeight(height),
      componentCount(components), componentType(type)
{
    size_t bytes;
    if (!byteCount(width, height, components, type, bytes))
        throw std::length_error("plane size out of range");
    pixels.assign(bytes, 0);
}

void ZR_Plane::reset(std::string name, int32_t width, int32_t height, int components,
                     ZR_ComponentType type)
{
    remake(std::move(name), width, height, components, type, true);
}

void ZR_Plane::resetUnfilled(std::string name, int32_t width, int32_t height, int components,
                             ZR_ComponentType type)
{
    remake(std::move(name), width, height, components, type, false);
}

void ZR_Plane::remake(std::string name, int32_t width, int32_t height, int components,
                      ZR_ComponentType type, bool zeroed)
{
    size_t bytes;
    // Checked before any member changes, so a throw leaves the old plane whole.
    if (!byteCount(width, height, components, type, bytes))
        throw std::length_error("plane size out of range");
    if (bytes > pixels.capacity()) {
        // Grown in a new vector, so that a failed allocation changes nothing.
        std::vector<uint8_t> larger(bytes, 0);
        // The old storage moves into larger and is freed at the end of this block, so both exist
        // for a moment while growing.
        pixels.swap(larger);
    } else if (zeroed)
        pixels.assign(bytes, 0);
    else
        pixels.resize(bytes);
    // Nothing from here on throws, so the description always matches the bytes sized above.
    planeName = std::move(name);
    planeWidth = width;
    planeHeight = height;
    componentCount = components;
    componentType = type;
    linearValues = false;
    statedMemory = 0;
}

uint64_t ZR_Plane::readingMemory() const
{
    // Capacity, not size, counts: a plane reset to a smaller picture still holds the memory of the
    // larger one.
    return std::max<uint64_t>(statedMemory, pixels.capacity());
}

int ZR_Plane::dataFormat() const
{
    return componentType == ZR_ComponentType::Half ? halfFormat : floatFormat;
}

int ZR_Plane::packing() const
{
    // The host has no packing code 2 for two components: 2 is a layout of
    // its own that drivers do not read.
    return componentCount <= 2 ? componentCount - 1 : componentCount;
}

size_t ZR_Plane::componentBytes() const { return componentType == ZR_ComponentType::Half ? 2 : 4; }

size_t ZR_Plane::pixelBytes() const { return componentBytes() * size_t(componentCount); }

const uint8_t *ZR_Plane::pixel(int32_t x, int32_t y) const
{
    // Nothing checks x and y. The size_t casts keep the product out of 32-bit arithmetic. For a
    // 100 wide plane of three halves, pixel (5, 2) starts at byte (2 * 100 + 5) * 6 = 1230.
    return pixels.data() + (size_t(y) * size_t(planeWidth) + size_t(x)) * pixelBytes();
}

uint8_t *ZR_Plane::pixel(int32_t x, int32_t y)
{
    return pixels.data() + (size_t(y) * size_t(planeWidth) + size_t(x)) * pixelBytes();
}

float ZR_Plane::component(int32_t x, int32_t y, int c) const
{
    const uint8_t *at = pixel(x, y) + size_t(c) * componentBytes();
    if (componentType == ZR_ComponentType::Half) {
        uint16_t bits;
        std::memcpy(&bits, at, sizeof bits);
        Imath::half h;
        h.setBits(bits);
        return float(h);
    }
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void ZR_Plane::setComponent(int32_t x, int32_t y, int c, float value)
{
    uint8_t *at = pixel(x, y) + size_t(c) * componentBytes();
    if (componentType == ZR_ComponentType::Half) {
        // Values too large for a half, from 65520 up in magnitude, become infinity.
        const uint16_t bits = Imath::half(value).bits();
        std::memcpy(at, &bits, sizeof bits);
        return;
    }
    std::memcpy(at, &value, sizeof value);
}
