#include "lzw/GIF_LossyImageData.h"

#include "base/GIF_ColourDistance.h"
#include "format/GIF_ByteBuffer.h"
#include "format/GIF_Format.h"
#include "lzw/GIF_CodeStream.h"
#include "lzw/GIF_ImageData.h"

namespace {

// The code stream with the child lists kept beside its tree.
class CodeStream {
public:
    CodeStream(GIF_ByteBuffer *to, int32_t bits, GIF_CodeTree &codes, GIF_ChildList &lists)
        : stream(to, bits, codes), children(lists)
    {
        children.clear(stream.clearCode());
    }

    // Writes `code` and enters the string `slot` names, `code` followed by
    // `index`.
    void put(uint32_t code, uint32_t slot, uint32_t index)
    {
        const int32_t entered = stream.put(code, slot);
        children.add(code, entered, index);
        if (entered == GIF_Format::largestCode)
            children.clear(stream.clearCode());
    }

    bool finish(uint32_t code) { return stream.finish(code); }

private:
    GIF_CodeStream<GIF_ByteBuffer> stream;
    GIF_ChildList &children;
};

// A pixel of the rectangle, by its byte offset from the first pixel (the
// same in mapped, target and screen) and its column, moved along the
// reading order.
struct Cursor {
    int64_t at;
    int32_t column;
};

// The rectangle's pixels and what a string may show at each.
class Pixels {
public:
    Pixels(GIF_LossyPixels &of, const GIF_ColourTable &table) : pixels(of)
    {
        for (int32_t index = 0; index < (1 << table.depth); ++index) {
            colours[index][0] = table.red[index];
            colours[index][1] = table.green[index];
            colours[index][2] = table.blue[index];
        }
        // A bound beyond the largest distance accepts every index already;
        // clamped to it, the sum of a distance and the bound stays within
        // 32 bits.
        const int32_t largestDistance = GIF_ColourDistance::of(255, 255, 255);
        bound = of.bound < largestDistance ? of.bound : largestDistance;
        gap = int64_t(of.stride - of.width) * 4;
    }

    void advance(Cursor &cursor) const
    {
        cursor.at += 4;
        if (++cursor.column == pixels.width) {
            cursor.column = 0;
            cursor.at += gap;
        }
    }

    void retreat(Cursor &cursor) const
    {
        cursor.at -= 4;
        if (cursor.column-- == 0) {
            cursor.column = pixels.width - 1;
            cursor.at -= gap;
        }
    }

    uint32_t chosen(const Cursor &cursor) const { return pixels.mapped[cursor.at + 3]; }

    const uint8_t *colourOf(uint32_t index, const Cursor &cursor) const
    {
        return index == GIF_Format::transparentIndex ? pixels.screen + cursor.at : colours[index];
    }

    // The largest distance from the pixel's target that an index may show
    // in place of its chosen index.
    int32_t limit(const Cursor &cursor) const
    {
        return GIF_ColourDistance::between(pixels.mapped + cursor.at, pixels.target + cursor.at) +
               bound;
    }

    int32_t distance(uint32_t index, const Cursor &cursor) const
    {
        // Before a file's first frame nothing is on screen: index 0 would
        // show the page behind the picture.
        if (index == GIF_Format::transparentIndex && pixels.screen == nullptr)
            return INT32_MAX;
        if (pixels.movable != nullptr && pixels.movable[cursor.at / 4] == 0 &&
            index != chosen(cursor))
            return INT32_MAX;
        return GIF_ColourDistance::between(colourOf(index, cursor), pixels.target + cursor.at);
    }

    // The index a string starts with at the pixel: the transparent one
    // where it may stand, as the screen needs no colours of the table and
    // its runs make long strings; else the chosen one. It is decided before
    // the string is searched, as the entry of the string before ends with
    // it and may already be part of this one.
    uint32_t root(const Cursor &cursor) const
    {
        const uint32_t index = chosen(cursor);
        if (index != GIF_Format::transparentIndex &&
            distance(GIF_Format::transparentIndex, cursor) <= limit(cursor))
            return GIF_Format::transparentIndex;
        return index;
    }

    void show(uint32_t index, const Cursor &cursor)
    {
        uint8_t *pixel = pixels.mapped + cursor.at;
        const uint8_t *colour = colourOf(index, cursor);
        pixel[0] = colour[0];
        pixel[1] = colour[1];
        pixel[2] = colour[2];
        pixel[3] = uint8_t(index);
    }

private:
    GIF_LossyPixels &pixels;
    uint8_t colours[GIF_Format::indexCount][4];
    int32_t bound;
    int64_t gap;
};

// The longest string of the table that may show the pixels from `start` on:
// a depth-first search from the root the string starts with through the
// children acceptable at each next pixel, each node's chosen child
// first and then its other children in list order. Of the strings of the
// greatest length the one whose colours lie nearest the targets (the least
// sum of distances) wins, the first found of those on a tie. No stack: the
// search climbs back through the parents, and a node's chosen child at the
// pixel tells where its list resumes.
class StringSearch {
public:
    StringSearch(const Pixels &of, const GIF_CodeTree &codes, const GIF_ChildList &lists)
        : pixels(of), tree(codes), children(lists)
    {
    }

