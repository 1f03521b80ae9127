/*
 * Turns a thread count into readers and encoder threads, then divides the frame memory by the
 * frames those counts keep alive at once.
 */
#include "ZR_ThreadBudget.h"

#include <algorithm>
#include <cmath>

double ZR_readingShare(bool dither, double divisor)
{
    const double reading = std::max(divisor, 1.0) * std::max(divisor, 1.0);
    const double encoding = dither ? 2.4 : 1.0;
    return reading / (reading + encoding);
}

ZR_ThreadBudget ZR_splitThreads(int threads, double readingShare)
{
    ZR_ThreadBudget budget;
    // What the render's own thread leaves.
    const int rest = threads - 1;
    if (rest < 1)
        return budget;
    budget.background = true;
    const int most = std::min(ZR_readAheadFrames, rest - 1);
    const double wanted = double(rest) * std::clamp(readingShare, 0.0, 1.0);
    int readers = std::min(most, int(std::lround(wanted)));
    // With 6 threads and a share of 0.5, rest is 5 and wanted 2.5, rounded to 3 readers. That
    // leaves encoding 2; 4 readers lie 1.5 from wanted and 2 only 0.5, so 2 are taken and
    // encoderThreads becomes 2.
    if (rest - readers == 2)
        readers =
            readers + 1 <= most && double(readers) + 1.0 - wanted <= wanted - double(readers - 1)
                ? readers + 1
                : readers - 1;
    budget.readers = readers;
    const int encoding = rest - readers;
    budget.encoderThreads = encoding == 1 ? 1 : encoding - 1;
    return budget;
}

ZR_FrameMemorySplit ZR_splitFrameMemory(const ZR_ThreadBudget &budget, uint64_t memory)
{
    const uint64_t reading = budget.readers > 0 ? uint64_t(budget.readers) + 1 : 0;
    const uint64_t inFlight = budget.encoderThreads > 1 ? uint64_t(budget.encoderThreads) + 1 : 1;
    const uint64_t encoding = budget.background ? inFlight + 1 : 0;
    ZR_FrameMemorySplit split;
    if (reading + encoding == 0)
        return split;
    // Dividing first keeps the product from overflowing; encoding gets the remainder. For 2
    // readers and 2 encoder threads, 100 bytes split 3 to 4 as 42 and 58.
    split.reading = memory / (reading + encoding) * reading;
    split.encoding = budget.background ? memory - split.reading : 0;
    return split;
}
