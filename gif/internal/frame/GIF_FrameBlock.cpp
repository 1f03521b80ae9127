/*
 * Writes one frame as a GIF block: graphic control extension, image descriptor, local colour
 * table, then the LZW image data. One set of templates serves both targets, file and memory
 * buffer, so the two get the same bytes. Each step runs only if the one before succeeded, so a
 * false result can leave part of a block written.
 */
#include "frame/GIF_FrameBlock.h"

#include "format/GIF_ByteBuffer.h"
#include "format/GIF_Format.h"
#include "lzw/GIF_CodeTree.h"
#include "lzw/GIF_ImageData.h"

namespace {

// 2^depth entries: entry 0 as black, then entries 1 .. 2^depth - 1.
template <typename Target>
bool writeColourTable(const GIF_ColourTable &table, Target *target)
{
    // Sized for depth 8, the largest; the zeros supply entry 0, which the loop skips.
    uint8_t bytes[3 * GIF_Format::indexCount] = {};
    const int32_t entries = 1 << table.depth;
    for (int32_t i = 1; i < entries; ++i) {
        bytes[i * 3] = table.red[i];
        bytes[i * 3 + 1] = table.green[i];
        bytes[i * 3 + 2] = table.blue[i];
    }
    return GIF_ByteOutput::write(target, bytes, size_t(entries) * 3);
}

template <typename Target>
bool writeFrameHeaderTo(Target *target, int32_t left, int32_t top, int32_t width, int32_t height,
                        int32_t delay, const GIF_ColourTable &table, bool restore)
{
    // Bytes 0 to 7 are the extension, 8 to 17 the descriptor.
    uint8_t block[18] = {GIF_Format::extensionIntroducer, GIF_Format::graphicControlLabel,
                         GIF_Format::graphicControlSize,
                         restore ? GIF_Format::restoringControlFlags
                                 : GIF_Format::graphicControlFlags};
    GIF_Format::putField(block + 4, delay);
    block[6] = GIF_Format::transparentIndex;
    block[7] = GIF_Format::blockTerminator;
    block[8] = GIF_Format::imageSeparator;
    GIF_Format::putField(block + 9, left);
    GIF_Format::putField(block + 11, top);
    GIF_Format::putField(block + 13, width);
    GIF_Format::putField(block + 15, height);
    // Depth must be 1 to 8: depth 8 gives 0x80 + 7 = 0x87, announcing the 256 entries that
    // writeColourTable then writes.
    block[17] = uint8_t(GIF_Format::localTableFlag + table.depth - 1);
    return GIF_ByteOutput::write(target, block, sizeof block) && writeColourTable(table, target);
}

// `mapped` is the rectangle's first pixel, its rows `stride` pixels apart.
template <typename Target>
bool writeFrameBlockTo(Target *target, const uint8_t *mapped, int32_t stride, int32_t left,
                       int32_t top, int32_t width, int32_t height, int32_t delay,
                       const GIF_ColourTable &table, GIF_CodeTree &tree, bool restore)
{
    return writeFrameHeaderTo(target, left, top, width, height, delay, table, restore) &&
           writeImageData(target, mapped, stride, width, height, table.depth, tree);
}

const uint8_t *rectangleStart(const uint8_t *canvas, int32_t stride, int32_t left, int32_t top)
{
    // Widened before multiplying, since a large canvas passes 32 bits. With stride 100, left 10
    // and top 2 the offset is (200 + 10) * 4 = 840 bytes.
    return canvas + (int64_t(top) * stride + left) * 4;
}

}  // namespace

bool writeFrameBlock(std::FILE *file, const uint8_t *mapped, int32_t left, int32_t top,
                     int32_t width, int32_t height, int32_t delay, const GIF_ColourTable &table)
{
    // Here the pixels hold the rectangle alone, so its width is also the stride, and left and top
    // only go into the descriptor. The tree lasts for this one call; the overloads below borrow
    // the caller's.
    GIF_CodeTree tree;
    return writeFrameBlockTo(file, mapped, width, left, top, width, height, delay, table, tree,
                             false);
}

bool writeFrameBlock(std::FILE *file, const uint8_t *canvas, int32_t stride, int32_t left,
                     int32_t top, int32_t width, int32_t height, int32_t delay,
                     const GIF_ColourTable &table, GIF_CodeTree &tree, bool restore)
{
    return writeFrameBlockTo(file, rectangleStart(canvas, stride, left, top), stride, left, top,
                             width, height, delay, table, tree, restore);
}

bool writeFrameBlock(GIF_ByteBuffer *buffer, const uint8_t *canvas, int32_t stride, int32_t left,
                     int32_t top, int32_t width, int32_t height, int32_t delay,
                     const GIF_ColourTable &table, GIF_CodeTree &tree, bool restore)
{
    return writeFrameBlockTo(buffer, rectangleStart(canvas, stride, left, top), stride, left, top,
                             width, height, delay, table, tree, restore);
}

bool writeFrameHeader(GIF_ByteBuffer *buffer, int32_t left, int32_t top, int32_t width,
                      int32_t height, int32_t delay, const GIF_ColourTable &table, bool restore)
{
    // Stops after the colour table: the caller must append image data of the same width, height
    // and depth to complete the block.
    return writeFrameHeaderTo(buffer, left, top, width, height, delay, table, restore);
}
