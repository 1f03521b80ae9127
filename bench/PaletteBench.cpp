/*
 * Measures colour table building in two ways, by picture quality and by time, over one small set
 * of frames that every function shares. The entry point first makes sure those frames exist, then
 * prints the quality table to stderr, and only then registers the timed runs and starts them. Each
 * timed run cycles through the frames, so a result averages over different pictures. The
 * nearest-colour timing builds its tables beforehand and leaves that cost out.
 */
#include "BenchMachine.h"
#include "BenchWorkload.h"

#include "GIF_ColourTable.h"
#include "nearest/GIF_SquaredNearest.h"
#include "palette/GIF_PreviewPalette.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// The preview method's palette and nearest colour on the photo pan's frames
// at 640 x 360, one thread: the palette (histogram and build) by number of
// Lloyd passes beside the classic median cut, and the nearest colour of every
// pixel of a frame. Before timing, the PSNR of each table over the frames,
// every pixel mapped to its nearest entry by squared distance.

namespace {

using Bytes = std::vector<uint8_t>;

const int32_t width = 640;
const int32_t height = 360;
const int frameCount = 8;

const std::vector<Bytes> &frames()
{
    // Made once, on the first call, and kept for the whole run. That call comes from main, before
    // any timing, so no benchmark pays for making the frames.
    static const std::vector<Bytes> all =
        makeFrames({Picture::photoPan, width, height, false}, frameCount);
    return all;
}

// Sums squared error over red, green and blue, stepping four bytes a pixel and skipping the
// fourth. A mean squared error of 65.025 gives 65025 / 65.025 = 1000, so 30 dB.
double psnrOf(const Bytes &frame, const GIF_ColourTable &table, int32_t entries)
{
    GIF_SquaredNearest search;
    search.reset(table, entries);
    double squares = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
        int32_t distance = 0;
        const int32_t entry = search.find(frame[i], frame[i + 1], frame[i + 2], distance);
        const int32_t d[3] = {frame[i] - table.red[entry], frame[i + 1] - table.green[entry],
                              frame[i + 2] - table.blue[entry]};
        squares += double(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    // Three samples a pixel: 640 x 360 x 3 = 691200 for a whole frame.
    const double mean = squares / (double(frame.size()) / 4 * 3);
    return 10 * std::log10(255.0 * 255.0 / mean);
}

void printQuality()
{
    std::fprintf(stderr, "mean PSNR over %d frames, nearest by squared distance:\n", frameCount);
    double classic = 0;
    for (const Bytes &frame : frames()) {
        GIF_ColourTable table;
        buildColourTable(nullptr, frame.data(), width, height, 8, false, table);
        classic += psnrOf(frame, table, 256);
    }
    std::fprintf(stderr, "  classic median cut     %.2f dB\n", classic / frameCount);
    GIF_PreviewPalette palette;
    // The 30-pass row shows how much quality further passes still bring; main times only 0 to 3
    // passes.
    for (int32_t passes : {0, 1, 2, 3, 5, 30}) {
        double total = 0;
        for (const Bytes &frame : frames()) {
            GIF_ColourTable table;
            int32_t entries = 0;
            palette.clear();
            palette.add(frame.data(), nullptr, width, height);
            palette.build(8, passes, table, entries);
            total += psnrOf(frame, table, entries);
        }
        std::fprintf(stderr, "  preview, %2d passes     %.2f dB\n", passes, total / frameCount);
    }
}

void timePreview(benchmark::State &state, int32_t passes)
{
    GIF_PreviewPalette palette;
    GIF_ColourTable table;
    size_t next = 0;
    for (auto _ : state) {
        const Bytes &frame = frames()[next];
        int32_t entries = 0;
        palette.clear();
        const bool built = palette.add(frame.data(), nullptr, width, height) &&
                           palette.build(8, passes, table, entries);
        benchmark::DoNotOptimize(built);
        // Wraps from frame 7 to 0. The remainder needs at least one frame, which main checks
        // before it registers anything.
        next = (next + 1) % frames().size();
    }
}

void timeClassic(benchmark::State &state)
{
    GIF_ColourTable table;
    size_t next = 0;
    for (auto _ : state) {
        const Bytes &frame = frames()[next];
        const bool built = buildColourTable(nullptr, frame.data(), width, height, 8, false, table);
        benchmark::DoNotOptimize(built);
        next = (next + 1) % frames().size();
    }
}

// A fresh table for every frame, as the coder resets it, then every pixel.
void timeNearest(benchmark::State &state)
{
    std::vector<GIF_ColourTable> tables(frames().size());
    GIF_PreviewPalette palette;
    for (size_t i = 0; i < frames().size(); ++i) {
        int32_t entries = 0;
        palette.clear();
        palette.add(frames()[i].data(), nullptr, width, height);
        palette.build(8, 3, tables[i], entries);
    }
    GIF_SquaredNearest search;
    size_t next = 0;
    for (auto _ : state) {
        const Bytes &frame = frames()[next];
        search.reset(tables[next], 256);
        // Adding up the entries keeps the searches from being optimised away. It fits 32 bits:
        // 230400 pixels times entry 255 is 58752000.
        int32_t sum = 0;
        for (size_t i = 0; i < frame.size(); i += 4) {
            int32_t distance = 0;
            sum += search.find(frame[i], frame[i + 1], frame[i + 2], distance);
        }
        benchmark::DoNotOptimize(sum);
        next = (next + 1) % frames().size();
    }
    // The rate counts pixels over all iterations, and inverting it gives time per pixel: a frame
    // searched in 2.304 ms comes to 10 ns.
    state.counters["ns/pixel"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char **argv)
{
    if (!benchStart(argc, argv))
        return 1;
    if (frames().empty()) {
        std::fprintf(stderr, "%s is missing (Debian package %s): nothing to measure\n", photoPath,
                     photoPackage);
        return 1;
    }
    printQuality();
    const std::string name = "/640x360/photopan";
    // The lambda copies the pass count because it runs later, inside RunSpecifiedBenchmarks, when
    // the loop variable is gone.
    for (int32_t passes : {0, 1, 2, 3})
        benchmark::RegisterBenchmark(
            ("BM_PreviewPalette" + name + "/passes:" + std::to_string(passes)).c_str(),
            [passes](benchmark::State &s) { timePreview(s, passes); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_ClassicPalette" + name).c_str(), timeClassic)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SquaredNearest" + name).c_str(), timeNearest)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
