#pragma once

#include <string>

// Where the GIF goes, as -o names it: a path, or "-" for standard output.
// Standard output that is a pipe, FIFO or device is given to the driver as
// /proc/self/fd/1, where /dev/stdout leads, and written as a stream, in
// place; the driver reopens it there, which for these keeps writing the one
// stream (a pipe has no position of its own). Standard output that is a
// regular file is the file the shell opened: it is given by its name and
// replaced as -o naming it would replace it, so that the checks and the
// safety of a staged file hold for it too.
struct ZR_OutputDestination {
    // The path that the checks, the readers' own checks and the driver
    // look at.
    std::string path;
    // The name in the progress line and the summary: "standard output"
    // for "-", else the path as given.
    std::string shown;
    // The GIF goes to the file that standard output is, by "-" or by a
    // path to it (/dev/stdout, or the file standard output was redirected
    // to); the summary then goes to standard error. A device other than a
    // terminal is not counted: /dev/null as output and standard output
    // takes the summary as it always did.
    bool standardOutput = false;
};

// Chooses the destination for output. False, with the reason, when the
// output is standard output and that cannot take a GIF: a terminal ("cannot
// write the GIF to standard output: it is a terminal (redirect it to a file
// or a pipe)", or "cannot write \"/dev/stdout\": it is standard output,
// which is a terminal ..."), a descriptor not open for writing, a socket, a
// file opened to add to or with bytes already written by the shell before
// (a GIF must start its file), or a file that no name leads to any more.
bool ZR_chooseOutputDestination(const std::string &output, ZR_OutputDestination &destination,
                                std::string &message);
