/*
 * Checks the GIF encoder against a plain reference form and then times both. main encodes three
 * frames of each workload with either encoder and registers benchmarks only when all the files
 * agree. The stage benchmarks share one Prepared record per workload, built on first use, so that
 * each stage can be timed alone on inputs computed beforehand. The clip benchmarks encode whole
 * sequences at several thread counts and share the frames of the current clip. The caches are
 * plain globals without locks, which suits benchmarks that run one after the other.
 */
#include "BenchMachine.h"
#include "BenchWorkload.h"
#include "StageSummary.h"

#include "GIF_ColourTable.h"
#include "GIF_StreamWriter.h"
#include "format/GIF_ByteBuffer.h"
#include "frame/GIF_FrameBlock.h"
#include "lzw/GIF_ImageData.h"
#include "lzw/GIF_LossyImageData.h"
#include "mapping/GIF_ColourMap.h"
#include "reference/GIF_ColourMap.h"
#include "reference/GIF_ColourTable.h"
#include "reference/GIF_ImageData.h"
#include "reference/GIF_StreamWriter.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One frame at a time, one thread, each stage of a frame on its own and the
// whole frame, ours beside the plain form. Frames are timed in the steady
// state of a render: the writer already holds the previous frame.
//
// Then whole clips, as the node hands them over (addFrames), at 1, 2, 4 and
// 8 threads: throughput over the clip.

