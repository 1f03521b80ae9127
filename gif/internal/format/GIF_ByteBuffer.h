#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Bytes of a frame block collected in memory borrowed from its owner, so that
// a worker can encode a frame while another frame's block goes to the file.
// Never grows: a write past the end is refused and remembered, which the
// owner rules out by lending at least frameBlockBound bytes.
class GIF_ByteBuffer {
public:
    GIF_ByteBuffer(uint8_t *bytes, size_t size) : memory(bytes), capacity(size) {}

    bool write(const uint8_t *bytes, size_t count)
    {
        if (count > capacity - length) {
            overflowed = true;
            return false;
        }
        std::memcpy(memory + length, bytes, count);
        length += count;
        return true;
    }

    bool put(uint8_t byte) { return write(&byte, 1); }

    const uint8_t *data() const { return memory; }
    size_t size() const { return length; }
    bool good() const { return !overflowed; }

    // The most bytes that one frame block of `pixels` pixels can take: 18
    // bytes of extension and descriptor, at most 768 of colour table, the
    // minimum code size and the terminator, and the code stream. That holds
    // at most one code per pixel plus the leading, closing and end codes and
    // one clear code per 3838 codes assigned, 12 bits each, and one length
    // byte per 255 bytes: below 1.52 bytes a pixel and a few bytes more.
    static size_t frameBlockBound(size_t pixels)
    {
        return 18 + 768 + 2 + 64 + pixels + pixels / 2 + pixels / 64;
    }

private:
    uint8_t *const memory;
    const size_t capacity;
    size_t length = 0;
    bool overflowed = false;
};

// Where the writing layers send their bytes: the open file or a buffer.
namespace GIF_ByteOutput {

inline bool put(std::FILE *file, uint8_t byte) { return std::fputc(byte, file) != EOF; }

inline bool write(std::FILE *file, const uint8_t *bytes, size_t count)
{
    return std::fwrite(bytes, 1, count, file) == count;
}

inline bool put(GIF_ByteBuffer *buffer, uint8_t byte) { return buffer->put(byte); }

inline bool write(GIF_ByteBuffer *buffer, const uint8_t *bytes, size_t count)
{
    return buffer->write(bytes, count);
}

}  // namespace GIF_ByteOutput
