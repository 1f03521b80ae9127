#pragma once

#include "format/GIF_ByteBuffer.h"
#include "format/GIF_Format.h"
#include "lzw/GIF_BitPacker.h"
#include "lzw/GIF_CodeTree.h"

#include <cstdint>

// The LZW code stream of one image and the string table's size and code
// width beside it, as the lossless and the lossy coder both write it: the
// minimum code size and a clear code first, each code at the current width
// with its string entered, a fresh table as soon as code 4095 is assigned,
// and the closing codes. The tree is the caller's and is left zeroed by
// finish.
template <typename Target>
class GIF_CodeStream {
public:
    GIF_CodeStream(Target *to, int32_t bits, GIF_CodeTree &codes)
        : target(to), tree(codes), depth(bits), clear(1u << bits), end(clear + 1),
          firstCode(int32_t(end) + 1), codeSize(depth + 1), threshold(1 << codeSize),
          lastCode(int32_t(end))
    {
        written = GIF_ByteOutput::put(target, uint8_t(depth));
        packer.putCode(target, clear, depth + 1);
    }

    uint32_t clearCode() const { return clear; }

    // Writes `code` and enters the string `slot` names, `code` followed by
    // the next index: the code it is entered as. Entered as
    // GIF_Format::largestCode, it fills the table, which then starts afresh.
    int32_t put(uint32_t code, uint32_t slot)
    {
        packer.putCode(target, code, codeSize);
        ++lastCode;
        const int32_t entered = lastCode;
        tree.assign(slot, lastCode);
        if (lastCode >= threshold) {
            ++codeSize;
            threshold *= 2;
        }
        if (lastCode == GIF_Format::largestCode) {
            packer.putCode(target, clear, codeSize);
            tree.clear(firstCode, lastCode);
            codeSize = depth + 1;
            threshold = 1 << codeSize;
            lastCode = int32_t(end);
        }
        return entered;
    }

    // Writes the last string's code, the closing clear and end codes and the
    // terminator, and zeroes the tree for the next image; false when a write
    // failed.
    bool finish(uint32_t code)
    {
        packer.putCode(target, code, codeSize);
        tree.clear(firstCode, lastCode);
        // A decoder enters a string for the last code as well, one more than
        // this side has assigned. When that entry fills the current width,
        // the decoder reads the next code one bit wider (up to 12 bits), so
        // the closing clear code goes out at that width.
        const bool decoderWidened = lastCode == threshold - 1 && codeSize < GIF_Format::widestCode;
        packer.putCode(target, clear, decoderWidened ? codeSize + 1 : codeSize);
        packer.putCode(target, end, depth + 1);
        if (packer.bitIndex != 0)
            packer.putCode(target, 0, 8 - packer.bitIndex);
        if (packer.subBlockLength != 0)
            packer.flushSubBlock(target);
        if (!GIF_ByteOutput::put(target, GIF_Format::blockTerminator))
            written = false;
        return written && packer.good();
    }

private:
    Target *const target;
    GIF_CodeTree &tree;
    GIF_BitPacker packer;
    const int32_t depth;
    const uint32_t clear;
    const uint32_t end;
    const int32_t firstCode;
    int codeSize;
    int32_t threshold;
    int32_t lastCode;
    bool written = false;
};
