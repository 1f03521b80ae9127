/*
 * Decides the first and last frame of a render from the options or from the files in the pattern's
 * folder. A range given outright, the demo and a pattern that does not parse leave early with the
 * range worked out at the top, and a name without a frame variable only has to exist. Otherwise
 * the folder is listed, the numbers read from its names are sorted, and gaps and count are checked
 * before first and last take their final values.
 */
#include "ZR_FrameRange.h"

#include "ZR_FileKind.h"
#include "ZR_FramePattern.h"
#include "ZR_Ordinal.h"
#include "ZR_PrintableText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

bool ZR_chooseFrames(const ZR_Options &options, int &first, int &last, std::string &message)
{
    // The options' range, ending on the last frame rendered.
    first = options.frameStart;
    // The division drops the part of a step left over: 1 to 10 by 4 gives 1 + 9 / 4 * 4 = 9. It is
    // done in 64 bits, as the distance between two ints can exceed an int.
    last = int(first + (int64_t(options.frameEnd) - first) / options.frameStep * options.frameStep);
    if (options.framesGiven || options.source == "demo")
        return true;

    // A pattern that does not parse, or names files of a kind no reader
    // takes, is a bad value, which making the source reports; the range does
    // not matter then.
    ZR_FramePattern pattern;
    ZR_FileKind kind;
    std::string unused;
    if (!ZR_FramePattern::parse(options.source, pattern, unused) ||
        !ZR_fileKindOf(pattern, kind, unused))
        return true;
    const std::string &text = pattern.text();
    namespace fs = std::filesystem;
    std::error_code error;
    if (!pattern.hasFrameVariable()) {
        if (!fs::exists(text, error)) {
            message = "no such file " + ZR_quotedPath(text);
            return false;
        }
        first = last = 1;
        return true;
    }

    const size_t slash = text.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    ZR_FramePattern folderPattern;
    if (!folder.empty() && (!ZR_FramePattern::parse(folder, folderPattern, message) ||
                            folderPattern.hasFrameVariable())) {
        message = "frame pattern " + ZR_quotedPath(text) +
                  ": the frame number is in the folder part, where files "
                  "cannot be looked for; give --frames";
        return false;
    }

    std::vector<int> frames;
    fs::directory_iterator entry(folder.empty() ? fs::path(".") : fs::path(folder), error);
    if (error) {
        message = "no files for " + ZR_quotedPath(text) + ": the folder " + ZR_quotedPath(folder) +
                  " cannot be read: " + error.message();
        return false;
    }
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error) {
            message = "no files for " + ZR_quotedPath(text) + ": the folder " +
                      ZR_quotedPath(folder) + " cannot be read: " + error.message();
            return false;
        }
        // A folder with a frame's name is no frame (links to files are).
        int frame = 0;
        // With an error code, an entry whose type cannot be read counts as no file instead of
        // throwing. The folder text goes back in front of the bare name because frameOf matches
        // against the whole pattern.
        std::error_code notAFile;
        if (entry->is_regular_file(notAFile) &&
            pattern.frameOf(folder + entry->path().filename().string(), frame))
            frames.push_back(frame);
    }
    if (frames.empty()) {
        message = "no file matches " + ZR_quotedPath(text) +
                  " (give --frames to name frames yet to be rendered)";
        return false;
    }
    std::sort(frames.begin(), frames.end());
    // Stepped, only the frames rendered need a file: a sequence written at
    // every second frame renders with --step 2.
    const int64_t step = options.frameStep;
    const int64_t highest = frames.back();
    // With files 1 to 8 and step 3, 1 + 7 / 3 * 3 = 7 is the last frame that needs a file.
    const int64_t lastRendered = frames.front() + (highest - frames.front()) / step * step;
    // The walk stops at the first gap, so it takes no more steps than there are files, however far
    // apart their numbers lie. The 64-bit counter can pass the highest int without overflow.
    for (int64_t frame = frames.front() + step; frame <= lastRendered; frame += step)
        if (!std::binary_search(frames.begin(), frames.end(), int(frame))) {
            message = "frame " + std::to_string(frame) + " is missing: no file " +
                      ZR_quotedPath(pattern.expand(int(frame))) + " between frames " +
                      std::to_string(frames.front()) + " and " + std::to_string(highest) +
                      (step > 1 ? ", every " + ZR_ordinal(step) : std::string()) +
                      " (give --frames to render part of them)";
            return false;
        }
    if ((lastRendered - frames.front()) / step + 1 > ZR_maxFrameCount) {
        message = "frames " + std::to_string(frames.front()) + " to " + std::to_string(highest) +
                  " of " + ZR_quotedPath(text) +
                  (step > 1 ? ", every " + ZR_ordinal(step) : std::string()) + ": more than the " +
                  std::to_string(ZR_maxFrameCount) +
                  " a render can have (give --frames to render part of them)";
        return false;
    }
    first = frames.front();
    last = int(lastRendered);
    return true;
}
