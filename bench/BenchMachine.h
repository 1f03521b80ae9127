#pragma once

#include <string>

// The processor's model name as the kernel reports it, or "unknown".
std::string benchCpuModel();

// The load averages over 1, 5 and 15 minutes, as "1.02 0.87 0.65": the
// machines are shared, so a figure says how busy it was.
std::string benchLoadAverage();

// Starts Google Benchmark with the command line and records the machine
// (processor, compiler, load at the start) beside the figures. False, after
// the library has said why, when an argument is not one of its own.
bool benchStart(int &argc, char **argv);
