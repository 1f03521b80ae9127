#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the encoder's files can hold and how its temporary files are named,
// for every part that must agree with the encoder about them.

// The widest and tallest canvas: GIF counts a screen's and a frame's sides
// in 16-bit fields.
constexpr int32_t GIF_maxCanvasSide = 65535;

// The longest a frame may show, in hundredths of a second: GIF counts a
// frame's delay in a 16-bit field too.
constexpr int32_t GIF_maxDelay = 65535;

// Whether a frame delay fits its field.
constexpr bool GIF_isDelay(int32_t delay) { return delay >= 0 && delay <= GIF_maxDelay; }

// The most bytes one RGBA frame (width x height x 4) may take: the driver
// counts a frame's size in 32 bits.
constexpr uint64_t GIF_maxFrameBytes = 4294967295u;

// The most threads an encoder runs: each frame in flight holds two frames'
// worth of memory, which beyond this many no longer buys speed.
constexpr int32_t GIF_maxThreads = 64;

// A writer encodes into a temporary file beside its target, named "." + the
// target's file name + ".zembra-" + 8 lowercase hexadecimal digits + ".tmp".
// Of a long target name only the first GIF_keptNameBytes go into it, so that
// the name stays within the 255 bytes that file systems commonly allow.
constexpr size_t GIF_keptNameBytes = 200;

namespace GIF_TemporaryName {

const char mark[] = ".zembra-";
const char end[] = ".tmp";
const size_t digitCount = 8;

// The temporary name for a target named `targetName`, with `draw` as its
// digits.
inline std::string of(const std::string &targetName, uint32_t draw)
{
    static const char digits[] = "0123456789abcdef";
    std::string name = "." + targetName.substr(0, GIF_keptNameBytes) + mark;
    for (int shift = 28; shift >= 0; shift -= 4)
        name += digits[(draw >> shift) & 0xF];
    return name + end;
}

// Whether `name` has the form of a temporary name, of any target.
inline bool matches(const std::string &name)
{
    const size_t markSize = sizeof mark - 1;
    const size_t endSize = sizeof end - 1;
    // ".", at least one byte of the target's name, the mark, digits, end.
    if (name.size() < 2 + markSize + digitCount + endSize || name[0] != '.')
        return false;
    const size_t digitsAt = name.size() - endSize - digitCount;
    if (name.compare(name.size() - endSize, endSize, end) != 0 ||
        name.compare(digitsAt - markSize, markSize, mark) != 0)
        return false;
    for (size_t i = digitsAt; i < digitsAt + digitCount; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Whether `name` is a temporary name for a target named `targetName`.
inline bool matchesTarget(const std::string &name, const std::string &targetName)
{
    const std::string kept = targetName.substr(0, GIF_keptNameBytes);
    return matches(name) &&
           name.size() == 1 + kept.size() + (sizeof mark - 1) + digitCount + (sizeof end - 1) &&
           name.compare(1, kept.size(), kept) == 0;
}

}  // namespace GIF_TemporaryName
