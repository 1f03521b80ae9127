#ifndef BENCHMACHINE_H
#define BENCHMACHINE_H

#include <string>

// The processor's model name as the kernel reports it, or "unknown".
std::string benchCpuModel();

#endif
