#ifndef ZR_PROGRESS_H
#define ZR_PROGRESS_H

#include <cstdint>
#include <cstdio>
#include <string>

// One status line, rewritten in place, while frames are captured and while
// the file is written. It shows only on a terminal, so that logs and pipes
// get the summary alone.
class ZR_Progress
{
public:
    // Shows on the stream when it is a terminal.
    explicit ZR_Progress(std::FILE *to);
    ZR_Progress(std::FILE *to, bool onScreen);

    // "capturing frame 12 (3 of 48)"
    void capturing(int frame, int64_t done, int64_t total);
    // "writing FILE"
    void writing(const std::string &file);
    // Clears the line, so that what follows starts on a clean one.
    void finish();

private:
    void show(const std::string &line);

    std::FILE *stream;
    bool shown;
    bool lineOpen = false;
};

// The line printed after a render that wrote its file, with the range of
// frame numbers rendered:
// "zembra.gif: 48 frames (1 to 48), 480x270, 1234567 bytes, 0.84 s"; without
// the bytes when the file has no size to show (sized false: a device or
// FIFO).
std::string ZR_formatSummary(const std::string &file, int64_t frames,
                             int first, int last, int32_t width,
                             int32_t height, uint64_t bytes, bool sized,
                             double seconds);

#endif
