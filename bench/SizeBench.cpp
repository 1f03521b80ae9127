// File size and picture quality of the encoder's file options: for each clip
// and mapping mode, every unchanged-pixel tolerance with and without cropped
// frames at 256 and 64 colours, each file decoded with giflib and compared
// with the frames it was made from (PSNR over every frame, pixel and
// channel). With GIFSKI set to a gifski program, the clip's frames also go
// through it as PNG files, beside ours.
//
//   zembra_size_bench render-png DIR
//     writes the render clip's frames as DIR/f.0001.png .. f.0048.png, the
//     peers' input in bench/peer-bench;
//   zembra_size_bench render-encode OUT
//     encodes the render clip to OUT on one thread with the node's default
//     settings (nearest colour) and prints the encode's seconds, the frames
//     made before the clock starts.

#include "BenchMachine.h"
#include "BenchWorkload.h"
#include "TS_Frames.h"
#include "TS_GifDecoder.h"

#include "GIF_StreamWriter.h"
#include "ROP_ZembraConversion.h"
#include "ZR_DemoSource.h"
#include "ZR_Plane.h"

#include <spng.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

struct Clip {
    std::string name;
    int32_t width;
    int32_t height;
    Frames frames;
};

// The demo as zembra-render hands it to the driver: its display values as
// the driver converts them, top row first.
Frames demoFrames()
{
    const ZR_DemoSource demo;
    Frames frames;
    std::string message;
    for (int f = 1; f <= ZR_DemoSource::frameCount; ++f) {
        ZR_Plane plane;
        if (!demo.plane(f, "C", plane, message))
            return {};
        std::vector<uint8_t> rgba(size_t(plane.width()) * size_t(plane.height()) * 4);
        for (int32_t y = 0; y < plane.height(); ++y)
            for (int32_t x = 0; x < plane.width(); ++x) {
                uint8_t *out = &rgba[(size_t(y) * size_t(plane.width()) + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    out[c] = ROP_ZembraConversion::componentByte(
                        plane.component(x, plane.height() - 1 - y, c));
                out[3] = 255;
            }
        frames.push_back(std::move(rgba));
    }
    return frames;
}

// Shapes, shading and texture that move, with fresh grain every frame, as a
// renderer's noise gives it.
Frames renderedFrames(int32_t width, int32_t height, int count)
{
    std::mt19937 random(11);
    Frames frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(makeFrame(TS_Content::rendered, width, height, random, f));
    return frames;
}

struct Setting {
    int32_t tolerance;
    bool crop;
    int32_t depth;
};

struct Result {
    uint64_t bytes = 0;
    double psnr = 0;
    double seconds = 0;
    bool decoded = false;
};

// PSNR of the decoded screens against the frames, red, green and blue; 99
// for a file that shows the frames exactly.
bool psnrOf(const std::string &path, const Frames &frames, double &psnr)
{
    TS_GifFile file;
    std::string why;
    if (!decodeGifFile(path, file, why) || file.frames.size() != frames.size())
        return false;
    double squares = 0;
    double count = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        const std::vector<uint8_t> &screen = file.frames[f].screen;
        const std::vector<uint8_t> &source = frames[f];
        for (size_t p = 0; p * 4 < source.size(); ++p)
            for (size_t c = 0; c < 3; ++c) {
                const double d = double(screen[p * 3 + c]) - double(source[p * 4 + c]);
                squares += d * d;
            }
        count += double(source.size() / 4 * 3);
    }
    psnr = squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * count / squares);
    return true;
}

Result encode(const Clip &clip, const Setting &setting, bool diffusion, const std::string &path)
{
    Result result;
    GIF_StreamWriter writer;
    writer.setThreadCount(8);
    writer.setTolerance(setting.tolerance);
    writer.setCrop(setting.crop);
    const auto started = std::chrono::steady_clock::now();
    if (!writer.open(path.c_str(), clip.width, clip.height, 1))
        return result;
    std::vector<const uint8_t *> pointers;
    for (const std::vector<uint8_t> &frame : clip.frames)
        pointers.push_back(frame.data());
    const std::vector<int32_t> delays(pointers.size(), 4);
    size_t failed = 0;
    if (!writer.addFrames(pointers.data(), delays.data(), pointers.size(), clip.width, clip.height,
                          setting.depth, diffusion, failed) ||
        !writer.close())
        return result;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.bytes = std::filesystem::file_size(path);
    result.decoded = psnrOf(path, clip.frames, result.psnr);
    return result;
}

bool writePng(const std::string &path, const std::vector<uint8_t> &rgba, int32_t width,
              int32_t height)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    spng_ctx *context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(context, file);
    spng_ihdr header = {};
    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(context, &header);
    const int failed =
        spng_encode_image(context, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(context);
    return std::fclose(file) == 0 && failed == 0;
}

