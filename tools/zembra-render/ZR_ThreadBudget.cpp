/*
 * Divides a thread count between the render's own thread, frame readers and the encoder.
 */
#include "ZR_ThreadBudget.h"

#include <algorithm>

ZR_ThreadBudget ZR_splitThreads(int threads)
{
    ZR_ThreadBudget budget;
    // What the render's own thread leaves.
    const int rest = threads - 1;
    if (rest < 1)
        return budget;
    budget.background = true;
    int readers = std::min(ZR_readAheadFrames, rest / 2);
    // With 4 threads, rest is 3 and readers 1; dropping to 0 leaves encoding 3, so encoderThreads
    // is 2.
    if (rest - readers == 2)
        --readers;
    budget.readers = readers;
    const int encoding = rest - readers;
    budget.encoderThreads = encoding == 1 ? 1 : encoding - 1;
    return budget;
}
