#include <SYS/SYS_Types.h>

#include <limits>

namespace {

// Exact for every finite half: a half's value is its significand times a
// power of two that a float holds without rounding.
constexpr float halfValue(uint32 bits)
{
    const bool negative = (bits & 0x8000u) != 0;
    const uint32 exponent = (bits >> 10) & 0x1fu;
    const uint32 mantissa = bits & 0x3ffu;
    float magnitude = 0.0f;
    if (exponent == 0x1fu) {
        magnitude = mantissa == 0 ? std::numeric_limits<float>::infinity()
                                  : std::numeric_limits<float>::quiet_NaN();
    } else {
        // 2^-24 is the weight of a subnormal's lowest bit; each exponent step
        // above 1 doubles it.
        float weight = 1.0f / 16777216.0f;
        for (uint32 e = 1; e < exponent; ++e)
            weight *= 2.0f;
        const uint32 significand = exponent == 0 ? mantissa : (mantissa | 0x400u);
        magnitude = static_cast<float>(significand) * weight;
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace

// Spelled out by the preprocessor so that the table is a constant, built by
// the compiler and in place before any code of a plug-in runs.
#define SYS_HALF_1(b) halfValue(b),
#define SYS_HALF_4(b) SYS_HALF_1(b) SYS_HALF_1((b) + 1) SYS_HALF_1((b) + 2) SYS_HALF_1((b) + 3)
#define SYS_HALF_16(b) SYS_HALF_4(b) SYS_HALF_4((b) + 4) SYS_HALF_4((b) + 8) SYS_HALF_4((b) + 12)
#define SYS_HALF_64(b)                                                                             \
    SYS_HALF_16(b) SYS_HALF_16((b) + 16) SYS_HALF_16((b) + 32) SYS_HALF_16((b) + 48)
#define SYS_HALF_256(b)                                                                            \
    SYS_HALF_64(b) SYS_HALF_64((b) + 64) SYS_HALF_64((b) + 128) SYS_HALF_64((b) + 192)
#define SYS_HALF_1024(b)                                                                           \
    SYS_HALF_256(b) SYS_HALF_256((b) + 256) SYS_HALF_256((b) + 512) SYS_HALF_256((b) + 768)
#define SYS_HALF_4096(b)                                                                           \
    SYS_HALF_1024(b) SYS_HALF_1024((b) + 1024) SYS_HALF_1024((b) + 2048) SYS_HALF_1024((b) + 3072)
#define SYS_HALF_16384(b)                                                                          \
    SYS_HALF_4096(b) SYS_HALF_4096((b) + 4096) SYS_HALF_4096((b) + 8192) SYS_HALF_4096((b) + 12288)
#define SYS_HALF_65536(b)                                                                          \
    SYS_HALF_16384(b)                                                                              \
    SYS_HALF_16384((b) + 16384) SYS_HALF_16384((b) + 32768) SYS_HALF_16384((b) + 49152)

const float fpreal16::_toFloat[1 << 16] = {SYS_HALF_65536(0u)};
