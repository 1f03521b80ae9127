#pragma once

#include <string>

// What a render leaves behind when it is stopped by SIGINT, SIGTERM or
// SIGHUP (a closed terminal, a dropped session), and what a file-size limit
// does to it: the GIF writer encodes into a temporary file beside the
// target, named as GIF_TemporaryName (GIF_Limits.h) says, and puts it in
// place only when the file is complete.

// Removes every file that this process holds open under such a name, and
// only those: a temporary file of another render in the same folder stays.
// Safe to call from any thread; takes no lock that a render holds.
void ZR_removeOpenTemporaryFiles();

// Names one more file that a stop removes (none when path is empty): a
// temporary file of this process that nothing holds open, such as the
// writer's finished file between its close and its rename.
void ZR_removeOnStop(const std::string &path);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every
// thread it starts later, and starts a thread that waits for them: on any
// it removes this process's temporary files and ends the process at once
// with 128 + the signal's number (130, 143, 129). SIGXFSZ no longer ends
// the process: a write past the file-size limit fails with EFBIG, which the
// writer reports as any failed write, with its errno, and the temporary
// file is removed as after any failure. Nor does SIGPIPE: a write to a pipe
// or FIFO whose reader has gone fails with EPIPE, and the render fails with
// its message.
// Both are caught by handlers, not ignored, so that a program this process
// starts gets them as usual. To be called before any other thread starts. False,
// with the reason in message, when the thread cannot be started.
bool ZR_startSignalCleanup(std::string &message);
