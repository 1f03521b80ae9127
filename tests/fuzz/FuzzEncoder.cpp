#include "GIF_StreamWriter.h"
#include "TS_GifDecoder.h"
#include "TS_TestFiles.h"
#include "reference/GIF_StreamWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Arbitrary bytes become a short clip of small frames. The clip is encoded
// by our writer and by the plain form; the files must agree byte for byte,
// and giflib, compositing our file as a viewer does, must show after every
// frame exactly the colours and indices the plain form left on screen.

namespace {

using Bytes = std::vector<uint8_t>;

struct Clip {
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 8;
    int32_t delay = 0;
    bool diffusion = false;
    std::vector<Bytes> frames;
};

class InputReader {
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
// palette colour or a colour of its own. Once the input runs out every pixel repeats the last
// colour, so short inputs give the flat areas and long strings of the code stream.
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

std::string pixelName(size_t frame, size_t pixel, int32_t width)
{
    return "frame " + std::to_string(frame) + " pixel (" + std::to_string(pixel % size_t(width)) +
           ", " + std::to_string(pixel / size_t(width)) + ")";
}

// giflib, compositing every frame over the one before as a viewer does, must
// show after each frame the indices and colours the plain form left on
// screen.
void checkDecoded(const std::string &path, const Clip &clip, const std::vector<Bytes> &screens)
{
    TS_GifFile file;
    std::string error;
    check(decodeGifFile(path, file, error), "giflib cannot read the file: " + error);
    check(file.width == clip.width && file.height == clip.height, "canvas size");
    check(file.frames.size() == clip.frames.size(), "have " + std::to_string(file.frames.size()) +
                                                        " frames, want " +
                                                        std::to_string(clip.frames.size()));
    for (size_t f = 0; f < file.frames.size(); ++f) {
        const TS_GifFrame &frame = file.frames[f];
        const std::string name = "frame " + std::to_string(f);
        check(frame.left == 0 && frame.top == 0 && frame.width == clip.width &&
                  frame.height == clip.height && !frame.interlaced,
              name + " does not cover the canvas");
        check(frame.localPalette.size() == 3 * (size_t(1) << clip.depth),
              name + " local colour table");
        check(frame.hasGraphicControl && frame.disposal == 1 && frame.transparentIndex == 0 &&
                  frame.delay == clip.delay,
              name + " control extension");
        const Bytes &want = screens[f];
        for (size_t i = 0; i < frame.indices.size(); ++i)
            if (frame.indices[i] != want[i * 4 + 3])
                fail(pixelName(f, i, clip.width) + ": have index " +
                     std::to_string(frame.indices[i]) + ", want " +
                     std::to_string(want[i * 4 + 3]));
        const int64_t differs = firstScreenDifference(file, f, want);
        if (differs >= 0)
            fail(pixelName(f, size_t(differs), clip.width) +
                 ": the screen differs from the plain form's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Clip clip = readClip(data, size);
    const std::string oursPath = temporaryPath("fuzz_ours.gif");
    const std::string plainPath = temporaryPath("fuzz_plain.gif");

    GIF_StreamWriter ours;
    reference::GIF_StreamWriter plain;
    check(ours.open(oursPath.c_str(), clip.width, clip.height, clip.delay), "open failed");
    check(plain.open(plainPath.c_str(), clip.width, clip.height, clip.delay),
          "open of the plain form failed");
    std::vector<Bytes> screens;
    const size_t frameBytes = clip.frames.front().size();
    for (const Bytes &frame : clip.frames) {
        check(ours.addFrame(frame.data(), clip.width, clip.height, clip.delay, clip.depth,
                            clip.diffusion),
              "addFrame failed");
        check(plain.addFrame(frame.data(), clip.width, clip.height, clip.delay, clip.depth,
                             clip.diffusion),
              "addFrame of the plain form failed");
        screens.emplace_back(plain.screen(), plain.screen() + frameBytes);
    }
    check(ours.close(), "close failed");
    check(plain.close(), "close of the plain form failed");

    Bytes have;
    Bytes want;
    check(readFileBytes(oursPath, have) && readFileBytes(plainPath, want),
          "cannot read the files back");
    for (size_t i = 0; i < have.size() && i < want.size(); ++i)
        if (have[i] != want[i])
            fail("byte " + std::to_string(i) + ": have " + std::to_string(have[i]) + ", want " +
                 std::to_string(want[i]));
    check(have.size() == want.size(),
          "have " + std::to_string(have.size()) + " bytes, want " + std::to_string(want.size()));

    checkDecoded(oursPath, clip, screens);
    std::remove(oursPath.c_str());
    std::remove(plainPath.c_str());
    return 0;
}
