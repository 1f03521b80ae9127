// File size and picture quality of the encoder's file options: for each clip
// and mapping mode, every unchanged-pixel tolerance with and without cropped
// frames at 256 and 64 colours, each file decoded with giflib and compared
// with the frames it was made from (PSNR over every frame, pixel and
// channel). With GIFSKI set to a gifski program, the clip's frames also go
// through it as PNG files, beside ours. The modes below measure any file of
// a clip, whichever program wrote it, for bench/preview-bench and
// bench/peer-bench.
//
//   zembra_size_bench clips
//     prints a line for each clip: its key, width, height, frame count and
//     name;
//   zembra_size_bench write-png CLIP DIR
//     writes the clip's frames as 8-bit RGB files DIR/f.0001.png .. f.N.png,
//     the peers' and zembra-render's input;
//   zembra_size_bench encode CLIP DIR NAME OPTIONS [NAME OPTIONS ...]
//     encodes the clip to DIR/NAME.gif for each NAME, as zembra-render writes
//     it at 24 frames a second (looping, the delays of the frames' times),
//     with OPTIONS a comma-separated list of method=classic|preview,
//     quality=N, tolerance=N, crop=on|off, dither=on|off, depth=N and
//     threads=N (later ones win; unnamed ones as GIF_CodingOptions has them,
//     one thread), and prints "NAME SECONDS BYTES": the seconds from open to
//     close, the frames made before the clock starts;
//   zembra_size_bench measure CLIP DIR NAME ...
//     decodes each DIR/NAME.gif with giflib, every frame as a viewer shows
//     it, and prints "NAME BYTES PSNR FIRST WORST RESENT STILL": the PSNR in
//     dB of the whole clip (the mean squared error of every red, green and
//     blue sample of every frame), of its first frame and of its worst
//     frame (99 for no error), and from the third frame on, of the pixels
//     whose source did not change since the frame before (STILL), those
//     that the frame's block sends again, not transparent (RESENT). It
//     writes the screen at 1/8, 3/8, 5/8 and 7/8 of the clip as
//     DIR/NAME.f.K.png, K the source frame's number of write-png, to be
//     compared with f.K.png. A file with fewer frames than the clip (a
//     program that merges equal frames) is shown by its delays against the
//     clip's 24 frames a second; a source frame merged into the one before
//     it sends no pixel again.

#include "BenchMachine.h"
#include "BenchScreen.h"
#include "BenchWorkload.h"
#include "TS_Frames.h"
#include "TS_GifDecoder.h"

#include "GIF_StreamWriter.h"
#include "ROP_ZembraConversion.h"
#include "ZR_DemoSource.h"
#include "ZR_Plane.h"

#include <spng.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

