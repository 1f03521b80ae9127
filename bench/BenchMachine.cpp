/*
 * Reads the processor's name and the load averages from /proc and hands them, with the compiler's
 * version, to Google Benchmark as context, which it prints with the results.
 */
#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <fstream>

std::string benchCpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    const std::string key = "model name";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size(), key) == 0) {
            // In "model name : ABC 3" the value starts at the first character after the colon that
            // is not a space.
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    return "unknown";
}

std::string benchLoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

bool benchStart(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the library's own flags out of argc and argv, so whatever follows the
    // program name now is unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::AddCustomContext("cpu_model", benchCpuModel());
    benchmark::AddCustomContext("compiler", __VERSION__);
    benchmark::AddCustomContext("load_at_start", benchLoadAverage());
    return true;
}
