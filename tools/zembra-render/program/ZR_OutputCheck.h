#pragma once

#include "ZR_FramePattern.h"

#include <string>
#include <vector>

// True when the GIF can be written at output, found before anything is
// rendered; otherwise false, with why. The writer puts a new file beside the
// target (the final target of a symbolic link) and renames it over the
// target, so the folder must exist and be writable; a folder is no target;
// an existing file must not be one that the render reads: the plug-in, or
// the input of any step-th frame from first to last of the pattern (null
// for the demo), compared by file identity, not by name. A device, FIFO or pipe (also one
// reached through /dev/stdout) is written in place as a stream and needs
// only to be writable; a socket, a symbolic link that leads nowhere, and a
// link to a file that no name leads to any more can be written neither
// way. The message names the path and the reason: "cannot write
// \"out/x.gif\": the folder \"out\" does not exist".
bool ZR_checkOutput(const std::string &output, const ZR_FramePattern *inputs, int first, int last,
                    int step, const std::string &plugin, std::string &message);

// A file the render reads besides the plug-in and the frames, and what it is
// to the render: "the OpenColorIO configuration the render reads".
struct ZR_ReadFile {
    std::string path;
    std::string what;
};

// True when output is none of the files, compared by file identity;
// otherwise false, as the GIF must not replace it: "cannot write
// \"config.ocio\": it is the OpenColorIO configuration the render reads".
bool ZR_checkOutputNotRead(const std::string &output, const std::vector<ZR_ReadFile> &files,
                           std::string &message);
