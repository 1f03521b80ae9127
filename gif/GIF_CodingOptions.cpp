/*
 * Checks coding options against their limits, converts them to and from names, menu items and
 * colour counts, and turns frame times into delays in hundredths of a second. Name lookups go
 * through two tables indexed by enumerator value, shared by both directions. The range texts are
 * built from the same constants the checks use, so the two agree. frameDelays works out the end of
 * the last frame and leaves the rounding and limits to frameDelay.
 */
#include "GIF_CodingOptions.h"

#include "GIF_Limits.h"
#include "format/GIF_Format.h"

#include <cmath>
#include <iterator>

static_assert(GIF_CodingOptions::smallestDepth == GIF_Format::smallestCodeDepth &&
                  GIF_CodingOptions::largestDepth == GIF_Format::largestDepth,
              "every depth taken is one the format codes");
static_assert(GIF_CodingOptions::smallestDelay <= GIF_maxDelay, "a delay fits its field");

namespace {

// The position of a name is its enumerator's value, so a reordered or added mode needs the same
// change here and in valid().
const char *const playbackNames[] = {"none", "loop", "once"};
const char *const methodNames[] = {"classic", "preview"};

// The frame's place on a clock of hundredths from the first frame.
double hundredths(double time, double first) { return std::floor((time - first) * 100.0 + 0.5); }

}  // namespace

bool GIF_CodingOptions::valid() const
{
    // An enum can hold a value cast from any integer, so each mode is compared with the known
    // ones.
    return (playback == Playback::none || playback == Playback::loop ||
            playback == Playback::once) &&
           isTolerance(tolerance) && isDepth(depth) &&
           (method == Method::classic || (method == Method::preview && !alpha)) &&
           isQuality(quality);
}

std::string GIF_CodingOptions::qualityRange()
{
    return std::to_string(smallestQuality) + " to " + std::to_string(largestQuality);
}

std::string GIF_CodingOptions::toleranceRange()
{
    return "0 to " + std::to_string(largestTolerance);
}

bool GIF_CodingOptions::depthOfColours(int64_t colours, int32_t &depth)
{
    for (int32_t d = smallestDepth; d <= largestDepth; ++d)
        if (coloursOf(d) == colours) {
            depth = d;
            return true;
        }
    return false;
}

std::string GIF_CodingOptions::colourCounts()
{
    std::string counts;
    // With depths 2 to 8, " or " follows 128 at depth 7, nothing follows 256, and the rest take a
    // comma.
    for (int32_t d = smallestDepth; d <= largestDepth; ++d)
        counts += std::to_string(coloursOf(d)) + (d == largestDepth       ? ""
                                                  : d + 1 == largestDepth ? " or "
                                                                          : ", ");
    return counts;
}

const char *GIF_CodingOptions::playbackName(Playback mode)
{
    const int32_t item = int32_t(mode);
    return item >= 0 && item < int32_t(std::size(playbackNames)) ? playbackNames[item] : nullptr;
}

bool GIF_CodingOptions::playbackOfName(const std::string &name, Playback &mode)
{
    for (int32_t item = 0; item < int32_t(std::size(playbackNames)); ++item)
        if (name == playbackNames[item]) {
            mode = Playback(item);
            return true;
        }
    return false;
}

GIF_CodingOptions::Playback GIF_CodingOptions::playbackOfItem(int64_t item)
{
    // Compared at 64 bits before the cast: narrowed first, an item of 2^32 + 1 would pass for
    // loop.
    if (item == int64_t(Playback::loop) || item == int64_t(Playback::once))
        return Playback(item);
    return Playback::none;
}

const char *GIF_CodingOptions::methodName(Method method)
{
    const int32_t item = int32_t(method);
    return item >= 0 && item < int32_t(std::size(methodNames)) ? methodNames[item] : nullptr;
}

bool GIF_CodingOptions::methodOfName(const std::string &name, Method &method)
{
    for (int32_t item = 0; item < int32_t(std::size(methodNames)); ++item)
        if (name == methodNames[item]) {
            method = Method(item);
            return true;
        }
    return false;
}

GIF_CodingOptions::Method GIF_CodingOptions::methodOfItem(int64_t item)
{
    return item == int64_t(Method::preview) ? Method::preview : Method::classic;
}

int32_t GIF_CodingOptions::frameDelay(double first, double at, double next, bool &capped)
{
    // Both ends are rounded from the same origin. At 24 frames a second the third frame runs from
    // 8.33 to 12.5, rounded to 8 and 13, so its delay is 5.
    const double delay = hundredths(next, first) - hundredths(at, first);
    // Tested as a double, since converting a value too large for int32_t is undefined.
    if (delay > double(GIF_maxDelay)) {
        capped = true;
        return GIF_maxDelay;
    }
    // Not-a-number fails both comparisons and ends here as smallestDelay.
    return delay > smallestDelay ? int32_t(delay) : smallestDelay;
}

std::vector<int32_t> GIF_CodingOptions::frameDelays(const std::vector<double> &times, bool &capped)
{
    // Cleared once here, because frameDelay only ever sets it.
    capped = false;
    const size_t count = times.size();
    std::vector<int32_t> delays(count, smallestDelay);
    // The spacing below needs two times; with fewer, count - 2 would wrap around.
    if (count < 2)
        return delays;
    // Times 0, 0.5 and 1.5 give 2.5 here, so the last delay is 100.
    const double after = timeAfter(times[count - 2], times[count - 1]);
    for (size_t k = 0; k < count; ++k)
        delays[k] = frameDelay(times[0], times[k], k + 1 < count ? times[k + 1] : after, capped);
    return delays;
}