// gifski on the clip's frames as PNG files, at the clip's size.
Result gifski(const char *program, const Clip &clip, const std::string &folder)
{
    Result result;
    std::filesystem::create_directories(folder);
    std::string command = std::string("'") + program + "' --quiet --fps 24 --width " +
                          std::to_string(clip.width) + " --height " + std::to_string(clip.height) +
                          " -o '" + folder + "/out.gif'";
    for (size_t f = 0; f < clip.frames.size(); ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04zu.png", f);
        if (!writePng(folder + name, clip.frames[f], clip.width, clip.height))
            return result;
        command += " '" + folder + name + "'";
    }
    const auto started = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.bytes = std::filesystem::file_size(folder + "/out.gif");
    result.decoded = psnrOf(folder + "/out.gif", clip.frames, result.psnr);
    std::filesystem::remove_all(folder);
    return result;
}

std::string psnrText(const Result &r)
{
    char text[32];
    if (!r.decoded)
        return "n/a";
    std::snprintf(text, sizeof text, "%.2f", r.psnr);
    return text;
}

// The render clip by itself, for the one-core comparison with the peers.
int renderClipMode(const std::string &mode, const std::string &path)
{
    const Clip clip{"render 640x360x48", 640, 360, renderedFrames(640, 360, 48)};
    if (mode == "render-png") {
        for (size_t f = 0; f < clip.frames.size(); ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/f.%04zu.png", f + 1);
            if (!writePng(path + name, clip.frames[f], clip.width, clip.height)) {
                std::fprintf(stderr, "size bench: cannot write %s%s\n", path.c_str(), name);
                return 1;
            }
        }
        return 0;
    }
    GIF_StreamWriter writer;
    writer.setThreadCount(1);
    const auto started = std::chrono::steady_clock::now();
    if (!writer.open(path.c_str(), clip.width, clip.height, 1))
        return 1;
    std::vector<const uint8_t *> pointers;
    for (const std::vector<uint8_t> &frame : clip.frames)
        pointers.push_back(frame.data());
    const std::vector<int32_t> delays(pointers.size(), 4);
    size_t failed = 0;
    if (!writer.addFrames(pointers.data(), delays.data(), pointers.size(), clip.width, clip.height,
                          8, false, failed) ||
        !writer.close())
        return 1;
    std::printf("%.4f\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 &&
        (std::string(argv[1]) == "render-png" || std::string(argv[1]) == "render-encode"))
        return renderClipMode(argv[1], argv[2]);
    std::printf("%s, load average %s\n", benchCpuModel().c_str(), benchLoadAverage().c_str());
    std::vector<Clip> clips;
    clips.push_back({"demo 480x270x48", ZR_DemoSource::width, ZR_DemoSource::height, demoFrames()});
    clips.push_back({"photo pan 640x360x48", 640, 360,
                     makeFrames(Workload{Picture::photoPan, 640, 360, false}, 48)});
    clips.push_back({"render 640x360x48", 640, 360, renderedFrames(640, 360, 48)});
    clips.push_back({"sprite 640x360x48", 640, 360,
                     makeFrames(Workload{Picture::photoSprite, 640, 360, false}, 48)});
    clips.push_back({"photo pan 1920x1080x24", 1920, 1080,
                     makeFrames(Workload{Picture::photoPan, 1920, 1080, false}, 24)});
    for (const Clip &clip : clips)
        if (clip.frames.empty()) {
            std::fprintf(stderr, "size bench: no frames for %s (is %s installed?)\n",
                         clip.name.c_str(), photoPackage);
            return 1;
        }

    const std::string folder =
        (std::filesystem::temp_directory_path() / ("zembra-size-bench-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/clip.gif";
    const char *gifskiProgram = std::getenv("GIFSKI");

    std::printf("| clip | mode | tolerance | crop | colours | bytes | of today | PSNR, dB | "
                "vs today, dB | encode, s |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Clip &clip : clips) {
        for (const bool diffusion : {false, true}) {
            const char *mode = diffusion ? "dither" : "nearest";
            Result today;
            for (const int32_t depth : {8, 6})
                for (const bool crop : {false, true})
                    for (const int32_t tolerance : {0, 2, 4, 8, 16}) {
                        const Result r = encode(clip, {tolerance, crop, depth}, diffusion, path);
                        if (depth == 8 && !crop && tolerance == 0)
                            today = r;
                        std::printf("| %s | %s | %d | %s | %d | %llu | %.1f %% | %s | %+.2f | "
                                    "%.2f |\n",
                                    clip.name.c_str(), mode, tolerance, crop ? "on" : "off",
                                    1 << depth, static_cast<unsigned long long>(r.bytes),
                                    100.0 * double(r.bytes) / double(today.bytes),
                                    psnrText(r).c_str(), r.psnr - today.psnr, r.seconds);
                        std::fflush(stdout);
                    }
        }
        if (gifskiProgram != nullptr) {
            const Result r = gifski(gifskiProgram, clip, folder + "/gifski");
            std::printf("| %s | gifski | | | | %llu | | %s | | %.2f |\n", clip.name.c_str(),
                        static_cast<unsigned long long>(r.bytes), psnrText(r).c_str(), r.seconds);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(folder);
    std::printf("load average at the end %s\n", benchLoadAverage().c_str());
    return 0;
}
