#include "BenchScreen.h"
#include "BenchWorkload.h"

#include "GIF_Limits.h"
#include "GIF_StreamWriter.h"
#include "ROP_ZembraRowConverter.h"
#include "TS_GifDecoder.h"
#include "ZR_FramePattern.h"
#include "ZR_ImageSequenceSource.h"
#include "ZR_Plane.h"
#include "ZR_PngReader.h"
#include "ZR_SrgbCurve.h"

#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>
#include <PXL/PXL_Types.h>
#include <spng.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The inputs of bench/render-bench, the encoder's share of a render and the
// quality of the files written from those inputs.
//
//   write DIR WIDTH HEIGHT COUNT
//     writes DIR/f.0001.exr .. f.COUNT.exr: the frames of the photo-pan
//     workload as scene-linear half RGBA, ZIP-compressed, as a renderer
//     leaves them, then DIR/complete, so that a folder left half written by
//     a stopped run is never taken for a finished one.
//
//   write-png DIR WIDTH HEIGHT COUNT
//     writes DIR/f.0001.png .. f.COUNT.png: the same frames as 8-bit RGB
//     display values, as a plate comes, then DIR/complete.
//
//   write-screen DIR WIDTH HEIGHT COUNT
//     writes DIR/f.0001.png .. f.COUNT.png: a screen recording as 8-bit RGB
//     PNG files, a desktop that stands still (a shaded background, a window
//     with its title bar, a side panel and a toolbar) under a cursor that
//     moves every frame and a region of text lines that scrolls by three
//     pixels a frame from frame 31 to 60, then DIR/complete.
//
//   read-png DIR WIDTH HEIGHT COUNT REPEATS
//     reads DIR/f.0001.png .. f.COUNT.png as zembra-render does on one
//     thread, each into the plane and then through the driver's conversion
//     into the bytes the encoder is handed, REPEATS times over, and prints
//     the milliseconds a frame took, one line per repetition.
//
//   encode DIR WIDTH HEIGHT COUNT THREADS nearest|dither REPEATS OUT.gif
//     reads those files back into the bytes zembra-render hands the encoder
//     (the renderer's sRGB transfer, the driver's conversion), encodes them
//     REPEATS times into OUT.gif and prints the seconds that addFrames took,
//     one line per repetition. The script checks that OUT.gif is
//     zembra-render's file, so the frames are known to be the same.
//
//   psnr DIR WIDTH HEIGHT COUNT FILE.gif
//     decodes FILE.gif with giflib, every frame as a viewer shows it, and
//     prints its PSNR in dB against the same bytes the encoder is handed:
//     of the whole clip (the mean squared error of every red, green and blue
//     sample of every frame), then of its worst frame. Any GIF of those
//     frames can be measured, whichever program wrote it.

