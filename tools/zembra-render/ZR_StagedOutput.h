#ifndef ZR_STAGEDOUTPUT_H
#define ZR_STAGEDOUTPUT_H

#include <string>

// The file the driver is told to write, so that the driver never holds a
// user's earlier file itself. The driver writes a temporary file beside its
// target and renames it over the target, but rewrites a writable target in
// place when the folder takes no new file at render end (when it stopped
// taking them during the render), and a full disk then leaves it truncated.
// So for an output that is a regular file, or none yet, the renderer makes
// an empty file of the writer's temporary form beside the final target
// before anything is rendered, with the earlier file's permissions, and
// gives the driver that: whatever the driver does in place, it does to the
// staged file, and only commit, after a render that succeeded, renames it
// over the target. A device or FIFO is written by the driver as it is.
class ZR_StagedOutput
{
public:
    ZR_StagedOutput() = default;
    // Removes the staged file unless it was committed.
    ~ZR_StagedOutput();
    ZR_StagedOutput(const ZR_StagedOutput &) = delete;
    ZR_StagedOutput &operator=(const ZR_StagedOutput &) = delete;

    // Makes the staged file for output (whose checks have passed). False,
    // with "cannot write \"OUT\": no new file can be made in the folder
    // \"F\": REASON", when the folder takes none: the render would have no
    // way to write the file but in place.
    bool stage(const std::string &output, std::string &message);

    // What the driver is to write: the staged file, or output itself.
    const std::string &driverPath() const { return forDriver; }

    // Renames the staged file over the target; nothing to do for output
    // written in place. False, with "cannot put the new file in place of
    // \"OUT\": REASON", when that fails; the staged file is then discarded.
    bool commit(std::string &message);

    // Removes the staged file. Empty, or, when it cannot be removed (its
    // folder no longer takes changes), "; the temporary file \"T\" is left:
    // REASON", for the end of the message that names the failure.
    std::string discard();

private:
    std::string output;
    std::string target;
    // Empty when nothing is staged.
    std::string staged;
    std::string forDriver;
};

#endif
