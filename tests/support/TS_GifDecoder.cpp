/*
 * Reads a GIF through giflib and replays its frames onto an RGB screen, giving tests the pictures
 * a viewer would show. decodeGifFile copies what it needs out of giflib's structures, then for
 * each image runs composite, which paints and snapshots the screen, and dispose, which prepares
 * that screen for the next image. The screen and its coverage map carry over from frame to frame,
 * so the frames must be processed in file order. firstScreenDifference works on the stored
 * snapshots alone.
 */
#include "TS_GifDecoder.h"

#include <gif_lib.h>

#include <cstring>

namespace {

std::vector<uint8_t> paletteBytes(const ColorMapObject *map)
{
    std::vector<uint8_t> bytes;
    if (map == nullptr)
        return bytes;
    for (int i = 0; i < map->ColorCount; ++i) {
        bytes.push_back(map->Colors[i].Red);
        bytes.push_back(map->Colors[i].Green);
        bytes.push_back(map->Colors[i].Blue);
    }
    return bytes;
}

// giflib keeps extensions after the last image on the file itself and those before an image on
// that image, so this covers the trailing ones and decodeGifFile searches the others.
bool hasLoopingBlock(const GifFileType *gif)
{
    for (int i = 0; i < gif->ExtensionBlockCount; ++i) {
        const ExtensionBlock &block = gif->ExtensionBlocks[i];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
            return true;
    }
    return false;
}

void composite(const TS_GifFile &file, TS_GifFrame &frame, std::vector<uint8_t> &screen,
               std::vector<uint8_t> &covered)
{
    const std::vector<uint8_t> &palette =
        frame.localPalette.empty() ? file.globalPalette : frame.localPalette;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const int32_t sx = frame.left + x;
            const int32_t sy = frame.top + y;
            // Parts of a frame beyond the screen are dropped, since screen and covered have no
            // cells for them.
            if (sx >= file.width || sy >= file.height)
                continue;
            const int index = frame.indices[size_t(y) * frame.width + x];
            // A transparentIndex of -1 never matches, because the indices are bytes from 0 to 255.
            if (index == frame.transparentIndex)
                continue;
            covered[size_t(sy) * file.width + sx] = 1;
            uint8_t *pixel = &screen[(size_t(sy) * file.width + sx) * 3];
            // The entry's last byte must exist: a 4-colour table has 12 bytes, so index 3 ends at
            // byte 11 and passes, while index 4 would end at byte 14 and is painted black, still
            // counting as covered.
            if (size_t(index) * 3 + 2 < palette.size()) {
                std::memcpy(pixel, &palette[size_t(index) * 3], 3);
            } else {
                pixel[0] = pixel[1] = pixel[2] = 0;
            }
        }
    // The snapshot is taken before dispose runs, as it must show the frame itself and not what
    // disposal leaves.
    frame.screen = screen;
    frame.covered = covered;
}

void dispose(const TS_GifFile &file, const TS_GifFrame &frame, const std::vector<uint8_t> &before,
             const std::vector<uint8_t> &coveredBefore, std::vector<uint8_t> &screen,
             std::vector<uint8_t> &covered)
{
    if (frame.disposal == DISPOSE_PREVIOUS) {
        screen = before;
        covered = coveredBefore;
    } else if (frame.disposal == DISPOSE_BACKGROUND) {
        for (int32_t y = frame.top; y < frame.top + frame.height && y < file.height; ++y)
            for (int32_t x = frame.left; x < frame.left + frame.width && x < file.width; ++x) {
                std::memset(&screen[(size_t(y) * file.width + x) * 3], 0, 3);
                covered[size_t(y) * file.width + x] = 0;
            }
    }
}

}  // namespace

bool decodeGifFile(const std::string &path, TS_GifFile &file, std::string &error)
{
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        error = GifErrorString(code);
        return false;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        // The reason is read before the close, which frees gif.
        error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return false;
    }
    file = TS_GifFile();
    file.width = gif->SWidth;
    file.height = gif->SHeight;
    file.globalPalette = paletteBytes(gif->SColorMap);
    file.loops = hasLoopingBlock(gif);
    for (int i = 0; i < gif->ImageCount && !file.loops; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock &block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
                file.loops = true;
        }
    }

    std::vector<uint8_t> screen(size_t(file.width) * file.height * 3, 0);
    std::vector<uint8_t> covered(size_t(file.width) * file.height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        TS_GifFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.interlaced = image.ImageDesc.Interlace;
        frame.localPalette = paletteBytes(image.ImageDesc.ColorMap);
        // Copied, because DGifCloseFile frees the raster. DGifSlurp has already put interlaced
        // rows in top-down order.
        frame.indices.assign(image.RasterBits,
                             image.RasterBits + size_t(frame.width) * frame.height);
        GraphicsControlBlock control;
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            for (int e = 0; e < image.ExtensionBlockCount; ++e)
                if (image.ExtensionBlocks[e].Function == GRAPHICS_EXT_FUNC_CODE)
                    frame.hasGraphicControl = true;
            frame.disposal = control.DisposalMode;
            frame.delay = control.DelayTime;
            frame.transparentIndex = control.TransparentColor;
        }
        // Taken before painting, since disposal 3 must bring back the screen without this frame.
        const std::vector<uint8_t> before = screen;
        const std::vector<uint8_t> coveredBefore = covered;
        composite(file, frame, screen, covered);
        dispose(file, frame, before, coveredBefore, screen, covered);
        file.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &code);
    return true;
}

int64_t firstScreenDifference(const TS_GifFile &file, size_t frame,
                              const std::vector<uint8_t> &mapped)
{
    const std::vector<uint8_t> &screen = file.frames.at(frame).screen;
    const int64_t count = int64_t(file.width) * file.height;
    // Buffers too short for the screen count as differing at pixel 0 instead of being read past
    // their end.
    if (mapped.size() < size_t(count) * 4 || screen.size() < size_t(count) * 3)
        return 0;
    // Pixel 5 compares screen bytes 15-17 with mapped bytes 20-22, so the fourth mapped byte never
    // counts.
    for (int64_t i = 0; i < count; ++i)
        if (std::memcmp(&screen[size_t(i) * 3], &mapped[size_t(i) * 4], 3) != 0)
            return i;
    return -1;
}
