#pragma once

#include <SYS/SYS_Visibility.h>

#include <cstdint>

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using exint = std::int64_t;

using fpreal32 = float;
using fpreal64 = double;
// Host times and parameter values.
using fpreal = double;

// A 16-bit IEEE 754 half. The kit stores halves as their bits and widens them
// through a table indexed by those bits.
class SYS_API fpreal16 {
public:
    fpreal16() = default;
    explicit fpreal16(uint16 bits) : myBits(bits) {}

    uint16 bits() const { return myBits; }
    float toFloat() const { return _toFloat[myBits]; }

    // The value of every half, by its 16 bits: zeros, subnormals, normals,
    // infinities and NaNs, both signs.
    static const float _toFloat[1 << 16];

private:
    uint16 myBits = 0;
};
