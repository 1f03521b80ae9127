#ifndef STAGESUMMARY_H
#define STAGESUMMARY_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Console output as usual, then one table per workload: our time per frame
// beside the plain form's, the speed-up, and how a frame's time divides
// between palette, mapping and LZW.
class StageSummary : public benchmark::ConsoleReporter
{
public:
    // Colour only for a terminal, as the library's own reporter does.
    explicit StageSummary(bool colour);

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    // Milliseconds per iteration, by benchmark name.
    std::map<std::string, double> milliseconds;
    std::vector<std::string> workloads;
};

#endif
