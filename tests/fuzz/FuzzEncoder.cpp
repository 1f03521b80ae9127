#include "GIF_StreamWriter.h"
#include "reference/GIF_StreamWriter.h"

#include <gif_lib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Arbitrary bytes become a short clip of small frames. The clip is encoded
// by our writer and by the plain form; the files must agree byte for byte,
// and giflib, compositing our file as a viewer does, must show after every
// frame exactly the colours and indices the plain form left on screen.

namespace
{

using Bytes = std::vector<uint8_t>;

struct Clip
{
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 8;
    int32_t delay = 0;
    bool diffusion = false;
    std::vector<Bytes> frames;
};

class InputReader
{
public:
    InputReader(const uint8_t *data, size_t size) : data(data), size(size) {}
    bool empty() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

// Layout: width, height and a flag byte (bit 0 diffusion, bits 1-3 depth,
// bits 4-5 frame count, bit 6 a delay, bit 7 large frames), eight palette
// colours, then one byte per pixel choosing the previous frame's colour, a
// palette colour or a colour of its own. Once the input runs out every pixel repeats the last colour,
// so short inputs give the flat areas and long strings of the code stream.
Clip readClip(const uint8_t *data, size_t size)
{
    InputReader in(data, size);
    Clip clip;
    const uint8_t w = in.next();
    const uint8_t h = in.next();
    const uint8_t flags = in.next();
    const bool large = flags & 0x80;
    clip.width = 1 + (large ? w : w % 24);
    clip.height = 1 + (large ? h : h % 24);
    clip.diffusion = flags & 0x01;
    clip.depth = 2 + ((flags >> 1) & 7) % 7;
    clip.delay = (flags & 0x40) ? 7 : 0;
    const int frameCount = 1 + ((flags >> 4) & 3) % (large ? 2 : 4);

    uint8_t palette[8][3];
    for (auto &colour : palette)
        for (uint8_t &c : colour)
            c = in.next();

    const size_t pixels = size_t(clip.width) * size_t(clip.height);
    uint8_t last[3] = {0, 0, 0};
    for (int f = 0; f < frameCount; ++f) {
        Bytes frame(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t *pixel = &frame[i * 4];
            if (!in.empty()) {
                const uint8_t choice = in.next();
                if (choice < 0x40 && f > 0) {
                    const uint8_t *before = &clip.frames.back()[i * 4];
                    last[0] = before[0];
                    last[1] = before[1];
                    last[2] = before[2];
                } else if (choice < 0xE0) {
                    const uint8_t *colour = palette[choice % 8];
                    last[0] = colour[0];
                    last[1] = colour[1];
                    last[2] = colour[2];
                } else {
                    last[0] = in.next();
                    last[1] = in.next();
                    last[2] = in.next();
                }
            }
            pixel[0] = last[0];
            pixel[1] = last[1];
            pixel[2] = last[2];
            pixel[3] = uint8_t(i);
        }
        clip.frames.push_back(std::move(frame));
    }
    return clip;
}

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "round trip broken: %s\n", message.c_str());
    std::abort();
}

void check(bool condition, const std::string &message)
{
    if (!condition)
        fail(message);
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
}

std::string pixelName(int frame, size_t pixel, int32_t width)
{
    return "frame " + std::to_string(frame) + " pixel (" +
           std::to_string(pixel % size_t(width)) + ", " +
           std::to_string(pixel / size_t(width)) + ")";
}

