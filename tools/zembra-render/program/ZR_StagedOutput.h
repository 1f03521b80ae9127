#pragma once

#include <string>

// The name the driver writes the new file under beside its target before
// renaming it over the target, chosen and tried out here before anything is
// rendered. The driver writes a temporary file of its own beside the target,
// but rewrites an existing target in place when its folder takes no new file
// at render end (as when the folder stopped taking them during the render),
// and a full disk then leaves that file truncated. Given a name through its
// controls (ROP_ZembraRenderControl::setTemporaryName), it never does: in a
// folder that no longer takes files it fails without touching anything. It
// gives the new file the permissions of the file it replaces. A device, FIFO
// or pipe is written by the driver as it is, as a stream: there is nothing
// to stage.
class ZR_StagedOutput {
public:
    ZR_StagedOutput() = default;
    // Removes a file left under the name unless the render succeeded.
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

    // What the driver is to write: the final target, beside which the name
    // was tried out, or output itself for a stream.
    const std::string &driverPath() const { return forDriver; }

    // The file name the driver writes under beside driverPath; empty for a
    // stream, which has none.
    const std::string &temporaryName() const { return name; }

    // Where the GIF is once the render has succeeded: the target, which
    // output may reach no longer (a link in /proc/self/fd to the file
    // replaced), or output itself when it is written in place.
    const std::string &writtenPath() const { return written; }

    // The render has put the new file in place: nothing is left to remove.
    void commit();

    // For a render whose file was complete but could not be renamed over
    // the target, with the rename's errno: "cannot put the new file in
    // place of \"OUT\": REASON", with discard's end.
    std::string replaceFailure(int error);

    // Removes a file the driver left under the name, if there is one.
    // Empty, or, when it is there and cannot be removed (its folder no
    // longer takes changes), "; the temporary file \"T\" is left: REASON",
    // for the end of the message that names the failure.
    std::string discard();

private:
    std::string output;
    // Empty when nothing is staged.
    std::string staged;
    std::string name;
    std::string forDriver;
    std::string written;
};
