#pragma once

#include <string>

// The file the driver is told to write, so that the driver never rewrites a
// user's earlier file in place. The driver writes a temporary file beside
// its target and renames it over the target, but rewrites an existing
// target in place when its folder takes no new file at render end (as when
// the folder stopped taking them during the render), and a full disk then
// leaves that file truncated. So for an output that is a regular file, or
// none yet, the driver is given a fresh name of the writer's temporary form
// beside the final target, at which no file exists: its rewriting in place
// never applies, and in a folder that no longer takes files it fails
// without touching anything. Once the render has succeeded, commit gives
// the new file the permissions of the file it replaces and renames it over
// the target. A device, FIFO or pipe is written by the driver as it is,
// as a stream: there is nothing to stage.
class ZR_StagedOutput {
public:
    ZR_StagedOutput() = default;
    // Removes the driver's file unless it was committed.
    ~ZR_StagedOutput();
    ZR_StagedOutput(const ZR_StagedOutput &) = delete;
    ZR_StagedOutput &operator=(const ZR_StagedOutput &) = delete;

    // Picks the name for output (whose checks have passed), making a file
    // under it and removing it again, which proves that the folder takes
    // new files and lets them be removed. False, with "cannot write
    // \"OUT\": no new file can be made in the folder \"F\": REASON" (or
    // "...: a file made in the folder \"F\" cannot be removed: REASON"),
    // when it does not: the file could then only be written in place.
    bool stage(const std::string &output, std::string &message);

    // What the driver is to write: the staged name, or output itself.
    const std::string &driverPath() const { return forDriver; }

    // Where the GIF is once committed: the target, which output may reach
    // no longer (a link in /proc/self/fd to the file replaced), or output
    // itself when it is written in place.
    const std::string &writtenPath() const { return written; }

    // Renames the driver's file over the target; nothing to do for output
    // written in place. False, with "cannot put the new file in place of
    // \"OUT\": REASON", when that fails; the file is then discarded.
    bool commit(std::string &message);

    // Removes the driver's file, if there is one. Empty, or, when it is
    // there and cannot be removed (its folder no longer takes changes),
    // "; the temporary file \"T\" is left: REASON", for the end of the
    // message that names the failure.
    std::string discard();

private:
    std::string output;
    std::string target;
    // Empty when nothing is staged.
    std::string staged;
    std::string forDriver;
    std::string written;
};
