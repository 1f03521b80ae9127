/*
 * Draws the status line of a running render and words its closing summary. capturing, encoded and
 * writing store their values under one lock, and show builds the line from whatever is stored, so
 * a redraw for one report also carries the latest values of the others. finish wipes the line. The
 * free functions keep no state: the texts from ZR_formatPlayback and ZR_formatCoding are meant to
 * be handed to ZR_formatSummary, which joins them with commas.
 */
#include "ZR_Progress.h"

#include "ZR_Options.h"
#include "ZR_Ordinal.h"

#include <GIF_Limits.h>

#include <unistd.h>

namespace {

// Carriage return, then the terminal's erase-to-end-of-line, so that a
// shorter line leaves nothing of a longer one behind.
const char *const rewriteLine = "\r\033[K";

// "12.34 s" for 1234 hundredths, as the file's delays count them, without
// the rounding of a division.
std::string seconds(int64_t hundredths)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%02lld s", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return text;
}

}  // namespace

ZR_Progress::ZR_Progress(std::FILE *to) : ZR_Progress(to, isatty(fileno(to)) == 1) {}

ZR_Progress::ZR_Progress(std::FILE *to, bool onScreen) : stream(to), shown(onScreen) {}

void ZR_Progress::capturing(int at, int64_t done, int64_t count)
{
    std::lock_guard<std::mutex> hold(lock);
    frame = at;
    read = done;
    total = count;
    show();
}

void ZR_Progress::encoded(int64_t frames)
{
    std::lock_guard<std::mutex> hold(lock);
    encodedFrames = frames;
    // Before the first line there is no frame to name, and after finish a late count must not draw
    // over what follows, so the count is then only kept for the next redraw.
    if (lineOpen)
        show();
}

void ZR_Progress::writing(const std::string &name)
{
    std::lock_guard<std::mutex> hold(lock);
    // Not reset anywhere, so an encoded count that arrives later redraws the writing text with its
    // new number.
    writingFile = true;
    file = name;
    show();
}

void ZR_Progress::finish()
{
    std::lock_guard<std::mutex> hold(lock);
    if (!shown || !lineOpen)
        return;
    std::fputs(rewriteLine, stream);
    std::fflush(stream);
    lineOpen = false;
}

// Callers already hold the lock; std::mutex is not recursive, so it must not be taken again here.
void ZR_Progress::show()
{
    if (!shown)
        return;
    const std::string line = writingFile
                                 ? "writing " + file + " (" + std::to_string(encodedFrames) +
                                       " of " + std::to_string(total) + " encoded)"
                                 : "capturing frame " + std::to_string(frame) + " (" +
                                       std::to_string(read) + " of " + std::to_string(total) +
                                       " read, " + std::to_string(encodedFrames) + " encoded)";
    std::fputs(rewriteLine, stream);
    std::fputs(line.c_str(), stream);
    std::fflush(stream);
    lineOpen = true;
}

// The rate shown is capped at 50 times step: 120 fps with step 2 would need 60 frames a second, so
// 100 is printed, while 60 fps with step 2 needs 30 and stays 60.
std::string ZR_formatPlayback(GIF_CodingOptions::Playback playback, int64_t hundredths, bool capped,
                              int step, double fps, bool rateFromFiles)
{
    if (playback == GIF_CodingOptions::Playback::none)
        return "delay 0, once";
    // Frames rendered step frames apart show at most 50 a second.
    const double shown = fps / step < 50.0 ? fps : 50.0 * step;
    char text[160];
    std::snprintf(text, sizeof text, "%s at %g fps%s, %s", seconds(hundredths).c_str(), shown,
                  rateFromFiles ? ", from the files" : "",
                  playback == GIF_CodingOptions::Playback::loop ? "looping" : "once");
    return text + (capped ? ", delays capped at " + seconds(GIF_maxDelay) : std::string());
}

std::string ZR_formatSummary(const std::string &file, int64_t frames, int first, int last, int step,
                             int32_t width, int32_t height, const std::string &playback,
                             uint64_t bytes, bool sized, const std::string &coding, double seconds,
                             double afterLastFrame, const std::string &input)
{
    // The parameter seconds hides the helper of that name here; both times are plain seconds, not
    // hundredths.
    char time[80];
    std::snprintf(time, sizeof time, "%.2f s, %.2f s after the last frame", seconds,
                  afterLastFrame);
    // A single frame is given as its number alone, without the step even when step is above 1.
    const std::string range = first == last
                                  ? std::to_string(first)
                                  : std::to_string(first) + " to " + std::to_string(last) +
                                        (step > 1 ? ", every " + ZR_ordinal(step) : std::string());
    return file + ": " + std::to_string(frames) + (frames == 1 ? " frame (" : " frames (") + range +
           "), " + std::to_string(width) + "x" + std::to_string(height) + ", " + playback + ", " +
           (sized ? std::to_string(bytes) + (bytes == 1 ? " byte, " : " bytes, ") : std::string()) +
           (coding.empty() ? std::string() : coding + ", ") + time +
           (input.empty() ? std::string() : ", " + input);
}

std::string ZR_formatCoding(const GIF_CodingOptions &coding, int64_t maxBytes)
{
    // The empty text makes ZR_formatSummary drop the coding together with its comma.
    if (coding.method == GIF_CodingOptions::Method::classic)
        return std::string();
    return std::string(GIF_CodingOptions::methodName(coding.method)) + ", quality " +
           std::to_string(coding.quality) +
           (maxBytes > 0 ? " to fit " + std::to_string(maxBytes) + " bytes" : std::string());
}
