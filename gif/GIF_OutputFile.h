#pragma once

#include "GIF_Failure.h"

#include <cstdio>
#include <string>

// The file a writer produces. A user's earlier file is replaced only by a
// complete new one: bytes go to a temporary file in the target's folder,
// which commit renames over the target once everything has reached it. A
// target that exists and is not a regular file (a device such as /dev/null,
// a FIFO, a pipe reached through /dev/stdout) cannot be replaced that way
// and is written in place.
//
// The temporary file is named by GIF_TemporaryName (GIF_Limits.h), with
// digits drawn at open or a name the caller gave. A symbolic link is
// followed to its final target, so the link stays and the file it names is
// replaced. The temporary file takes the permissions of the file it
// replaces, or those of any new file.
class GIF_OutputFile {
public:
    GIF_OutputFile() = default;
    // Discards whatever has not been committed.
    ~GIF_OutputFile();
    GIF_OutputFile(const GIF_OutputFile &) = delete;
    GIF_OutputFile &operator=(const GIF_OutputFile &) = delete;

    // Creates the temporary file (or opens the target in place). False when
    // this object already holds a file or nothing could be created; nothing
    // exists then that did not exist before.
    bool open(const char *path);

    // The name the files opened from now on are written under, in the final
    // target's folder, instead of one drawn at open: a caller that has made
    // and removed a file under it there knows, before any work, that the
    // folder takes the new file. It must be a temporary name for the
    // target's file name (GIF_TemporaryName::matchesTarget), so that what
    // removes such files finds it; open fails for one that is not, or when
    // a file exists under it. Empty, the default, draws a name.
    void setTemporaryName(const std::string &name) { givenName = name; }

    // Whether open may rewrite an existing file where it is when its folder
    // takes no new file: true by default, as it always could; false has
    // open fail then, so that a full disk can never leave the earlier file
    // cut short. A device, FIFO or pipe is written in place either way.
    void setRewriteInPlace(bool allowed) { inPlaceAllowed = allowed; }

    // The open stream, or null.
    std::FILE *stream() const { return file; }

    // Flushes and closes the stream, then renames the temporary file over the
    // target. On false the temporary file is gone and an earlier file at the
    // target is untouched; the reason is flush, close or replace. Nothing is
    // held afterwards in either case.
    bool commit(GIF_Failure &failure);

    // The errno of the flush, close or rename that the last commit failed
    // on; 0 after a commit that succeeded or failed for no such call. Kept
    // here because removing the temporary file may change errno.
    int commitError() const { return failedCommitError; }

    // Closes the stream and removes the temporary file; a file written in
    // place is only closed. Does nothing when no file is held.
    void discard();

private:
    std::FILE *file = nullptr;
    // Empty when the target is written in place.
    std::string temporaryPath;
    std::string targetPath;
    int failedCommitError = 0;
    std::string givenName;
    bool inPlaceAllowed = true;
};
