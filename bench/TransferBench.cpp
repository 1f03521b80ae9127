/*
 * Times in-place sRGB conversion of a whole buffer, as floats and as halves, against a loop that
 * converts the same input value by value. The whole-buffer benchmarks compare their output with
 * the single-value result before timing starts and stop with an error at the first difference. The
 * timed passes start from a fresh copy of the linear input, and the copy is part of the measured
 * time on both sides. Main runs the registered benchmarks only when benchStart succeeds.
 */
#include "BenchMachine.h"

#include "ZR_SrgbCurve.h"

#include <Imath/half.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// The sRGB transfer that the renderer applies to the colour channels of an
// EXR frame, over one 1920x1080 RGB frame of scene-linear values: ours beside
// the plain form, one value at a time through pow. Each benchmark first
// checks that both give the same bits.

namespace {

// Counts channel values, not pixels: 6,220,800.
const size_t frameValues = size_t(1920) * 1080 * 3;

// Scene-linear values as a render makes them: mostly dark to mid tones,
// some highlights above 1, a few values below the knee.
std::vector<float> linearFrame()
{
    // The fixed seed gives every benchmark the same input, so their times can be compared.
    std::mt19937 random(11u);
    // The median is exp(-1.8), about 0.17, and roughly one value in twenty lies above 1.
    std::lognormal_distribution<float> light(-1.8f, 1.1f);
    std::vector<float> values(frameValues);
    for (float &v : values)
        v = light(random);
    return values;
}

std::vector<uint16_t> halfFrame()
{
    const std::vector<float> values = linearFrame();
    std::vector<uint16_t> bits(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        bits[i] = Imath::half(values[i]).bits();
    return bits;
}

uint16_t plainHalf(uint16_t bits)
{
    Imath::half h;
    h.setBits(bits);
    return Imath::half(ZR_srgbFromLinear(float(h))).bits();
}

void countValues(benchmark::State &state)
{
    // The library multiplies this by the iterations and divides by the time, so it must be the
    // count for one pass.
    state.counters["values/s"] =
        benchmark::Counter(double(frameValues), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SrgbFloats(benchmark::State &state)
{
    const std::vector<float> linear = linearFrame();
    std::vector<float> values = linear;
    ZR_srgbFromLinearFloats(reinterpret_cast<uint8_t *>(values.data()), values.size(),
                            sizeof(float));
    for (size_t i = 0; i < values.size(); ++i) {
        const float want = ZR_srgbFromLinear(linear[i]);
        // Compares bytes because == would accept 0 for -0 and reject identical NaNs.
        if (std::memcmp(&values[i], &want, sizeof want) != 0) {
            state.SkipWithError("differs from the single-value form");
            return;
        }
    }
    for (auto _ : state) {
        // Refills the buffer, since the conversion overwrites it and a second pass would otherwise
        // convert values already converted. The sizes match, so the assignment reuses the memory.
        values = linear;
        ZR_srgbFromLinearFloats(reinterpret_cast<uint8_t *>(values.data()), values.size(),
                                sizeof(float));
        // Keeps the compiler from dropping the conversion as unused work.
        benchmark::DoNotOptimize(values.data());
    }
    countValues(state);
}

// Needs no check first, as it runs the very function the other float benchmark is compared with.
void BM_SrgbFloatsPlain(benchmark::State &state)
{
    const std::vector<float> linear = linearFrame();
    std::vector<float> values = linear;
    for (auto _ : state) {
        values = linear;
        for (float &v : values)
            v = ZR_srgbFromLinear(v);
        benchmark::DoNotOptimize(values.data());
    }
    countValues(state);
}

void BM_SrgbHalves(benchmark::State &state)
{
    const std::vector<uint16_t> linear = halfFrame();
    std::vector<uint16_t> bits = linear;
    ZR_srgbFromLinearHalves(reinterpret_cast<uint8_t *>(bits.data()), bits.size(),
                            sizeof(uint16_t));
    // Halves are held as integers, so != already compares bits.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] != plainHalf(linear[i])) {
            state.SkipWithError("differs from the single-value form");
            return;
        }
    for (auto _ : state) {
        bits = linear;
        ZR_srgbFromLinearHalves(reinterpret_cast<uint8_t *>(bits.data()), bits.size(),
                                sizeof(uint16_t));
        benchmark::DoNotOptimize(bits.data());
    }
    countValues(state);
}

void BM_SrgbHalvesPlain(benchmark::State &state)
{
    const std::vector<uint16_t> linear = halfFrame();
    std::vector<uint16_t> bits = linear;
    for (auto _ : state) {
        bits = linear;
        for (uint16_t &b : bits)
            b = plainHalf(b);
        benchmark::DoNotOptimize(bits.data());
    }
    countValues(state);
}

}  // namespace

// Ours and plain share everything after the first slash, which lets their results be paired by
// name.
BENCHMARK(BM_SrgbFloats)->Name("BM_Srgb/1920x1080x3/float")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrgbFloatsPlain)
    ->Name("BM_SrgbPlain/1920x1080x3/float")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrgbHalves)->Name("BM_Srgb/1920x1080x3/half")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrgbHalvesPlain)->Name("BM_SrgbPlain/1920x1080x3/half")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!benchStart(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
