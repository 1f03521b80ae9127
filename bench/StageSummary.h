#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Console output as usual, then two tables. Per frame, one thread: our time
// per frame beside the plain form's, the speed-up, and how a frame's time
// divides between palette, mapping and LZW. Per clip: the time per frame at
// each thread count and the speed-up over one thread. With repetitions each
// time is the median, with the range when the runs differ; the machine's
// load at the start and at the end is printed with them.
class StageSummary : public benchmark::ConsoleReporter {
public:
    // Colour only for a terminal, as the library's own reporter does.
    explicit StageSummary(bool colour);

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    // Milliseconds per iteration of every run, by benchmark name.
    std::map<std::string, std::vector<double>> milliseconds;
    // Frames per iteration of the clip benchmarks, by benchmark name.
    std::map<std::string, double> clipFrames;
    std::vector<std::string> workloads;
    std::vector<std::string> clips;
};
