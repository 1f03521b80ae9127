#pragma once

#include <GIF_CodingOptions.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// One status line, rewritten in place, while frames are read and encoded and
// while the file is written. It shows only on a terminal, so that logs and
// pipes get the summary alone. The driver encodes frames on a thread of its
// own, so every call may come from any thread.
class ZR_Progress {
public:
    // Shows on the stream when it is a terminal.
    explicit ZR_Progress(std::FILE *to);
    ZR_Progress(std::FILE *to, bool onScreen);

    // "capturing frame 12 (3 of 48 read, 1 encoded)"
    void capturing(int frame, int64_t done, int64_t total);
    // The count of frames encoded, shown on the line as it stands.
    void encoded(int64_t frames);
    // "writing FILE (48 of 48 encoded)"
    void writing(const std::string &file);
    // Clears the line, so that what follows starts on a clean one.
    void finish();

private:
    void show();

    std::mutex lock;
    std::FILE *stream;
    bool shown;
    bool lineOpen = false;
    bool writingFile = false;
    std::string file;
    int frame = 0;
    int64_t read = 0;
    int64_t total = 0;
    int64_t encodedFrames = 0;
};

// How the file plays, for the summary, from the sum of the delays the node
// wrote, in hundredths of a second, and whether it capped one: "2.00 s at 24
// fps, looping", "2.00 s at 24 fps, once", or "delay 0, once" for no
// playback; a rate the files gave (rateFromFiles) says so: "1.50 s at 30
// fps, from the files, looping". The frames are rendered step frames of the
// scene apart. A file plays at 50 frames a second at most (no delay is below
// 2 hundredths), so a faster rate shows as the rate that plays at 50 (50 fps
// for every frame); a rate so slow that a delay was cut to the longest a
// file holds ends with ", delays capped at 655.35 s", the time being what
// the file plays.
std::string ZR_formatPlayback(GIF_CodingOptions::Playback playback, int64_t hundredths, bool capped,
                              int step, double fps, bool rateFromFiles);

// The line printed after a render that wrote its file, with the range of
// frame numbers rendered and its step, the playback (ZR_formatPlayback) and
// the wait after the last frame: "zembra.gif: 48 frames (1 to 48), 480x270,
// 2.00 s at 24 fps, looping, 1234567 bytes, 0.84 s, 0.05 s after the last
// frame", or with a step "50 frames (1001 to 1099, every 2nd)"; without
// the bytes when the file has no size to show (sized false: a
// device or FIFO). The coding, where it is not empty, follows the bytes:
// "..., 1234567 bytes, preview, quality 90, 0.84 s, ...". The wait after
// the last frame is what encoding during the render leaves for its end. A render through
// OpenColorIO names its input colour space last (input, as ZR_InputSpace::summary gives it; empty
// for none): "..., 0.05 s after the last frame, input \"ACEScg\"
// (scene_linear role)".
std::string ZR_formatSummary(const std::string &file, int64_t frames, int first, int last, int step,
                             int32_t width, int32_t height, const std::string &playback,
                             uint64_t bytes, bool sized, const std::string &coding, double seconds,
                             double afterLastFrame, const std::string &input);

// The coding for the summary: "preview, quality 80", or with a size limit
// the quality it took, "preview, quality 63 to fit 2000000 bytes"; empty
// for the classic method, whose files this renderer always wrote.
std::string ZR_formatCoding(const GIF_CodingOptions &coding, int64_t maxBytes);