// Draws every frame of the file over the one before, as disposal 1 with
// transparent index 0 asks, and compares the screen after each frame.
void checkDecoded(const std::string &path, const Clip &clip,
                  const std::vector<Bytes> &screens)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    check(gif != nullptr, "giflib cannot open the file");
    const bool slurped = DGifSlurp(gif) == GIF_OK;
    const std::string slurpError =
        slurped ? "" : std::string(GifErrorString(gif->Error));
    if (!slurped) {
        DGifCloseFile(gif, &error);
        fail("giflib cannot read the file: " + slurpError);
    }
    check(gif->SWidth == clip.width && gif->SHeight == clip.height,
          "canvas size");
    check(gif->ImageCount == int(clip.frames.size()),
          "have " + std::to_string(gif->ImageCount) + " frames, want " +
              std::to_string(clip.frames.size()));

    const size_t pixels = size_t(clip.width) * size_t(clip.height);
    Bytes screen(pixels * 3, 0);
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage &image = gif->SavedImages[f];
        check(image.ImageDesc.Left == 0 && image.ImageDesc.Top == 0 &&
                  image.ImageDesc.Width == clip.width &&
                  image.ImageDesc.Height == clip.height &&
                  !image.ImageDesc.Interlace,
              "frame " + std::to_string(f) + " does not cover the canvas");
        const ColorMapObject *colours = image.ImageDesc.ColorMap;
        check(colours && colours->ColorCount == (1 << clip.depth),
              "frame " + std::to_string(f) + " local colour table");
        GraphicsControlBlock control;
        check(DGifSavedExtensionToGCB(gif, f, &control) == GIF_OK &&
                  control.DisposalMode == DISPOSE_DO_NOT &&
                  control.TransparentColor == 0 &&
                  control.DelayTime == clip.delay,
              "frame " + std::to_string(f) + " control extension");

        const Bytes &want = screens[size_t(f)];
        for (size_t i = 0; i < pixels; ++i) {
            const int index = image.RasterBits[i];
            if (index != 0) {
                const GifColorType &c = colours->Colors[index];
                screen[i * 3 + 0] = c.Red;
                screen[i * 3 + 1] = c.Green;
                screen[i * 3 + 2] = c.Blue;
            }
            if (index != want[i * 4 + 3])
                fail(pixelName(f, i, clip.width) + ": have index " +
                     std::to_string(index) + ", want " +
                     std::to_string(want[i * 4 + 3]));
            for (size_t c = 0; c < 3; ++c)
                if (screen[i * 3 + c] != want[i * 4 + c])
                    fail(pixelName(f, i, clip.width) + " channel " +
                         std::to_string(c) + ": have " +
                         std::to_string(screen[i * 3 + c]) + ", want " +
                         std::to_string(want[i * 4 + c]));
        }
    }
    DGifCloseFile(gif, &error);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Clip clip = readClip(data, size);
    const std::string base =
        "/tmp/zembra_fuzz_" + std::to_string(long(getpid()));
    const std::string oursPath = base + "_ours.gif";
    const std::string plainPath = base + "_plain.gif";

    GIF_StreamWriter ours;
    reference::GIF_StreamWriter plain;
    check(ours.open(oursPath.c_str(), clip.width, clip.height, clip.delay),
          "open failed");
    check(plain.open(plainPath.c_str(), clip.width, clip.height, clip.delay),
          "open of the plain form failed");
    std::vector<Bytes> screens;
    const size_t frameBytes = clip.frames.front().size();
    for (const Bytes &frame : clip.frames) {
        check(ours.addFrame(frame.data(), clip.width, clip.height, clip.delay,
                            clip.depth, clip.diffusion),
              "addFrame failed");
        check(plain.addFrame(frame.data(), clip.width, clip.height,
                             clip.delay, clip.depth, clip.diffusion),
              "addFrame of the plain form failed");
        screens.emplace_back(plain.screen(), plain.screen() + frameBytes);
    }
    check(ours.close(), "close failed");
    check(plain.close(), "close of the plain form failed");

    const Bytes have = readFile(oursPath);
    const Bytes want = readFile(plainPath);
    for (size_t i = 0; i < have.size() && i < want.size(); ++i)
        if (have[i] != want[i])
            fail("byte " + std::to_string(i) + ": have " +
                 std::to_string(have[i]) + ", want " +
                 std::to_string(want[i]));
    check(have.size() == want.size(),
          "have " + std::to_string(have.size()) + " bytes, want " +
              std::to_string(want.size()));

    checkDecoded(oursPath, clip, screens);
    std::remove(oursPath.c_str());
    std::remove(plainPath.c_str());
    return 0;
}