namespace {

using Bytes = std::vector<uint8_t>;

// Timed writes go here, so that the speed of a disk stays out of the figures.
const char *const discard = "/dev/null";

// Frame 0 opens the file; frames 1 .. 3 are what the timing cycles through.
const int framesPerWorkload = 4;

// The inputs of every stage for one workload, computed once and then only read by the timing
// functions. The two tables are built from the same pixels, one for each form's mapper. The byte
// counts stay 0 if no temporary file can be opened.
struct Prepared {
    std::vector<Bytes> frames;
    Bytes previous;         // frame 0 as mapped: the screen frame 1 is coded against
    Bytes mapped;           // frame 1 as mapped
    GIF_ColourTable table;  // frame 1's
    reference::GIF_ColourTable plainTable;
    double frameBytes = 0;
    double imageDataBytes = 0;
};

// Both maps are keyed by Workload::name(). Keys of frameCache always end in "nearest", as framesOf
// clears the diffusion flag, while preparedCache keeps the two settings apart.
std::map<std::string, std::shared_ptr<const std::vector<Bytes>>> frameCache;
std::map<std::string, std::unique_ptr<Prepared>> preparedCache;

// Diffusion does not change the source frames, so "640x360/photo/dither" and
// "640x360/photo/nearest" share one entry. An empty list, from a missing photograph, is cached
// too.
std::shared_ptr<const std::vector<Bytes>> framesOf(const Workload &workload)
{
    Workload picture = workload;
    picture.diffusion = false;
    auto &slot = frameCache[picture.name()];
    if (!slot)
        slot = std::make_shared<const std::vector<Bytes>>(makeFrames(picture, framesPerWorkload));
    return slot;
}

// This is the current position, so it equals the bytes written only when writing began at the
// start of the file.
long streamLength(std::FILE *file)
{
    std::fflush(file);
    return std::ftell(file);
}

// A file that cannot be opened reads as empty, just like an empty one, so callers have to know by
// other means whether it was written.
Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One body drives both writers through the same calls, so that the files can differ only by what
// the encoders do. It stops at the first frame that fails.
template <typename Writer>
bool encodeFile(Writer &writer, const std::string &path, const Workload &workload,
                const std::vector<Bytes> &frames)
{
    if (!writer.open(path.c_str(), workload.width, workload.height, 0))
        return false;
    for (const Bytes &frame : frames)
        if (!writer.addFrame(frame.data(), workload.width, workload.height, 0, 8,
                             workload.diffusion))
            return false;
    return writer.close();
}

// Hands the whole clip to a single addFrames call, which is what lets the writer use its threads.
// The pointers refer into the caller's frames, which must stay unchanged until the call returns.
// The writer is closed even when adding failed, and success needs both steps.
template <typename Writer>
bool encodeClip(Writer &writer, const std::string &path, const Workload &workload,
                const std::vector<Bytes> &frames)
{
    std::vector<const uint8_t *> pointers;
    for (const Bytes &frame : frames)
        pointers.push_back(frame.data());
    size_t failed = 0;
    if (!writer.open(path.c_str(), workload.width, workload.height, 0))
        return false;
    const bool added = writer.addFrames(pointers.data(), pointers.size(), workload.width,
                                        workload.height, 0, 8, workload.diffusion, failed);
    return writer.close() && added;
}

// Both encoders write the workload's first three frames, and ours writes
// them again at 8 threads; timing starts only when the files agree byte for
// byte.
bool roundTripAgrees(const Workload &workload)
{
    const std::vector<Bytes> &all = *framesOf(workload);
    // Also catches the empty list of an unreadable photograph, before three frames are copied
    // below. As main stops on a false result, prepare can rely on frames 0 and 1 being there.
    if (all.size() < 3) {
        std::fprintf(stderr, "round trip %-28s no frames from %s\n", workload.name().c_str(),
                     photoPath);
        return false;
    }
    const std::vector<Bytes> frames(all.begin(), all.begin() + 3);
    // Per process, so that two runs at once do not compare each other's files.
    const char *folder = std::getenv("TMPDIR");
    const std::string base = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                             "/zembra_bench_check_" + std::to_string(getpid());
    const std::string oursPath = base + "_ours.gif";
    const std::string plainPath = base + "_plain.gif";
    const std::string threadedPath = base + "_threaded.gif";
    GIF_StreamWriter ours;
    GIF_StreamWriter threaded;
    threaded.setThreadCount(8);
    reference::GIF_StreamWriter plain;
    // The chain stops at the first failure, so later files may not exist at all.
    const bool written = encodeFile(ours, oursPath, workload, frames) &&
                         encodeFile(plain, plainPath, workload, frames) &&
                         encodeClip(threaded, threadedPath, workload, frames);
    const Bytes oursBytes = readFile(oursPath);
    // Testing written first matters: two missing files would both read as empty and compare equal.
    const bool same =
        written && oursBytes == readFile(plainPath) && oursBytes == readFile(threadedPath);
    std::remove(oursPath.c_str());
    std::remove(plainPath.c_str());
    std::remove(threadedPath.c_str());
    std::fprintf(stderr, "round trip %-28s %s\n", workload.name().c_str(),
                 same      ? "identical"
                 : written ? "DIFFERS"
                           : "FAILED");
    return same;
}

// Fills the record on the first call and returns the same one afterwards. References to it stay
// valid for the whole run, since the map holds it through a pointer and nothing is erased. The
// workload must have at least two frames.
Prepared &prepare(const Workload &workload)
{
    auto &slot = preparedCache[workload.name()];
    if (slot)
        return *slot;
    slot = std::make_unique<Prepared>();
    Prepared &p = *slot;
    p.frames = *framesOf(workload);
    const int32_t width = workload.width;
    const int32_t height = workload.height;
    p.previous.resize(p.frames[0].size());
    p.mapped.resize(p.frames[0].size());

    // Frame 0 has nothing before it, so its table and its mapping get a null screen. What it maps
    // to becomes the screen for frame 1.
    GIF_ColourTable first;
    buildColourTable(nullptr, p.frames[0].data(), width, height, 8, workload.diffusion, first);
    const uint8_t *screen = p.previous.data();
    if (workload.diffusion)
        mapWithDiffusion(nullptr, p.frames[0].data(), p.previous.data(), width, height, first);
    else
        mapByNearest(nullptr, p.frames[0].data(), p.previous.data(), width, height, first);

    // The table is given the screen only without diffusion, while the mapping further down gets it
    // in both cases. timeBuildColourTable makes the same choice, so it times the call made here.
    buildColourTable(workload.diffusion ? nullptr : screen, p.frames[1].data(), width, height, 8,
                     workload.diffusion, p.table);
    reference::buildColourTable(workload.diffusion ? nullptr : screen, p.frames[1].data(), width,
                                height, 8, workload.diffusion, p.plainTable);
    if (workload.diffusion)
        mapWithDiffusion(screen, p.frames[1].data(), p.mapped.data(), width, height, p.table);
    else
        mapByNearest(screen, p.frames[1].data(), p.mapped.data(), width, height, p.table);

    // Measures frame 1's sizes for the "bytes" counters. The image data alone comes first, then
    // the full frame block with its table.
    if (std::FILE *file = std::tmpfile()) {
        writeImageData(file, p.mapped.data(), width, height, 8);
        p.imageDataBytes = double(streamLength(file));
        // Starts over in the same file. What is left of the first write does no harm, because
        // streamLength reports the position and not the size of the file.
        std::rewind(file);
        writeFrameBlock(file, p.mapped.data(), 0, 0, width, height, 0, p.table);
        p.frameBytes = double(streamLength(file));
        std::fclose(file);
    }
    return p;
}

// The pixel count is for one iteration and the library turns it into a rate. The bytes are shown
// as given, so a stage that writes nothing passes 0.
void countPixels(benchmark::State &state, const Workload &workload, double bytes)
{
    state.counters["pixels/s"] = benchmark::Counter(double(workload.width) * workload.height,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = bytes;
}

// Opening the file and adding frame 0 happen before the loop, so only frames that follow another
// one are timed.
template <typename Writer>
void timeAddFrame(benchmark::State &state, const Workload &workload)
{
    const Prepared &p = prepare(workload);
    Writer writer;
    if (!writer.open(discard, workload.width, workload.height, 0) ||
        !writer.addFrame(p.frames[0].data(), workload.width, workload.height, 0, 8,
                         workload.diffusion)) {
        state.SkipWithError("cannot write to /dev/null");
        return;
    }
    size_t next = 1;
    for (auto _ : state) {
        const bool added = writer.addFrame(p.frames[next].data(), workload.width, workload.height,
                                           0, 8, workload.diffusion);
        benchmark::DoNotOptimize(added);
        // With four frames the order is 1, 2, 3, 1 and so on. Frame 0 never comes back, and after
        // the first round frame 1 is coded against frame 3.
        next = next + 1 < p.frames.size() ? next + 1 : 1;
    }
    writer.close();
    // The size was measured in prepare with our encoder on frame 1, so the plain writer's
    // benchmark shows the same number.
    countPixels(state, workload, p.frameBytes);
}

// The table type and the build function come as a pair, ours or the reference's. One table is
// reused by all iterations, so its construction is not timed.
template <typename Table, typename Build>
void timeBuildColourTable(benchmark::State &state, const Workload &workload, Build build)
{
    const Prepared &p = prepare(workload);
    Table table;
    for (auto _ : state) {
        build(workload.diffusion ? nullptr : p.previous.data(), p.frames[1].data(), workload.width,
              workload.height, 8, workload.diffusion, table);
        benchmark::DoNotOptimize(table.red);
    }
    countPixels(state, workload, 0);
}

// Takes both mappers and runs the one the workload asks for. The output goes to a buffer of its
// own, which leaves the shared record as it was for the benchmarks that follow.
template <typename Table, typename Nearest, typename Diffusion>
void timeMap(benchmark::State &state, const Workload &workload, const Table &table, Nearest nearest,
             Diffusion diffusion)
{
    const Prepared &p = prepare(workload);
    Bytes out(p.mapped.size());
    for (auto _ : state) {
        if (workload.diffusion)
            diffusion(p.previous.data(), p.frames[1].data(), out.data(), workload.width,
                      workload.height, table);
        else
            nearest(p.previous.data(), p.frames[1].data(), out.data(), workload.width,
                    workload.height, table);
        benchmark::DoNotOptimize(out.data());
    }
    countPixels(state, workload, 0);
}

// The file is opened once and every iteration writes on into it, so the time covers coding and
// buffered output but no opening or closing.
template <typename Write>
void timeWriteImageData(benchmark::State &state, const Workload &workload, Write write)
{
    const Prepared &p = prepare(workload);
    std::FILE *file = std::fopen(discard, "wb");
    if (!file) {
        state.SkipWithError("cannot write to /dev/null");
        return;
    }
    for (auto _ : state) {
        const bool written = write(file, p.mapped.data(), workload.width, workload.height, 8);
        benchmark::DoNotOptimize(written);
    }
    std::fclose(file);
    countPixels(state, workload, p.imageDataBytes);
}

// PSNR of the colours in bytes 0-2 of `shown` against those of `source`.
double psnrOf(const Bytes &shown, const Bytes &source)
{
    // Every fourth byte, the alpha, is left out. An error of 1 in every channel gives a mean of 1
    // and about 48.1 dB. Identical pictures would divide by zero, so they get 99. Both buffers
    // must have the same length.
    double squares = 0;
    for (size_t i = 0; i < shown.size(); i += 4)
        for (size_t channel = 0; channel < 3; ++channel) {
            const double difference = double(shown[i + channel]) - double(source[i + channel]);
            squares += difference * difference;
        }
    const double mean = squares / double(shown.size() / 4 * 3);
    return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99;
}

// Frame 1's lossy image data against the screen of frame 0, at a bound: the
// frame as mapped is restored before each run, as the coder writes back
// what it shows. Bytes and PSNR (of what a decoder shows against the
// source) tell the rate and the distortion the bound buys.
void timeWriteLossyImageData(benchmark::State &state, const Workload &workload, int32_t bound)
{
    const Prepared &p = prepare(workload);
    const int32_t width = workload.width;
    // Allocated once at the bound for a whole frame block; each iteration wraps the same memory in
    // a new, empty buffer.
    Bytes memory(GIF_ByteBuffer::frameBlockBound(size_t(width) * size_t(workload.height)));
    Bytes mapped = p.mapped;
    GIF_LossyImageData coder;
    size_t bytes = 0;
    for (auto _ : state) {
        // The clock is stopped while the mapped frame is copied back, so the copy does not count
        // as coding time. Without the copy, each run would start from the previous run's output.
        state.PauseTiming();
        mapped = p.mapped;
        state.ResumeTiming();
        GIF_ByteBuffer buffer(memory.data(), memory.size());
        // Only the mapped pixels are a private copy that may change; the source and the previous
        // screen belong to the shared record.
        GIF_LossyPixels pixels{mapped.data(), p.frames[1].data(), p.previous.data(), width,
                               width,         workload.height,    nullptr,           bound};
        if (!coder.write(&buffer, pixels, p.table)) {
            state.SkipWithError("lossy image data failed");
            return;
        }
        bytes = buffer.size();
    }
    countPixels(state, workload, double(bytes));
    // Uses the pixels left by the last iteration. Every iteration starts from the same input, so
    // one of them is enough.
    state.counters["psnr"] = psnrOf(mapped, p.frames[1]);
}

// The clips of the thread benchmarks: the length of each is that of the
// clips users compare tools on.
struct Clip {
    Workload workload;
    int frames;
};

// Without the photograph the real-photo workloads are left out.
bool available(Picture picture)
{
    // Drawn pictures need no file. For the others this only shows that the photograph can be
    // opened; whether it decodes and covers the frame turns out in makeFrames.
    return (picture != Picture::photoPan && picture != Picture::photoSprite) ||
           std::ifstream(photoPath).good();
}

// With the photograph there are ten clips, five for each diffusion setting. Without it four
// remain: the small gradient and the large drawn photo, each with and without diffusion.
std::vector<Clip> allClips()
{
    std::vector<Clip> clips;
    const Picture small[] = {Picture::photoPan, Picture::photoSprite, Picture::gradient};
    const Picture large[] = {Picture::photoPan, Picture::photo};
    for (bool diffusion : {false, true}) {
        for (Picture picture : small)
            if (available(picture))
                clips.push_back({{picture, 640, 360, diffusion}, 48});
        for (Picture picture : large)
            if (available(picture))
                clips.push_back({{picture, 1920, 1080, diffusion}, 24});
    }
    return clips;
}

// One clip in memory at a time: the benchmarks of a clip run one after the
// other.
const std::vector<Bytes> &clipFrames(const Clip &clip)
{
    static std::string name;
    static std::vector<Bytes> frames;
    const std::string wanted = clip.workload.name() + "/" + std::to_string(clip.frames);
    if (name != wanted) {
        // The old clip's pixels are freed before the new ones are made, so the two never add up:
        // 24 frames of 1920x1080 take about 199 MB. A reference returned earlier shows the new
        // clip from here on.
        frames.clear();
        frames = makeFrames(clip.workload, clip.frames);
        name = wanted;
    }
    return frames;
}

// Each iteration encodes the whole clip with a new writer, so setting up the writer, opening and
// closing are part of the time.
void timeClip(benchmark::State &state, const Clip &clip, int32_t threads)
{
    const std::vector<Bytes> &frames = clipFrames(clip);
    if (frames.empty()) {
        state.SkipWithError("no frames: is the photograph installed?");
        return;
    }
    for (auto _ : state) {
        GIF_StreamWriter writer;
        writer.setThreadCount(threads);
        const bool written = encodeClip(writer, discard, clip.workload, frames);
        if (!written) {
            state.SkipWithError("cannot write to /dev/null");
            return;
        }
    }
    state.counters["frames"] = double(frames.size());
    // An iteration covers all the frames, so the count is multiplied by their number: 24 frames of
    // 1920x1080 make 49,766,400 pixels.
    state.counters["pixels/s"] =
        benchmark::Counter(double(clip.workload.width) * clip.workload.height * frames.size(),
                           benchmark::Counter::kIsIterationInvariantRate);
}

// Two sizes, six pictures and two diffusion settings make 24 workloads, or 16 when the photograph
// is missing. main calls this once for the check and once for registration.
std::vector<Workload> allWorkloads()
{
    std::vector<Workload> workloads;
    const int32_t sizes[2][2] = {{640, 360}, {1920, 1080}};
    const Picture pictures[] = {Picture::gradient,    Picture::photo,    Picture::flatStatic,
                                Picture::photoStatic, Picture::photoPan, Picture::photoSprite};
    for (const auto &size : sizes)
        for (Picture picture : pictures)
            for (bool diffusion : {false, true})
                if (available(picture))
                    workloads.push_back({picture, size[0], size[1], diffusion});
    return workloads;
}

// The closures copy the workload, because they run long after the caller's list is gone. Nothing
// is prepared here: each closure calls prepare when it first runs, so benchmarks that are filtered
// out cost no preparation.
void registerBenchmarks(const Workload &w)
{
    const std::string name = "/" + w.name();
    const auto add = [&](const std::string &what, auto run) {
        benchmark::RegisterBenchmark(("BM_" + what + name).c_str(), run)
            ->Unit(benchmark::kMillisecond);
    };
    add("AddFrame", [w](benchmark::State &s) { timeAddFrame<GIF_StreamWriter>(s, w); });
    add("AddFramePlain",
        [w](benchmark::State &s) { timeAddFrame<reference::GIF_StreamWriter>(s, w); });
    add("BuildColourTable", [w](benchmark::State &s) {
        timeBuildColourTable<GIF_ColourTable>(s, w, buildColourTable);
    });
    add("BuildColourTablePlain", [w](benchmark::State &s) {
        timeBuildColourTable<reference::GIF_ColourTable>(s, w, reference::buildColourTable);
    });
    add("Map", [w](benchmark::State &s) {
        // The table is passed by reference into the cached record, which outlives the benchmark.
        timeMap(s, w, prepare(w).table, mapByNearest, mapWithDiffusion);
    });
    add("MapPlain", [w](benchmark::State &s) {
        timeMap(s, w, prepare(w).plainTable, reference::mapByNearest, reference::mapWithDiffusion);
    });
    add("WriteImageData", [w](benchmark::State &s) {
        // The whole-frame form, of the encoder's several.
        using WholeFrame = bool (*)(std::FILE *, const uint8_t *, int32_t, int32_t, int32_t);
        // The name is overloaded, so the template could not deduce its type; the cast selects the
        // overload.
        timeWriteImageData(s, w, WholeFrame(writeImageData));
    });
    add("WriteImageDataPlain",
        [w](benchmark::State &s) { timeWriteImageData(s, w, reference::writeImageData); });
    // Bounds from lossless to about 18 levels of error a channel, at the
    // size the preview method is measured at.
    if (w.width == 640)
        for (int32_t bound : {0, 100, 300, 1000})
            benchmark::RegisterBenchmark(
                ("BM_WriteLossyImageData" + name + "/bound:" + std::to_string(bound)).c_str(),
                [w, bound](benchmark::State &s) { timeWriteLossyImageData(s, w, bound); })
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

// Options are handled first, then every workload is checked, and only then is anything registered
// and run. A failed check ends the program with 1.
int main(int argc, char **argv)
{
    if (!benchStart(argc, argv))
        return 1;

    if (!available(Picture::photoPan))
        std::fprintf(stderr,
                     "%s is missing (Debian package %s): the "
                     "real-photo workloads are left out\n",
                     photoPath, photoPackage);
    bool agree = true;
    // The call stands before the && so that every workload is checked and reported, even after one
    // has failed.
    for (const Workload &workload : allWorkloads())
        agree = roundTripAgrees(workload) && agree;
    if (!agree) {
        std::fprintf(stderr, "our output differs from the plain form: "
                             "nothing timed\n");
        return 1;
    }

    for (const Workload &workload : allWorkloads())
        registerBenchmarks(workload);
    // The thread counts form the inner loop, which keeps the benchmarks of a clip together, so
    // clipFrames makes each clip once and not once per thread count.
    for (const Clip &clip : allClips())
        for (int32_t threads : {1, 2, 4, 8}) {
            const std::string name =
                "BM_AddFrames/" + clip.workload.name() + "/threads:" + std::to_string(threads);
            // Rates are based on wall-clock time: by default the library uses the CPU time of the
            // calling thread, which would miss the work done in the writer's threads.
            benchmark::RegisterBenchmark(
                name.c_str(), [clip, threads](benchmark::State &s) { timeClip(s, clip, threads); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    // The reporter is lent to the library by address and has to live until the run is over.
    StageSummary reporter(isatty(fileno(stdout)) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
