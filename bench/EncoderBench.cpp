#include "BenchWorkload.h"
#include "StageSummary.h"

#include "GIF_ColourMap.h"
#include "GIF_ColourTable.h"
#include "GIF_ImageData.h"
#include "GIF_StreamWriter.h"
#include "reference/GIF_ColourMap.h"
#include "reference/GIF_ColourTable.h"
#include "reference/GIF_ImageData.h"
#include "reference/GIF_StreamWriter.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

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

namespace
{

using Bytes = std::vector<uint8_t>;

const char *const discard = "/dev/null";

// Frame 0 opens the file; frames 1 .. 3 are what the timing cycles through.
const int framesPerWorkload = 4;

struct Prepared
{
    std::vector<Bytes> frames;
    Bytes previous;  // frame 0 as mapped: the screen frame 1 is coded against
    Bytes mapped;    // frame 1 as mapped
    GIF_ColourTable table;  // frame 1's
    reference::GIF_ColourTable plainTable;
    double frameBytes = 0;
    double imageDataBytes = 0;
};

std::map<std::string, std::shared_ptr<const std::vector<Bytes>>> frameCache;
std::map<std::string, std::unique_ptr<Prepared>> preparedCache;

std::shared_ptr<const std::vector<Bytes>> framesOf(const Workload &workload)
{
    Workload picture = workload;
    picture.diffusion = false;
    auto &slot = frameCache[picture.name()];
    if (!slot)
        slot = std::make_shared<const std::vector<Bytes>>(
            makeFrames(picture, framesPerWorkload));
    return slot;
}

long streamLength(std::FILE *file)
{
    std::fflush(file);
    return std::ftell(file);
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
}

template <typename Writer>
bool encodeFile(Writer &writer, const std::string &path,
                const Workload &workload, const std::vector<Bytes> &frames)
{
    if (!writer.open(path.c_str(), workload.width, workload.height, 0))
        return false;
    for (const Bytes &frame : frames)
        if (!writer.addFrame(frame.data(), workload.width, workload.height, 0,
                             8, workload.diffusion))
            return false;
    return writer.close();
}

// Both encoders write the workload's first three frames; timing starts only
// when the files agree byte for byte.
bool roundTripAgrees(const Workload &workload)
{
    const std::vector<Bytes> &all = *framesOf(workload);
    const std::vector<Bytes> frames(all.begin(), all.begin() + 3);
    // Per process, so that two runs at once do not compare each other's files.
    const char *folder = std::getenv("TMPDIR");
    const std::string base =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
        "/zembra_bench_check_" + std::to_string(getpid());
    const std::string oursPath = base + "_ours.gif";
    const std::string plainPath = base + "_plain.gif";
    GIF_StreamWriter ours;
    reference::GIF_StreamWriter plain;
    const bool written = encodeFile(ours, oursPath, workload, frames) &&
                         encodeFile(plain, plainPath, workload, frames);
    const bool same = written && readFile(oursPath) == readFile(plainPath);
    std::remove(oursPath.c_str());
    std::remove(plainPath.c_str());
    std::fprintf(stderr, "round trip %-28s %s\n", workload.name().c_str(),
                 same ? "identical" : written ? "DIFFERS" : "FAILED");
    return same;
}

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

    GIF_ColourTable first;
    buildColourTable(nullptr, p.frames[0].data(), width, height, 8,
                     workload.diffusion, first);
    const uint8_t *screen = p.previous.data();
    if (workload.diffusion)
        mapWithDiffusion(nullptr, p.frames[0].data(), p.previous.data(),
                         width, height, first);
    else
        mapByNearest(nullptr, p.frames[0].data(), p.previous.data(), width,
                     height, first);

    buildColourTable(workload.diffusion ? nullptr : screen,
                     p.frames[1].data(), width, height, 8, workload.diffusion,
                     p.table);
    reference::buildColourTable(workload.diffusion ? nullptr : screen,
                                p.frames[1].data(), width, height, 8,
                                workload.diffusion, p.plainTable);
    if (workload.diffusion)
        mapWithDiffusion(screen, p.frames[1].data(), p.mapped.data(), width,
                         height, p.table);
    else
        mapByNearest(screen, p.frames[1].data(), p.mapped.data(), width,
                     height, p.table);

    if (std::FILE *file = std::tmpfile()) {
        writeImageData(file, p.mapped.data(), width, height, 8);
        p.imageDataBytes = double(streamLength(file));
        std::rewind(file);
        writeFrameBlock(file, p.mapped.data(), 0, 0, width, height, 0,
                        p.table);
        p.frameBytes = double(streamLength(file));
        std::fclose(file);
    }
    return p;
}