namespace {

using Bytes = std::vector<uint8_t>;

std::string framePath(const std::string &folder, int index, const char *ending = "exr")
{
    char name[32];
    std::snprintf(name, sizeof name, "/f.%04d.%s", index + 1, ending);
    return folder + name;
}

// The inverse of the sRGB transfer, so that the renderer's forward transfer
// gives back (to within a half's precision) the photograph's bytes.
float linearFromByte(uint8_t byte)
{
    const double v = byte / 255.0;
    return float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

bool writeClip(const std::string &folder, int32_t width, int32_t height, int count)
{
    const std::vector<Bytes> frames =
        makeFrames(Workload{Picture::photoPan, width, height, false}, count);
    if (frames.empty()) {
        std::fprintf(stderr, "cannot read %s (package %s)\n", photoPath, photoPackage);
        return false;
    }
    half table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = half(linearFromByte(uint8_t(i)));
    std::vector<Imf::Rgba> pixels(size_t(width) * size_t(height));
    for (int index = 0; index < count; ++index) {
        const Bytes &frame = frames[size_t(index)];
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = Imf::Rgba(table[frame[4 * i]], table[frame[4 * i + 1]],
                                  table[frame[4 * i + 2]], half(1.0f));
        Imf::Header header(width, height);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::RgbaOutputFile file(framePath(folder, index).c_str(), header, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels.data(), 1, size_t(width));
        file.writePixels(height);
    }
    std::ofstream(folder + "/complete") << width << "x" << height << "x" << count << "\n";
    return true;
}

bool writePng(const std::string &path, const Bytes &rgba, int32_t width, int32_t height)
{
    Bytes rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        std::copy_n(&rgba[4 * i], 3, &rgb[3 * i]);
    spng_ctx *context = spng_ctx_new(SPNG_CTX_ENCODER);
    if (context == nullptr)
        return false;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    spng_ihdr header = {};
    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    const bool written =
        file != nullptr && spng_set_png_file(context, file) == 0 &&
        spng_set_ihdr(context, &header) == 0 &&
        spng_encode_image(context, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
    spng_ctx_free(context);
    return file != nullptr && std::fclose(file) == 0 && written;
}

bool writePngClip(const std::string &folder, int32_t width, int32_t height, int count)
{
    const std::vector<Bytes> frames =
        makeFrames(Workload{Picture::photoPan, width, height, false}, count);
    if (frames.empty()) {
        std::fprintf(stderr, "cannot read %s (package %s)\n", photoPath, photoPackage);
        return false;
    }
    for (int index = 0; index < count; ++index)
        if (!writePng(framePath(folder, index, "png"), frames[size_t(index)], width, height)) {
            std::fprintf(stderr, "cannot write %s\n", framePath(folder, index, "png").c_str());
            return false;
        }
    std::ofstream(folder + "/complete") << width << "x" << height << "x" << count << "\n";
    return true;
}

bool writeScreenClip(const std::string &folder, int32_t width, int32_t height, int count)
{
    for (int index = 0; index < count; ++index)
        if (!writePng(framePath(folder, index, "png"), screenFrame(width, height, index), width,
                      height)) {
            std::fprintf(stderr, "cannot write %s\n", framePath(folder, index, "png").c_str());
            return false;
        }
    std::ofstream(folder + "/complete") << width << "x" << height << "x" << count << "\n";
    return true;
}

bool readClip(const std::string &folder, int32_t width, int32_t height, int count,
              std::vector<Bytes> &frames)
{
    ROP_ZembraRowConverter converter(PXL_PACK_RGBA, PXL_FLOAT16);
    std::vector<Imf::Rgba> pixels(size_t(width) * size_t(height));
    for (int index = 0; index < count; ++index) {
        Imf::RgbaInputFile file(framePath(folder, index).c_str());
        const Imath::Box2i window = file.dataWindow();
        if (window.min.x != 0 || window.min.y != 0 || window.max.x != width - 1 ||
            window.max.y != height - 1) {
            std::fprintf(stderr, "%s is not %dx%d\n", framePath(folder, index).c_str(), width,
                         height);
            return false;
        }
        file.setFrameBuffer(pixels.data(), 1, size_t(width));
        file.readPixels(0, height - 1);
        Bytes frame(pixels.size() * 4);
        for (int32_t y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<uint8_t *>(&pixels[size_t(y) * size_t(width)]);
            // Red, green and blue, not alpha, as the renderer treats the
            // colour channels of a file.
            for (int c = 0; c < 3; ++c)
                ZR_srgbFromLinearHalves(row + c * sizeof(half), size_t(width), sizeof(Imf::Rgba));
            converter.convertRow(row, sizeof(Imf::Rgba), width,
                                 &frame[size_t(y) * size_t(width) * 4]);
        }
        frames.push_back(std::move(frame));
    }
    return true;
}

// The plane is reused from frame to frame, as the renderer's provider does.
bool timePngReading(const std::string &folder, int32_t width, int32_t height, int count,
                    int repeats)
{
    ZR_FramePattern pattern;
    std::string message;
    if (!ZR_FramePattern::parse(folder + "/f.$F4.png", pattern, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return false;
    }
    const ZR_ImageSequenceSource source(pattern, ZR_readPngFile);
    ZR_Plane plane;
    Bytes frame(size_t(width) * size_t(height) * 4);
    for (int repeat = 0; repeat < repeats; ++repeat) {
        const auto start = std::chrono::steady_clock::now();
        for (int index = 1; index <= count; ++index) {
            if (!source.plane(index, "C", plane, message)) {
                std::fprintf(stderr, "%s\n", message.c_str());
                return false;
            }
            if (plane.width() != width || plane.height() != height) {
                std::fprintf(stderr, "frame %d is not %dx%d\n", index, width, height);
                return false;
            }
            ROP_ZembraRowConverter converter(plane.packing(), plane.dataFormat());
            for (int32_t y = 0; y < height; ++y)
                converter.convertRow(plane.pixel(0, height - 1 - y),
                                     std::ptrdiff_t(plane.pixelBytes()), width,
                                     &frame[size_t(y) * size_t(width) * 4]);
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        std::printf("%.2f\n", took.count() / count);
        std::fflush(stdout);
    }
    return true;
}

// Each repetition writes the whole file, at the delay and depth the driver
// uses, and only addFrames is timed.
bool encodeClip(const std::vector<Bytes> &frames, int32_t width, int32_t height, int threads,
                bool diffusion, int repeats, const std::string &output)
{
    std::vector<const uint8_t *> pointers;
    for (const Bytes &frame : frames)
        pointers.push_back(frame.data());
    for (int repeat = 0; repeat < repeats; ++repeat) {
        GIF_StreamWriter writer;
        writer.setThreadCount(threads);
        size_t failed = 0;
        if (!writer.open(output.c_str(), width, height, 0)) {
            std::fprintf(stderr, "cannot open %s\n", output.c_str());
            return false;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool added = writer.addFrames(pointers.data(), pointers.size(), width, height, 0, 8,
                                            diffusion, failed);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!writer.close() || !added) {
            std::fprintf(stderr, "cannot write %s\n", output.c_str());
            return false;
        }
        std::printf("%.3f\n", took.count());
        std::fflush(stdout);
    }
    return true;
}

double psnrOf(double squaredError, double samples)
{
    if (squaredError == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 * samples / squaredError);
}

bool measureClip(const std::vector<Bytes> &frames, int32_t width, int32_t height,
                 const std::string &path)
{
    TS_GifFile file;
    std::string error;
    if (!decodeGifFile(path, file, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    if (file.width != width || file.height != height || file.frames.size() != frames.size()) {
        std::fprintf(stderr, "%s has %zu frames of %dx%d, not %zu of %dx%d\n", path.c_str(),
                     file.frames.size(), file.width, file.height, frames.size(), width, height);
        return false;
    }
    const size_t pixels = size_t(width) * size_t(height);
    double total = 0;
    double worst = 0;
    for (size_t index = 0; index < frames.size(); ++index) {
        const Bytes &source = frames[index];
        const std::vector<uint8_t> &screen = file.frames[index].screen;
        double frameError = 0;
        for (size_t i = 0; i < pixels; ++i)
            for (size_t c = 0; c < 3; ++c) {
                const double d = double(source[4 * i + c]) - double(screen[3 * i + c]);
                frameError += d * d;
            }
        total += frameError;
        worst = std::max(worst, frameError);
    }
    std::printf("%.2f %.2f\n", psnrOf(total, 3.0 * double(pixels * frames.size())),
                psnrOf(worst, 3.0 * double(pixels)));
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: zembra_render_bench_frames write|write-png|write-screen DIR WIDTH "
                 "HEIGHT COUNT\n"
                 "       zembra_render_bench_frames read-png DIR WIDTH HEIGHT COUNT REPEATS\n"
                 "       zembra_render_bench_frames encode DIR WIDTH HEIGHT COUNT THREADS "
                 "nearest|dither REPEATS OUT.gif\n"
                 "       zembra_render_bench_frames psnr DIR WIDTH HEIGHT COUNT FILE.gif\n");
    return 2;
}

// A whole number from 1 to GIF_maxCanvasSide (the bound of the sides, which
// none of the other counts comes near), or 0.
int positive(const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 && value <= GIF_maxCanvasSide ? int(value) : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 6)
        return usage();
    const std::string mode = argv[1];
    const std::string folder = argv[2];
    const int width = positive(argv[3]);
    const int height = positive(argv[4]);
    const int count = positive(argv[5]);
    if (width == 0 || height == 0 || count == 0)
        return usage();
    // Reading and writing the files is not what is timed.
    Imf::setGlobalThreadCount(int(std::max(1u, std::thread::hardware_concurrency())));
    try {
        if (mode == "write" && argc == 6)
            return writeClip(folder, width, height, count) ? 0 : 1;
        if (mode == "write-png" && argc == 6)
            return writePngClip(folder, width, height, count) ? 0 : 1;
        if (mode == "write-screen" && argc == 6)
            return writeScreenClip(folder, width, height, count) ? 0 : 1;
        if (mode == "read-png" && argc == 7)
            return positive(argv[6]) != 0 &&
                           timePngReading(folder, width, height, count, positive(argv[6]))
                       ? 0
                       : 1;
        if (mode == "psnr" && argc == 7) {
            std::vector<Bytes> frames;
            return readClip(folder, width, height, count, frames) &&
                           measureClip(frames, width, height, argv[6])
                       ? 0
                       : 1;
        }
        if (mode != "encode" || argc != 10)
            return usage();
        const int threads = positive(argv[6]);
        const std::string dither = argv[7];
        const int repeats = positive(argv[8]);
        if (threads == 0 || repeats == 0 || (dither != "nearest" && dither != "dither"))
            return usage();
        std::vector<Bytes> frames;
        return readClip(folder, width, height, count, frames) &&
                       encodeClip(frames, width, height, threads, dither == "dither", repeats,
                                  argv[9])
                   ? 0
                   : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