struct Clip {
    std::string key;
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
    // The demo counts its frames from 1, so the last number is included.
    for (int f = 1; f <= ZR_DemoSource::frameCount; ++f) {
        ZR_Plane plane;
        // One failed plane gives up the whole clip. The empty list is the sign of failure that
        // main tests before it encodes anything.
        if (!demo.plane(f, "C", plane, message))
            return {};
        std::vector<uint8_t> rgba(size_t(plane.width()) * size_t(plane.height()) * 4);
        for (int32_t y = 0; y < plane.height(); ++y)
            for (int32_t x = 0; x < plane.width(); ++x) {
                uint8_t *out = &rgba[(size_t(y) * size_t(plane.width()) + size_t(x)) * 4];
                // The plane's rows run the other way up: with 270 rows, output row 0 reads plane
                // row 269 and output row 269 reads plane row 0.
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
    // The seed is fixed, so render-png and render-encode, run as separate processes, start from
    // the same generator state and their results can be set side by side.
    std::mt19937 random(11);
    Frames frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(makeFrame(TS_Content::rendered, width, height, random, f));
    return frames;
}

// The depth is in bits, so 8 means 256 colours and 6 means 64; main prints it as 1 << depth.
struct Setting {
    int32_t tolerance;
    bool crop;
    int32_t depth;
};

// A run that fails early leaves the zeros in place, so bytes and seconds of 0 mean that no file
// was measured. The psnr counts only when decoded is true.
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
    // Frames are compared by position, so a file with more or fewer frames than the clip has no
    // PSNR at all. This also holds for a peer's file that leaves out or merges frames.
    if (!decodeGifFile(path, file, why) || file.frames.size() != frames.size())
        return false;
    double squares = 0;
    double count = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        const std::vector<uint8_t> &screen = file.frames[f].screen;
        const std::vector<uint8_t> &source = frames[f];
        // The decoded screen has three bytes per pixel and the source four, so the two need their
        // own strides: pixel 2 starts at byte 6 of the screen and byte 8 of the source. Alpha is
        // left out of the comparison.
        for (size_t p = 0; p * 4 < source.size(); ++p)
            for (size_t c = 0; c < 3; ++c) {
                const double d = double(screen[p * 3 + c]) - double(source[p * 4 + c]);
                squares += d * d;
            }
        count += double(source.size() / 4 * 3);
    }
    // The squares are pooled over the whole clip before the logarithm, so this is not the mean of
    // the frames' own PSNRs. A mean squared error of 4 gives 10 * log10(65025 / 4), about 42.11
    // dB. The test for 0 avoids a division by zero.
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

// An 8-bit RGB PNG file of `pixels`, `channels` bytes a pixel (3, or 4 with
// the alpha byte left out).
bool writePng(const std::string &path, const std::vector<uint8_t> &pixels, size_t channels,
              int32_t width, int32_t height)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t p = 0; p * 3 < rgb.size(); ++p)
        std::copy_n(&pixels[p * channels], 3, &rgb[p * 3]);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    spng_ctx *context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(context, file);
    spng_ihdr header = {};
    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(context, &header);
    const int failed =
        spng_encode_image(context, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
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
        if (!writePng(folder + name, clip.frames[f], 4, clip.width, clip.height))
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

// Clips are made only when asked for: the photo pans decode a photograph.
struct ClipKind {
    const char *key;
    const char *name;
    int32_t width;
    int32_t height;
    int count;
};

// The screen recording's frames 18 to 65: the cursor alone moving over the
// still desktop, then the text region scrolling under it, then still again.
constexpr int screenFirstFrame = 18;

const ClipKind clipKinds[] = {
    {"demo", "demo 480x270x48", ZR_DemoSource::width, ZR_DemoSource::height,
     ZR_DemoSource::frameCount},
    {"photopan", "photo pan 640x360x48", 640, 360, 48},
    {"render", "render 640x360x48", 640, 360, 48},
    {"sprite", "sprite 640x360x48", 640, 360, 48},
    {"photopan1080", "photo pan 1920x1080x24", 1920, 1080, 24},
    {"screen", "screen recording 1280x720x48", 1280, 720, 48},
};

bool makeClip(const std::string &key, Clip &clip)
{
    for (const ClipKind &kind : clipKinds) {
        if (key != kind.key)
            continue;
        clip = Clip{kind.key, kind.name, kind.width, kind.height, {}};
        if (key == "demo")
            clip.frames = demoFrames();
        else if (key == "render")
            clip.frames = renderedFrames(kind.width, kind.height, kind.count);
        else if (key == "screen")
            for (int f = 0; f < kind.count; ++f)
                clip.frames.push_back(screenFrame(kind.width, kind.height, screenFirstFrame + f));
        else
            clip.frames =
                makeFrames(Workload{key == "sprite" ? Picture::photoSprite : Picture::photoPan,
                                    kind.width, kind.height, false},
                           kind.count);
        if (clip.frames.empty())
            std::fprintf(stderr, "size bench: no frames for %s (is %s installed?)\n", kind.name,
                         photoPackage);
        return !clip.frames.empty();
    }
    std::fprintf(stderr, "size bench: no clip %s (see zembra_size_bench clips)\n", key.c_str());
    return false;
}

std::string framePath(const std::string &folder, const std::string &prefix, size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "f.%04zu.png", index + 1);
    return folder + "/" + prefix + name;
}

// The frames as zembra-render shows them at 24 frames a second.
constexpr double framesPerSecond = 24;