    // The code of the longest string from `root` at the pixel at `start`
    // on, at most `room` pixels long, and its length; `start` moves on to
    // the pixel after it.
    uint32_t longest(uint32_t root, Cursor &start, int64_t room, int64_t &length) const
    {
        uint32_t best = root;
        int64_t bestLength = 1;
        int64_t bestError = 0;
        uint32_t node = root;
        int64_t nodeLength = 1;
        int64_t error = 0;
        Cursor cursor = start;
        pixels.advance(cursor);
        Cursor bestEnd = cursor;
        uint32_t next = nodeLength < room ? firstCandidate(node, cursor) : 0;
        for (;;) {
            if (next != 0) {
                node = next;
                ++nodeLength;
                error += pixels.distance(children.indexOf(node), cursor);
                pixels.advance(cursor);
                if (nodeLength > bestLength || (nodeLength == bestLength && error < bestError)) {
                    best = node;
                    bestLength = nodeLength;
                    bestError = error;
                    bestEnd = cursor;
                }
                next = nodeLength < room ? firstCandidate(node, cursor) : 0;
                continue;
            }
            if (node == root)
                break;
            const uint32_t child = node;
            node = children.parentOf(child);
            --nodeLength;
            pixels.retreat(cursor);
            error -= pixels.distance(children.indexOf(child), cursor);
            const uint32_t chosen = pixels.chosen(cursor);
            next = candidateFrom(children.indexOf(child) == chosen ? children.firstChild(node)
                                                                   : children.nextSibling(child),
                                 chosen, cursor);
        }
        start = bestEnd;
        length = bestLength;
        return best;
    }

private:
    uint32_t firstCandidate(uint32_t node, const Cursor &cursor) const
    {
        const uint32_t first = children.firstChild(node);
        if (first == 0)
            return 0;
        const uint32_t chosen = pixels.chosen(cursor);
        const uint32_t child = tree.find(GIF_CodeTree::slotOf(node, chosen));
        return child != 0 ? child : candidateFrom(first, chosen, cursor);
    }

    // The first child from `child` on along its list that is not the chosen
    // one and may stand at the cursor; 0 for none.
    uint32_t candidateFrom(uint32_t child, uint32_t chosen, const Cursor &cursor) const
    {
        if (child == 0)
            return 0;
        const int32_t limit = pixels.limit(cursor);
        for (; child != 0; child = children.nextSibling(child)) {
            const uint32_t index = children.indexOf(child);
            if (index != chosen && pixels.distance(index, cursor) <= limit)
                return child;
        }
        return 0;
    }

    const Pixels &pixels;
    const GIF_CodeTree &tree;
    const GIF_ChildList &children;
};

bool encodeLossy(GIF_ByteBuffer *buffer, GIF_LossyPixels &of, const GIF_ColourTable &table,
                 GIF_CodeTree &tree, GIF_ChildList &children)
{
    CodeStream stream(buffer, table.depth, tree, children);
    Pixels pixels(of, table);
    const StringSearch search(pixels, tree, children);
    const int64_t count = int64_t(of.width) * of.height;
    int64_t position = 0;
    Cursor cursor = {0, 0};
    uint32_t root = pixels.root(cursor);
    for (;;) {
        const Cursor start = cursor;
        int64_t length = 0;
        const uint32_t code = search.longest(root, cursor, count - position, length);
        pixels.show(root, start);
        Cursor last = cursor;
        uint32_t node = code;
        for (int64_t shown = length; shown > 1; --shown) {
            pixels.retreat(last);
            pixels.show(children.indexOf(node), last);
            node = children.parentOf(node);
        }
        position += length;
        if (position == count)
            return stream.finish(code);
        root = pixels.root(cursor);
        stream.put(code, GIF_CodeTree::slotOf(code, root), root);
    }
}

}  // namespace

bool GIF_LossyImageData::write(GIF_ByteBuffer *buffer, GIF_LossyPixels &pixels,
                               const GIF_ColourTable &table)
{
    if (pixels.width < 1 || pixels.height < 1 || table.depth < GIF_Format::smallestCodeDepth ||
        table.depth > GIF_Format::largestDepth || pixels.bound < 0)
        return false;
    if (!tree.allocate() || !children.allocate())
        return false;
    if (pixels.bound == 0)
        return writeImageData(buffer, pixels.mapped, pixels.stride, pixels.width, pixels.height,
                              table.depth, tree);
    return encodeLossy(buffer, pixels, table, tree, children);
}
