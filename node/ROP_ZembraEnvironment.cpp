/*
 * Builds the render settings from environment variables, each parsed on its own with a fallback
 * for null or unusable text, so that reading them cannot fail.
 */
#include "ROP_ZembraEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

int32 ROP_ZembraEnvironment::threadCount(const char *value)
{
    // strtol would skip blanks and take a sign, so " 4" and "+4" are turned away here.
    if (value == nullptr || *value < '0' || *value > '9')
        return 0;
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would spoil the test
    // below.
    errno = 0;
    const long threads = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || threads < 1 || threads > 0x7FFFFFFFL)
        return 0;
    return int32(threads);
}

std::size_t ROP_ZembraEnvironment::frameMemory(const char *value)
{
    if (value == nullptr || *value < '0' || *value > '9')
        return ROP_ZembraFrameStore::defaultMemoryBudget;
    char *end = nullptr;
    errno = 0;
    const unsigned long long mebibytes = std::strtoull(value, &end, 10);
    // The bound keeps the shift to bytes from overflowing; 64 becomes 67108864.
    if (errno != 0 || *end != '\0' || mebibytes > (std::numeric_limits<std::size_t>::max() >> 20))
        return ROP_ZembraFrameStore::defaultMemoryBudget;
    return std::size_t(mebibytes) << 20;
}

bool ROP_ZembraEnvironment::backgroundEncoding(const char *value)
{
    return value == nullptr || std::strcmp(value, "0") != 0;
}

ROP_ZembraRenderSettings ROP_ZembraEnvironment::renderSettings()
{
    ROP_ZembraRenderSettings settings;
    settings.threads = threadCount(std::getenv("ZEMBRA_THREADS"));
    settings.background = backgroundEncoding(std::getenv("ZEMBRA_BACKGROUND"));
    settings.frameMemory = frameMemory(std::getenv("ZEMBRA_FRAME_MEMORY"));
    return settings;
}
