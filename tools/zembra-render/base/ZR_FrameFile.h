#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

// What the file sources share about the one file that holds a frame: how
// messages name it, the checks before it is opened, the limits on what it
// may claim and the message when its memory cannot be had.

// "frame 12, \"shot.0012.png\"", the start of every message about the file.
std::string ZR_frameFileLabel(int frame, const std::string &path);

// True when path exists and is a regular file; otherwise false with
// "LABEL: no such file" or "LABEL: not a file".
bool ZR_checkFrameFile(const std::string &label, const std::string &path, std::string &message);

// True when a picture of this size can become a GIF frame: at most
// GIF_maxCanvasSide pixels on a side and at most GIF_maxFrameBytes as the
// node's four bytes per pixel (GIF_Limits.h). Checked before any pixel
// memory is taken, so that a small file claiming a huge picture fails at
// once.
bool ZR_checkPictureSize(const std::string &label, uint64_t width, uint64_t height,
                         std::string &message);

// True when a picture whose pixels take decodedBytes (at the file's own
// sample size) can come out of a file of fileBytes, whose compression makes
// at most maxRatio bytes out of one. A small file that claims a huge picture
// is refused this way before the picture's memory is taken.
bool ZR_checkDecodedSize(const std::string &label, uint64_t decodedBytes, uint64_t fileBytes,
                         uint64_t maxRatio, std::string &message);

// The most memory that reading one frame may take, at every step from the
// file's bytes to the plane the node is given: 2 GiB holds a 16384 x 8192
// picture of four float channels, beyond any plate a preview is made from,
// and keeps a frame of a hostile file, and the frames read ahead and those
// the node encodes at once together (ZR_splitFrameMemory), within what a
// workstation or a farm slot can give.
constexpr uint64_t ZR_maxFrameMemory = uint64_t(2) << 30;

// True when reading a frame takes at most ZR_maxFrameMemory bytes;
// otherwise false with "LABEL: reading the frame takes N bytes, more than
// the 2147483648 a frame may take".
bool ZR_checkFrameMemory(const std::string &label, uint64_t bytes, std::string &message);

// Memory a reader asked for by size and could not have. what() is "not
// enough memory for WHAT (N bytes)", WHAT saying what it was for, as "the
// 4096 x 2160 plane \"C\"".
class ZR_FrameMemoryShortage : public std::bad_alloc {
public:
    ZR_FrameMemoryShortage(const std::string &what, uint64_t bytes);

    const char *what() const noexcept override;

private:
    std::string text;
};

// count value-initialised elements in values, or ZR_FrameMemoryShortage
// naming what and the bytes.
template <typename T>
void ZR_takeFrameMemory(std::vector<T> &values, size_t count, const std::string &what)
{
    try {
        values.assign(count, T());
    } catch (const std::bad_alloc &) {
        throw ZR_FrameMemoryShortage(what, uint64_t(count) * sizeof(T));
    }
}

// What read, the reading of one frame's file, gives. Memory running out on
// the way becomes false with "LABEL: not enough memory for WHAT (N bytes)"
// when the reader named what it took (ZR_FrameMemoryShortage), or else
// "LABEL: cannot read the file: not enough memory", so that a file source
// never throws for it.
bool ZR_readWithinMemory(const std::string &label, std::string &message,
                         const std::function<bool()> &read);