bool parseOptions(const std::string &text, GIF_CodingOptions &options, int32_t &threads)
{
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos)
            return false;
        const std::string key = item.substr(0, equals);
        const std::string value = item.substr(equals + 1);
        char *end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        const bool isNumber = !value.empty() && *end == '\0';
        const bool isSwitch = value == "on" || value == "off";
        if (key == "method" && GIF_CodingOptions::methodOfName(value, options.method))
            continue;
        if (isNumber && key == "quality")
            options.quality = int32_t(number);
        else if (isNumber && key == "tolerance")
            options.tolerance = int32_t(number);
        else if (isNumber && key == "depth")
            options.depth = int32_t(number);
        else if (isNumber && key == "threads" && number > 0 && number <= 64)
            threads = int32_t(number);
        else if (isSwitch && key == "crop")
            options.crop = value == "on";
        else if (isSwitch && key == "dither")
            options.dither = value == "on";
        else
            return false;
    }
    return options.valid();
}

int encodeMode(const Clip &clip, const std::string &folder, int argc, char **argv)
{
    if (argc % 2 != 0)
        return 2;
    std::vector<const uint8_t *> pointers;
    std::vector<double> times;
    for (const std::vector<uint8_t> &frame : clip.frames) {
        pointers.push_back(frame.data());
        times.push_back(double(times.size()) / framesPerSecond);
    }
    bool capped = false;
    const std::vector<int32_t> delays = GIF_CodingOptions::frameDelays(times, capped);
    for (int a = 0; a + 1 < argc; a += 2) {
        GIF_CodingOptions options;
        options.playback = GIF_CodingOptions::Playback::loop;
        int32_t threads = 1;
        if (!parseOptions(argv[a + 1], options, threads)) {
            std::fprintf(stderr, "size bench: bad options %s\n", argv[a + 1]);
            return 2;
        }
        const std::string path = folder + "/" + argv[a] + ".gif";
        GIF_StreamWriter writer;
        writer.setThreadCount(threads);
        size_t failed = 0;
        const auto started = std::chrono::steady_clock::now();
        if (!writer.open(path.c_str(), clip.width, clip.height, options) ||
            !writer.addFrames(pointers.data(), delays.data(), pointers.size(), clip.width,
                              clip.height, options.depth, options.dither, failed) ||
            !writer.close()) {
            std::fprintf(stderr, "size bench: cannot write %s\n", path.c_str());
            return 1;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s %.4f %llu\n", argv[a], seconds,
                    static_cast<unsigned long long>(std::filesystem::file_size(path)));
        std::fflush(stdout);
    }
    return 0;
}

double psnrOfError(double squares, double samples)
{
    return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * samples / squares);
}

// The file's frame on screen while the clip's frame `index` is: the same
// frame when the file has as many, else by the delays, to within half a
// hundredth.
size_t shownFrame(const TS_GifFile &file, size_t count, size_t index)
{
    if (file.frames.size() == count)
        return index;
    const double at = double(index) * 100.0 / framesPerSecond + 0.5;
    double start = 0;
    size_t shown = 0;
    for (size_t f = 0; f < file.frames.size() && start <= at; ++f) {
        shown = f;
        start += file.frames[f].delay;
    }
    return shown;
}

