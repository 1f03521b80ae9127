#include "preview/GIF_PreviewCoder.h"

#include "base/GIF_ColourDistance.h"
#include "format/GIF_ByteBuffer.h"
#include "frame/GIF_CodedArea.h"
#include "frame/GIF_FrameBlock.h"
#include "lzw/GIF_ImageData.h"

#include <cstdlib>
#include <cstring>

namespace {

// Lloyd passes over the histogram: the first frame's table is the one a
// viewer looks at longest, so it gets the passes that still pay a little.
const int32_t firstFramePasses = 8;
const int32_t framePasses = 3;

// Frames apart at which a clip whose frames take lossy strings makes the
// lossless block beside the lossy one again, to see whether it still pays.
const int32_t weighingInterval = 8;

// Lossy strings through diffused pixels add their error to the pattern's,
// which no later pixel evens out: they take this share of the bound.
const int32_t diffusedLossyShare = 4;

// What markChanged finds of a pixel.
const uint8_t stays = 0;
const uint8_t moved = 1;
const uint8_t refinable = 2;

// The distance of `levels` on each channel, the levels growing from
// `atBest` at quality 100 by `perStep` for each step below it.
int32_t squaredLevels(int32_t quality, double atBest, double perStep)
{
    const double levels = atBest + (100 - quality) * perStep;
    const double weights = GIF_ColourDistance::redWeight + GIF_ColourDistance::greenWeight +
                           GIF_ColourDistance::blueWeight;
    return int32_t(weights * levels * levels + 0.5);
}

bool sameColour(const uint8_t *a, const uint8_t *b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void copyColour(uint8_t *to, const uint8_t *from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

int32_t clampChannel(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// The smallest depth the format codes whose table holds `entries`.
int32_t depthOfEntries(int32_t entries)
{
    int32_t depth = 2;
    while ((1 << depth) < entries)
        ++depth;
    return depth;
}

}  // namespace

// The resend distance grows as fast as the lossy bound: a pixel that a
// lossy string left off its source is then not sent again with the next
// frame, so that a lower quality never makes a larger file.
GIF_PreviewCoder::Distances GIF_PreviewCoder::distancesFor(int32_t quality)
{
    return {squaredLevels(quality, 2.5, 0.2), squaredLevels(quality, 0.0, 0.05),
            squaredLevels(quality, 0.0, 0.2), 6 * (100 - quality)};
}

GIF_PreviewCoder::~GIF_PreviewCoder() { release(); }

void GIF_PreviewCoder::release()
{
    std::free(screen);
    std::free(sent);
    std::free(changed);
    std::free(errors);
    std::free(mapped);
    std::free(spare);
    std::free(spareBlock);
    std::free(aimed);
    std::free(blockBytes);
    screen = mapped = spare = sent = changed = aimed = blockBytes = spareBlock = nullptr;
    errors = nullptr;
    blockCapacity = blockLength = 0;
}

bool GIF_PreviewCoder::start(int32_t width, int32_t height, const GIF_CodingOptions &options)
{
    release();
    if (width < 1 || height < 1)
        return false;
    const size_t pixels = size_t(width) * size_t(height);
    distances = distancesFor(options.quality);
    screen = static_cast<uint8_t *>(std::calloc(pixels, 4));
    changed = static_cast<uint8_t *>(std::malloc(pixels));
    blockCapacity = GIF_ByteBuffer::frameBlockBound(pixels);
    mapped = static_cast<uint8_t *>(std::malloc(pixels * 4));
    blockBytes = static_cast<uint8_t *>(std::malloc(blockCapacity));
    // Lossless blocks need no second mapping to weigh against.
    if (distances.lossy > 0) {
        spare = static_cast<uint8_t *>(std::malloc(pixels * 4));
        spareBlock = static_cast<uint8_t *>(std::malloc(blockCapacity));
    }
    if (screen == nullptr || changed == nullptr || mapped == nullptr || blockBytes == nullptr ||
        (distances.lossy > 0 && (spare == nullptr || spareBlock == nullptr))) {
        release();
        return false;
    }
    canvasWidth = width;
    canvasHeight = height;
    crop = options.crop;
    framesCoded = 0;
    lastTookLossy = true;
    return true;
}

void GIF_PreviewCoder::markChanged(const uint8_t *rgba, bool diffusion)
{
    const int64_t count = int64_t(canvasWidth) * canvasHeight;
    if (framesCoded == 0) {
        std::memset(changed, moved, size_t(count));
        return;
    }
    const int32_t resend = distances.resend;
    if (!diffusion) {
        for (int64_t p = 0; p < count; ++p)
            changed[p] =
                GIF_ColourDistance::between(rgba + p * 4, screen + p * 4) > resend ? moved : stays;
        return;
    }
    // Diffusion's screen differs from its source by design, so a diffused
    // pixel is judged by how far its source has moved since it was sent.
    const bool refining = framesCoded < GIF_PreviewCoder::refiningFrames;
    for (int64_t p = 0; p < count; ++p) {
        const uint8_t *source = rgba + p * 4;
        if (GIF_ColourDistance::between(source, sent + p * 4) > resend)
            changed[p] = moved;
        else if (refining && GIF_ColourDistance::between(source, screen + p * 4) > resend)
            changed[p] = refinable;
        else
            changed[p] = stays;
    }
}

bool GIF_PreviewCoder::chooseTable(int32_t depth)
{
    int32_t entries = 0;
    if (!palette.build(depth, framesCoded == 0 ? firstFramePasses : framePasses, table, entries))
        return false;
    table.depth = depthOfEntries(entries);
    tableEntries = entries;
    return nearest.reset(table, entries);
}

void GIF_PreviewCoder::mapByNearest(int64_t p, const uint8_t *source)
{
    const uint8_t *shown = screen + p * 4;
    uint8_t *out = mapped + p * 4;
    int32_t distance = 0;
    const int32_t index = nearest.find(source[0], source[1], source[2], distance);
    const uint8_t entry[3] = {table.red[index], table.green[index], table.blue[index]};
    if (framesCoded > 0 &&
        (sameColour(entry, shown) ||
         GIF_ColourDistance::between(source, shown) <= distance + distances.slack)) {
        keep(p);
        return;
    }
    copyColour(out, entry);
    out[3] = uint8_t(index);
    if (sent != nullptr)
        copyColour(sent + p * 4, source);
}

void GIF_PreviewCoder::keep(int64_t p)
{
    uint8_t *out = mapped + p * 4;
    copyColour(out, screen + p * 4);
    out[3] = 0;
}

void GIF_PreviewCoder::mapNearest(const uint8_t *rgba)
{
    const int64_t count = int64_t(canvasWidth) * canvasHeight;
    for (int64_t p = 0; p < count; ++p) {
        if (changed[p] == stays)
            keep(p);
        else
            mapByNearest(p, rgba + p * 4);
    }
}

void GIF_PreviewCoder::mapDiffused(const uint8_t *rgba)
{
    // Each row's errors and the next's, with one pixel of margin at either
    // end that takes what would cross the row's end and is never read.
    const int32_t span = (canvasWidth + 2) * 3;
    int32_t *rows[2] = {errors, errors + span};
    std::memset(errors, 0, size_t(span) * 2 * sizeof(int32_t));
    for (int32_t y = 0; y < canvasHeight; ++y) {
        int32_t *here = rows[y & 1];
        int32_t *below = rows[(y & 1) ^ 1];
        std::memset(below, 0, size_t(span) * sizeof(int32_t));
        const bool forward = (y & 1) == 0;
        const int32_t step = forward ? 1 : -1;
        for (int32_t i = 0; i < canvasWidth; ++i) {
            const int32_t x = forward ? i : canvasWidth - 1 - i;
            const int64_t p = int64_t(y) * canvasWidth + x;
            const uint8_t *source = rgba + p * 4;
            const uint8_t *shown = screen + p * 4;
            uint8_t *out = mapped + p * 4;
            if (changed[p] != moved) {
                copyColour(aimed + p * 4, source);
                if (changed[p] == stays)
                    keep(p);
                else
                    mapByNearest(p, source);
                continue;
            }
            // Errors are kept as sums of sixteenths; three quarters of the
            // sum reach the pixel, rounded down so that both signs round
            // alike.
            int32_t *error = here + (x + 1) * 3;
            int32_t value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = clampChannel(source[c] + ((error[c] * 3 + 32) >> 6));
            uint8_t *wanted = aimed + p * 4;
            for (int c = 0; c < 3; ++c)
                wanted[c] = uint8_t(value[c]);
            int32_t distance = 0;
            const int32_t index = nearest.find(value[0], value[1], value[2], distance);
            const uint8_t entry[3] = {table.red[index], table.green[index], table.blue[index]};
            if (framesCoded > 0 && sameColour(entry, shown)) {
                keep(p);
            } else {
                copyColour(out, entry);
                out[3] = uint8_t(index);
            }
            copyColour(sent + p * 4, source);
            int32_t *ahead = here + (x + 1 + step) * 3;
            int32_t *belowBehind = below + (x + 1 - step) * 3;
            int32_t *belowHere = below + (x + 1) * 3;
            int32_t *belowAhead = below + (x + 1 + step) * 3;
            for (int c = 0; c < 3; ++c) {
                const int32_t e = value[c] - entry[c];
                ahead[c] += 7 * e;
                belowBehind[c] += 3 * e;
                belowHere[c] += 5 * e;
                belowAhead[c] += e;
            }
        }
    }
}

GIF_LossyPixels GIF_PreviewCoder::lossyPixels(const uint8_t *rgba, bool diffused, int64_t offset)
{
    // A diffused pixel aims at its source with the error it was given,
    // which its entry shows closely where the source is far off.
    return {mapped + offset,
            (diffused ? aimed : rgba) + offset,
            framesCoded == 0 ? nullptr : screen + offset,
            canvasWidth,
            area.width,
            area.height,
            diffused ? changed + offset / 4 : nullptr,
            diffused ? distances.lossy / diffusedLossyShare : distances.lossy};
}

bool GIF_PreviewCoder::encode(const uint8_t *rgba, int32_t delay, bool diffused)
{
    area = crop ? GIF_CodedArea::of(mapped, canvasWidth, canvasHeight)
                : GIF_CodedArea{0, 0, canvasWidth, canvasHeight};
    GIF_ByteBuffer bytes(blockBytes, blockCapacity);
    if (!writeFrameHeader(&bytes, area.left, area.top, area.width, area.height, delay, table))
        return false;
    const size_t header = bytes.size();
    const int64_t offset = (int64_t(area.top) * canvasWidth + area.left) * 4;
    // Both blocks are made for the first frame, after a frame that took the
    // lossless one and every weighingInterval frames, so that a clip finds
    // out what its content gives without paying for two blocks a frame.
    if (distances.lossy > 0 && framesCoded % weighingInterval != 0 && lastTookLossy) {
        GIF_LossyPixels pixels = lossyPixels(rgba, diffused, offset);
        if (!lossy.write(&bytes, pixels, table) || !bytes.good())
            return false;
        blockLength = bytes.size();
        return true;
    }
    if (!writeImageData(&bytes, mapped + offset, canvasWidth, area.width, area.height, table.depth,
                        codes) ||
        !bytes.good())
        return false;
    blockLength = bytes.size();
    if (distances.lossy == 0)
        return true;

    // The lossy strings rewrite the mapping: the lossless one stays in the
    // spare canvas until the two blocks are weighed.
    const size_t rowBytes = size_t(area.width) * 4;
    for (int32_t y = 0; y < area.height; ++y) {
        const int64_t row = offset + int64_t(y) * canvasWidth * 4;
        std::memcpy(spare + row, mapped + row, rowBytes);
    }
    GIF_ByteBuffer lossyBytes(spareBlock, blockCapacity);
    lossyBytes.write(blockBytes, header);
    GIF_LossyPixels pixels = lossyPixels(rgba, diffused, offset);
    if (!lossy.write(&lossyBytes, pixels, table) || !lossyBytes.good())
        return false;

    // The lossy block is taken where the error it adds buys enough bytes:
    // on smooth shading a lossy string streaks for little, while on grain
    // and texture it saves a tenth of the bytes for a tenth of a dB.
    const uint8_t *aims = diffused ? aimed : rgba;
    int64_t added = 0;
    for (int32_t y = 0; y < area.height; ++y) {
        const int64_t row = offset + int64_t(y) * canvasWidth * 4;
        for (int64_t at = row; at < row + int64_t(rowBytes); at += 4)
            added += GIF_ColourDistance::between(mapped + at, aims + at) -
                     GIF_ColourDistance::between(spare + at, aims + at);
    }
    const int64_t saved = int64_t(blockLength) - int64_t(lossyBytes.size());
    lastTookLossy = saved > 0 && added <= distances.errorPerByte * saved;
    if (lastTookLossy) {
        std::swap(blockBytes, spareBlock);
        blockLength = lossyBytes.size();
    } else {
        std::swap(mapped, spare);
    }
    return true;
}

void GIF_PreviewCoder::show()
{
    const int64_t offset = (int64_t(area.top) * canvasWidth + area.left) * 4;
    for (int32_t y = 0; y < area.height; ++y) {
        const int64_t row = offset + int64_t(y) * canvasWidth * 4;
        for (int32_t x = 0; x < area.width; ++x) {
            const uint8_t *out = mapped + row + x * 4;
            if (out[3] != 0)
                copyColour(screen + row + x * 4, out);
        }
    }
}

bool GIF_PreviewCoder::startDiffusion()
{
    const size_t pixels = size_t(canvasWidth) * size_t(canvasHeight);
    sent = static_cast<uint8_t *>(std::malloc(pixels * 4));
    aimed = static_cast<uint8_t *>(std::malloc(pixels * 4));
    errors = static_cast<int32_t *>(std::malloc((size_t(canvasWidth) + 2) * 6 * sizeof(int32_t)));
    if (sent == nullptr || aimed == nullptr || errors == nullptr) {
        std::free(sent);
        std::free(aimed);
        std::free(errors);
        sent = aimed = nullptr;
        errors = nullptr;
        return false;
    }
    // The frames before were coded by nearest colour: what a pixel was
    // sent as is the best guess of its source then.
    std::memcpy(sent, screen, pixels * 4);
    return true;
}

bool GIF_PreviewCoder::code(const uint8_t *rgba, int32_t delay, int32_t depth, bool diffusion)
{
    if (diffusion && sent == nullptr && !startDiffusion())
        return false;
    markChanged(rgba, diffusion);
    palette.clear();
    if (!palette.add(rgba, changed, canvasWidth, canvasHeight) || !chooseTable(depth))
        return false;
    if (diffusion)
        mapDiffused(rgba);
    else
        mapNearest(rgba);
    if (!encode(rgba, delay, diffusion))
        return false;
    show();
    ++framesCoded;
    return true;
}
