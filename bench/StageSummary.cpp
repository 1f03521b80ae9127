/*
 * Gathers per-run timings as the benchmark library reports them and prints two comparison tables
 * once the runs are over. ReportRuns files the time of each successful run under its benchmark
 * name and notes workloads and clips in order of first appearance. Finalize rebuilds those same
 * names from prefixes, so a benchmark renamed on one side only shows up as a dash or zero, not as
 * an error. Both pass control on to ConsoleReporter, which keeps the usual output.
 */
#include "StageSummary.h"

#include "BenchMachine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// Same order as the palette, mapping and LZW headings in Finalize, whose loop and array are fixed
// at three.
const char *const stages[] = {"BuildColourTable", "Map", "WriteImageData"};
// 1 has to stay first: Finalize takes the speed-up base from that column before filling the
// others.
const int threadCounts[] = {1, 2, 4, 8};

void remember(std::vector<std::string> &names, const std::string &name)
{
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

// Takes a copy because sorting would disturb the stored run order. An even count averages the
// middle pair: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

StageSummary::StageSummary(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

void StageSummary::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // Aggregate rows such as the library's own mean would otherwise be counted as further
        // samples.
        if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
            continue;
        std::string name = run.run_name.str();
        const std::string realTime = "/real_time";
        // Wall-clock benchmarks carry this suffix; without it "BM_AddFrames/x/threads:4/real_time"
        // matches the key Finalize looks up.
        if (name.size() > realTime.size() &&
            name.compare(name.size() - realTime.size(), realTime.size(), realTime) == 0)
            name.erase(name.size() - realTime.size());
        // The multipliers are units per second, so 2500 microseconds become 2500 * 1e3 / 1e6 = 2.5
        // ms.
        milliseconds[name].push_back(run.GetAdjustedRealTime() *
                                     benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit));
        // The closing slash keeps this prefix from matching BM_AddFrames or BM_AddFramePlain.
        const std::string frame = "BM_AddFrame/";
        const std::string clip = "BM_AddFrames/";
        if (name.compare(0, frame.size(), frame) == 0)
            remember(workloads, name.substr(frame.size()));
        if (name.compare(0, clip.size(), clip) == 0) {
            const auto frames = run.counters.find("frames");
            if (frames != run.counters.end())
                clipFrames[name] = frames->second.value;
            const std::string rest = name.substr(clip.size());
            // Cuts the thread count so that "x/threads:1" and "x/threads:8" share one table row.
            remember(clips, rest.substr(0, rest.rfind("/threads:")));
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void StageSummary::Finalize()
{
    std::FILE *out = stdout;
    // Zero stands for a benchmark that did not run, for instance when filtered out.
    const auto find = [&](const std::string &name) {
        const auto at = milliseconds.find(name);
        return at == milliseconds.end() ? 0.0 : median(at->second);
    };
    std::fprintf(out, "\n%-32s %10s %10s %8s %8s %8s %8s\n", "workload", "ours ms", "plain ms",
                 "speed-up", "palette", "mapping", "LZW");
    for (const std::string &workload : workloads) {
        const double ours = find("BM_AddFrame/" + workload);
        const double plain = find("BM_AddFramePlain/" + workload);
        double stageTimes[3];
        double stageSum = 0;
        for (int s = 0; s < 3; ++s) {
            stageTimes[s] = find(std::string("BM_") + stages[s] + "/" + workload);
            stageSum += stageTimes[s];
        }
        std::fprintf(out, "%-32s %10.2f ", workload.c_str(), ours);
        if (plain > 0)
            std::fprintf(out, "%10.2f %7.1fx ", plain, plain / ours);
        else
            std::fprintf(out, "%10s %8s ", "-", "-");
        // Shares are of the three stages' sum, not of the whole frame time: 2, 3 and 5 ms print as
        // 20%, 30% and 50%.
        for (double t : stageTimes)
            if (stageSum > 0)
                std::fprintf(out, "%7.0f%% ", 100 * t / stageSum);
            else
                std::fprintf(out, "%8s ", "-");
        std::fprintf(out, "\n");
    }

    if (!clips.empty()) {
        std::fprintf(out,
                     "\nms per frame over a clip (median, range), "
                     "speed-up over 1 thread\n%-30s",
                     "clip");
        for (int threads : threadCounts)
            std::fprintf(out, " %17d thr", threads);
        std::fprintf(out, "\n");
    }
    for (const std::string &clip : clips) {
        std::fprintf(out, "%-30s", clip.c_str());
        // Reset for each clip, so a missing one-thread run gives 0.0x and not a ratio to another
        // clip.
        double single = 0;
        for (int threads : threadCounts) {
            const std::string name = "BM_AddFrames/" + clip + "/threads:" + std::to_string(threads);
            const auto at = milliseconds.find(name);
            const auto frames = clipFrames.find(name);
            if (at == milliseconds.end() || frames == clipFrames.end() || frames->second <= 0) {
                std::fprintf(out, " %21s", "-");
                continue;
            }
            // One iteration covers the whole clip: 200 ms over 50 frames is 4 ms per frame.
            const double perFrame = median(at->second) / frames->second;
            const double low =
                *std::min_element(at->second.begin(), at->second.end()) / frames->second;
            const double high =
                *std::max_element(at->second.begin(), at->second.end()) / frames->second;
            if (threads == 1)
                single = perFrame;
            char cell[64];
            // Built as one string first so that the whole cell pads to 21 characters, in line with
            // the headings.
            std::snprintf(cell, sizeof cell, "%.1f (%.1f-%.1f) %.1fx", perFrame, low, high,
                          single > 0 ? single / perFrame : 0.0);
            std::fprintf(out, " %21s", cell);
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "load average at the end: %s\n", benchLoadAverage().c_str());
    std::fflush(out);
    ConsoleReporter::Finalize();
}
