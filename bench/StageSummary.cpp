#include "StageSummary.h"

#include <algorithm>
#include <cstdio>

namespace
{

const char *const stages[] = {"BuildColourTable", "Map", "WriteImageData"};

}

StageSummary::StageSummary(bool colour)
    : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular)
{
}

void StageSummary::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        if (run.run_type != Run::RT_Iteration || run.iterations == 0)
            continue;
        const std::string name = run.benchmark_name();
        milliseconds[name] =
            run.GetAdjustedRealTime() *
            benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
            benchmark::GetTimeUnitMultiplier(run.time_unit);
        const std::string prefix = "BM_AddFrame/";
        if (name.compare(0, prefix.size(), prefix) == 0) {
            const std::string workload = name.substr(prefix.size());
            if (std::find(workloads.begin(), workloads.end(), workload) ==
                workloads.end())
                workloads.push_back(workload);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void StageSummary::Finalize()
{
    std::FILE *out = stdout;
    std::fprintf(out,
                 "\n%-32s %10s %10s %8s %8s %8s %8s\n", "workload",
                 "ours ms", "plain ms", "speed-up", "palette", "mapping",
                 "LZW");
    for (const std::string &workload : workloads) {
        const auto find = [&](const std::string &name) {
            const auto at = milliseconds.find(name + "/" + workload);
            return at == milliseconds.end() ? 0.0 : at->second;
        };
        const double ours = find("BM_AddFrame");
        const double plain = find("BM_AddFramePlain");
        double stageTimes[3];
        double stageSum = 0;
        for (int s = 0; s < 3; ++s) {
            stageTimes[s] = find(std::string("BM_") + stages[s]);
            stageSum += stageTimes[s];
        }
        std::fprintf(out, "%-32s %10.2f ", workload.c_str(), ours);
        if (plain > 0)
            std::fprintf(out, "%10.2f %7.1fx ", plain, plain / ours);
        else
            std::fprintf(out, "%10s %8s ", "-", "-");
        for (double t : stageTimes)
            if (stageSum > 0)
                std::fprintf(out, "%7.0f%% ", 100 * t / stageSum);
            else
                std::fprintf(out, "%8s ", "-");
        std::fprintf(out, "\n");
    }
    std::fflush(out);
    ConsoleReporter::Finalize();
}