bool measureFile(const Clip &clip, const std::string &folder, const std::string &name)
{
    const std::string path = folder + "/" + name + ".gif";
    TS_GifFile file;
    std::string why;
    if (!decodeGifFile(path, file, why)) {
        std::fprintf(stderr, "size bench: %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    if (file.width != clip.width || file.height != clip.height || file.frames.empty() ||
        file.frames.size() > clip.frames.size()) {
        std::fprintf(stderr, "size bench: %s has %zu frames of %dx%d, not %zu of %dx%d\n",
                     path.c_str(), file.frames.size(), file.width, file.height, clip.frames.size(),
                     clip.width, clip.height);
        return false;
    }
    const size_t count = clip.frames.size();
    const size_t pixels = size_t(clip.width) * size_t(clip.height);
    double total = 0;
    double first = 0;
    double worst = 0;
    uint64_t still = 0;
    uint64_t resent = 0;
    for (size_t index = 0; index < count; ++index) {
        const std::vector<uint8_t> &source = clip.frames[index];
        const size_t shown = shownFrame(file, count, index);
        const std::vector<uint8_t> &screen = file.frames[shown].screen;
        double squares = 0;
        for (size_t p = 0; p < pixels; ++p)
            for (size_t c = 0; c < 3; ++c) {
                const double d = double(screen[p * 3 + c]) - double(source[p * 4 + c]);
                squares += d * d;
            }
        total += squares;
        worst = std::max(worst, squares);
        if (index == 0)
            first = squares;
        if (index < 2)
            continue;
        const std::vector<uint8_t> &before = clip.frames[index - 1];
        // A frame merged into the one before it sends nothing.
        const bool sent = shown != shownFrame(file, count, index - 1);
        const TS_GifFrame &block = file.frames[shown];
        for (int32_t y = 0; y < clip.height; ++y)
            for (int32_t x = 0; x < clip.width; ++x) {
                const size_t p = size_t(y) * size_t(clip.width) + size_t(x);
                if (!std::equal(&source[p * 4], &source[p * 4 + 3], &before[p * 4]))
                    continue;
                ++still;
                const int32_t bx = x - block.left;
                const int32_t by = y - block.top;
                if (sent && bx >= 0 && by >= 0 && bx < block.width && by < block.height &&
                    int(block.indices[size_t(by) * size_t(block.width) + size_t(bx)]) !=
                        block.transparentIndex)
                    ++resent;
            }
    }
    for (const size_t eighths : {1, 3, 5, 7}) {
        const size_t index = count * eighths / 8;
        if (!writePng(framePath(folder, name + ".", index),
                      file.frames[shownFrame(file, count, index)].screen, 3, clip.width,
                      clip.height)) {
            std::fprintf(stderr, "size bench: cannot write %s\n",
                         framePath(folder, name + ".", index).c_str());
            return false;
        }
    }
    std::printf("%s %llu %.3f %.3f %.3f %llu %llu\n", name.c_str(),
                static_cast<unsigned long long>(std::filesystem::file_size(path)),
                psnrOfError(total, 3.0 * double(pixels * count)),
                psnrOfError(first, 3.0 * double(pixels)), psnrOfError(worst, 3.0 * double(pixels)),
                static_cast<unsigned long long>(resent), static_cast<unsigned long long>(still));
    std::fflush(stdout);
    return true;
}

int clipMode(const std::string &mode, int argc, char **argv)
{
    if (mode == "clips") {
        for (const ClipKind &kind : clipKinds)
            std::printf("%s %d %d %d %s\n", kind.key, kind.width, kind.height, kind.count,
                        kind.name);
        return 0;
    }
    Clip clip;
    if (argc < 4 || !makeClip(argv[2], clip))
        return 2;
    const std::string folder = argv[3];
    if (mode == "write-png") {
        for (size_t f = 0; f < clip.frames.size(); ++f)
            if (!writePng(framePath(folder, "", f), clip.frames[f], 4, clip.width, clip.height)) {
                std::fprintf(stderr, "size bench: cannot write %s\n",
                             framePath(folder, "", f).c_str());
                return 1;
            }
        return 0;
    }
    if (mode == "encode")
        return encodeMode(clip, folder, argc - 4, argv + 4);
    for (int a = 4; a < argc; ++a)
        if (!measureFile(clip, folder, argv[a]))
            return 1;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        const std::string mode = argv[1];
        if ((mode == "clips" && argc == 2) || (mode == "write-png" && argc == 4) ||
            ((mode == "encode" || mode == "measure") && argc > 4))
            return clipMode(mode, argc, argv);
        std::fprintf(stderr, "usage: zembra_size_bench [clips | write-png CLIP DIR | encode CLIP "
                             "DIR NAME OPTIONS ... | measure CLIP DIR NAME ...]\n");
        return 2;
    }
    std::printf("%s, load average %s\n", benchCpuModel().c_str(), benchLoadAverage().c_str());
    std::vector<Clip> clips;
    for (const char *key : {"demo", "photopan", "render", "sprite", "photopan1080"}) {
        clips.emplace_back();
        if (!makeClip(key, clips.back()))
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
