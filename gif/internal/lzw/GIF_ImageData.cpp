/*
 * Turns the palette indices of a pixel rectangle into an LZW code stream by greedy longest match.
 * All entry points meet in encodeRows, which picks the loop for the row layout. That loop extends
 * the current string through the code tree and hands each string that cannot grow to
 * GIF_CodeStream, which writes it and keeps the table.
 */
#include "lzw/GIF_ImageData.h"

#include "format/GIF_ByteBuffer.h"
#include "format/GIF_Format.h"
#include "lzw/GIF_CodeStream.h"
#include "lzw/GIF_CodeTree.h"

#include <cstdlib>

namespace {

// Rows of `width` pixels, `stride` pixels apart from the start of one to the
// next. A whole frame (`packed`: stride equals width) has a loop of its own
// that walks the pixels straight through, as the code stream's inner loop
// is the one LZW spends its time in.
template <bool packed, typename Target>
bool encodeImageData(Target *target, const uint8_t *mapped, int32_t stride, int32_t width,
                     int32_t height, int32_t depth, GIF_CodeTree &tree)
{
    if (width < 1 || height < 1 || depth < GIF_Format::smallestCodeDepth ||
        depth > GIF_Format::largestDepth)
        return false;
    if (!tree.allocate())
        return false;

    // The constructor already writes the code size and a clear code, so both checks above must
    // come first.
    GIF_CodeStream<Target> stream(target, depth, tree);

    const int64_t rowBytes = int64_t(stride) * 4;
    const int64_t count = int64_t(width) * int64_t(height);
    const uint8_t *row = mapped;
    int64_t column = 0;
    // A single index is its own code, so the first pixel needs no look-up.
    uint32_t currentCode = mapped[3];
    for (int64_t i = 1; i < count; ++i) {
        // Packed, row stays at the first pixel and column counts through the whole frame, hence
        // its 64 bits.
        if constexpr (packed) {
            column = i;
        } else if (++column == width) {
            row += rowBytes;
            column = 0;
        }
        const uint32_t index = row[column * 4 + 3];
        const uint32_t slot = GIF_CodeTree::slotOf(currentCode, index);
        const uint32_t longer = tree.find(slot);
        if (longer != 0) {
            currentCode = longer;
            continue;
        }
        // With depth 3, indices 5 5 5 5 write 5 (entering 5 5 as 10), then 10, and finish writes
        // the last 5.
        stream.put(currentCode, slot);
        currentCode = index;
    }
    // Reached even after a failed write, so the caller's tree is zeroed for its next image.
    return stream.finish(currentCode);
}

template <typename Target>
bool encodeRows(Target *target, const uint8_t *mapped, int32_t stride, int32_t width,
                int32_t height, int32_t depth, GIF_CodeTree &tree)
{
    if (stride == width)
        return encodeImageData<true>(target, mapped, stride, width, height, depth, tree);
    return encodeImageData<false>(target, mapped, stride, width, height, depth, tree);
}

}  // namespace

bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t width, int32_t height,
                    int32_t depth)
{
    GIF_CodeTree tree;
    return encodeRows(file, mapped, width, width, height, depth, tree);
}

bool writeImageData(std::FILE *file, const uint8_t *mapped, int32_t stride, int32_t width,
                    int32_t height, int32_t depth, GIF_CodeTree &tree)
{
    return encodeRows(file, mapped, stride, width, height, depth, tree);
}

bool writeImageData(GIF_ByteBuffer *buffer, const uint8_t *mapped, int32_t stride, int32_t width,
                    int32_t height, int32_t depth, GIF_CodeTree &tree)
{
    return encodeRows(buffer, mapped, stride, width, height, depth, tree);
}