void countPixels(benchmark::State &state, const Workload &workload,
                 double bytes)
{
    state.counters["pixels/s"] =
        benchmark::Counter(double(workload.width) * workload.height,
                           benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = bytes;
}

template <typename Writer>
void timeAddFrame(benchmark::State &state, const Workload &workload)
{
    const Prepared &p = prepare(workload);
    Writer writer;
    if (!writer.open(discard, workload.width, workload.height, 0) ||
        !writer.addFrame(p.frames[0].data(), workload.width, workload.height,
                         0, 8, workload.diffusion)) {
        state.SkipWithError("cannot write to /dev/null");
        return;
    }
    size_t next = 1;
    for (auto _ : state) {
        const bool added =
            writer.addFrame(p.frames[next].data(), workload.width,
                            workload.height, 0, 8, workload.diffusion);
        benchmark::DoNotOptimize(added);
        next = next + 1 < p.frames.size() ? next + 1 : 1;
    }
    writer.close();
    countPixels(state, workload, p.frameBytes);
}

template <typename Table, typename Build>
void timeBuildColourTable(benchmark::State &state, const Workload &workload,
                          Build build)
{
    const Prepared &p = prepare(workload);
    Table table;
    for (auto _ : state) {
        build(workload.diffusion ? nullptr : p.previous.data(),
              p.frames[1].data(), workload.width, workload.height, 8,
              workload.diffusion, table);
        benchmark::DoNotOptimize(table.red);
    }
    countPixels(state, workload, 0);
}

template <typename Table, typename Nearest, typename Diffusion>
void timeMap(benchmark::State &state, const Workload &workload,
             const Table &table, Nearest nearest, Diffusion diffusion)
{
    const Prepared &p = prepare(workload);
    Bytes out(p.mapped.size());
    for (auto _ : state) {
        if (workload.diffusion)
            diffusion(p.previous.data(), p.frames[1].data(), out.data(),
                      workload.width, workload.height, table);
        else
            nearest(p.previous.data(), p.frames[1].data(), out.data(),
                    workload.width, workload.height, table);
        benchmark::DoNotOptimize(out.data());
    }
    countPixels(state, workload, 0);
}

template <typename Write>
void timeWriteImageData(benchmark::State &state, const Workload &workload,
                        Write write)
{
    const Prepared &p = prepare(workload);
    std::FILE *file = std::fopen(discard, "wb");
    if (!file) {
        state.SkipWithError("cannot write to /dev/null");
        return;
    }
    for (auto _ : state) {
        const bool written = write(file, p.mapped.data(), workload.width,
                                   workload.height, 8);
        benchmark::DoNotOptimize(written);
    }
    std::fclose(file);
    countPixels(state, workload, p.imageDataBytes);
}

std::vector<Workload> allWorkloads()
{
    std::vector<Workload> workloads;
    const int32_t sizes[2][2] = {{640, 360}, {1920, 1080}};
    const Picture pictures[] = {Picture::gradient, Picture::photo,
                                Picture::flatStatic, Picture::photoStatic};
    for (const auto &size : sizes)
        for (Picture picture : pictures)
            for (bool diffusion : {false, true})
                workloads.push_back({picture, size[0], size[1], diffusion});
    return workloads;
}

void registerBenchmarks(const Workload &w)
{
    const std::string name = "/" + w.name();
    const auto add = [&](const std::string &what, auto run) {
        benchmark::RegisterBenchmark(("BM_" + what + name).c_str(), run)
            ->Unit(benchmark::kMillisecond);
    };
    add("AddFrame", [w](benchmark::State &s) {
        timeAddFrame<GIF_StreamWriter>(s, w);
    });
    add("AddFramePlain", [w](benchmark::State &s) {
        timeAddFrame<reference::GIF_StreamWriter>(s, w);
    });
    add("BuildColourTable", [w](benchmark::State &s) {
        timeBuildColourTable<GIF_ColourTable>(s, w, buildColourTable);
    });
    add("BuildColourTablePlain", [w](benchmark::State &s) {
        timeBuildColourTable<reference::GIF_ColourTable>(
            s, w, reference::buildColourTable);
    });
    add("Map", [w](benchmark::State &s) {
        timeMap(s, w, prepare(w).table, mapByNearest, mapWithDiffusion);
    });
    add("MapPlain", [w](benchmark::State &s) {
        timeMap(s, w, prepare(w).plainTable, reference::mapByNearest,
                reference::mapWithDiffusion);
    });
    add("WriteImageData", [w](benchmark::State &s) {
        timeWriteImageData(s, w, writeImageData);
    });
    add("WriteImageDataPlain", [w](benchmark::State &s) {
        timeWriteImageData(s, w, reference::writeImageData);
    });
}

std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    const std::string key = "model name";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size(), key) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    return "unknown";
}

}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("cpu_model", cpuModel());
    benchmark::AddCustomContext("compiler", __VERSION__);

    bool agree = true;
    for (const Workload &workload : allWorkloads())
        agree = roundTripAgrees(workload) && agree;
    if (!agree) {
        std::fprintf(stderr, "our output differs from the plain form: "
                             "nothing timed\n");
        return 1;
    }

    for (const Workload &workload : allWorkloads())
        registerBenchmarks(workload);
    StageSummary reporter(isatty(fileno(stdout)) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
