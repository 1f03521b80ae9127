/*
 * Times the conversion of a float raster to an RGBA frame in the ROP_Zembra node and in the plain
 * reference form. For each layout, picture() fills a raster with the same seeded values, and both
 * timing functions convert that raster over and over. The node's result is compared with the
 * reference before its timing starts, and a difference skips the benchmark. Registration only
 * stores closures; rasters are built when a benchmark runs.
 */
#include "BenchMachine.h"

#include <HOST/HOST_Scene.h>
#include <PXL/PXL_Raster.h>
#include <ROP_Zembra.h>
#include <reference/ROP_ZembraConversion.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

// A raster as a render hands it to the driver, turned into one RGBA frame:
// ours, a row at a time, beside the plain form, a pixel at a time through the
// raster's accessor. Each benchmark first checks that both give the same
// frame.

namespace {

// One raster shape to measure. Its name becomes the tail of the benchmark's name, so layouts need
// different names to be told apart in the results.
struct Layout {
    int format;
    int packing;
    int32 width;
    int32 height;

    std::string name() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + "/" +
               (format == PXL_FLOAT16 ? "half" : "float") + "/" +
               (packing == PXL_PACK_RGBA  ? "rgba"
                : packing == PXL_PACK_RGB ? "rgb"
                                          : "single");
    }
};

// Display values mostly inside [0, 1), with highlights above 1, a little
// below 0 and grain, so that every branch of the mapping is taken.
std::unique_ptr<PXL_Raster> picture(const Layout &layout)
{
    auto raster =
        std::make_unique<PXL_Raster>(layout.width, layout.height, layout.format, layout.packing);
    // The fixed seed gives both timing functions the same raster for a layout.
    std::mt19937 random(7u);
    std::normal_distribution<float> grain(0.0f, 0.02f);
    for (int32 y = 0; y < layout.height; ++y)
        for (int32 x = 0; x < layout.width; ++x) {
            const double u = double(x) / layout.width;
            const double v = double(y) / layout.height;
            const double shade = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v);
            const double sun = std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3)) * 30);
            for (int c = 0; c < raster->getComponentsPerPixel(); ++c) {
                // The fourth component is 1 plus grain, so it falls on both sides of 1. The others
                // sink to about -0.02 where shade and sun both fade out.
                const double value = c == 3 ? 1.0 : shade * (0.6 + 0.15 * c) + 0.8 * sun - 0.02;
                raster->setComponent(x, y, c, float(value) + grain(random));
            }
        }
    return raster;
}

// The counter is given for one iteration; the library multiplies it by the iterations and divides
// by the time. The byte rate counts the raster read, not the frame produced.
void countPixels(benchmark::State &state, const PXL_Raster &raster)
{
    const double pixels = double(raster.getXres()) * raster.getYres();
    state.counters["pixels/s"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raster.getNumBytes()));
}

// The comparison runs once, outside the timed loop, and reads back the frame that convertRaster
// stored in the node.
void timeOurs(benchmark::State &state, const Layout &layout)
{
    const auto raster = picture(layout);
    HOST_Scene scene;
    auto *node = scene.getRoot()->createChild<ROP_Zembra>("zembra1", nullptr);
    std::vector<uint8> frame;
    if (!node->convertRaster(raster.get()) || !node->frames.read(0, frame) ||
        frame != reference::convertRaster(*raster)) {
        state.SkipWithError("the frame differs from the plain form's");
        return;
    }
    for (auto _ : state) {
        // Without this, the stored frames would pile up from one iteration to the next. The
        // clearing is part of the measured time.
        node->frames.clear();
        const bool converted = node->convertRaster(raster.get());
        benchmark::DoNotOptimize(converted);
        benchmark::DoNotOptimize(node->frames.count());
    }
    countPixels(state, *raster);
}

// Each iteration also pays for the returned frame's allocation. The comparison with the node is
// made in timeOurs.
void timePlain(benchmark::State &state, const Layout &layout)
{
    const auto raster = picture(layout);
    for (auto _ : state) {
        const std::vector<uint8> frame = reference::convertRaster(*raster);
        benchmark::DoNotOptimize(frame.data());
    }
    countPixels(state, *raster);
}

// The closures take the layout by value, because the array is gone by the time the benchmarks run.
void registerBenchmarks()
{
    const Layout layouts[] = {{PXL_FLOAT16, PXL_PACK_RGBA, 1920, 1080},
                              {PXL_FLOAT16, PXL_PACK_RGB, 1920, 1080},
                              {PXL_FLOAT32, PXL_PACK_RGBA, 1920, 1080},
                              {PXL_FLOAT32, PXL_PACK_RGB, 1920, 1080},
                              {PXL_FLOAT16, PXL_PACK_SINGLE, 1920, 1080}};
    for (const Layout &layout : layouts) {
        benchmark::RegisterBenchmark(("BM_ConvertRaster/" + layout.name()).c_str(),
                                     [layout](benchmark::State &s) { timeOurs(s, layout); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ConvertRasterPlain/" + layout.name()).c_str(),
                                     [layout](benchmark::State &s) { timePlain(s, layout); })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // The library has to take its own options from the command line before anything is registered
    // or run.
    if (!benchStart(argc, argv))
        return 1;
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
