#ifndef ZR_SIGNALCLEANUP_H
#define ZR_SIGNALCLEANUP_H

#include <string>

// What a render leaves behind when it is stopped by SIGINT or SIGTERM: the
// GIF writer encodes into a temporary file beside the target, named
// "." + target name + ".zembra-" + 8 lowercase hex digits + ".tmp", and
// puts it in place only when the file is complete.

// True for a file name of that form.
bool ZR_isWriterTemporaryName(const std::string &name);

// Removes every file that this process holds open under such a name, and
// only those: a temporary file of another render in the same folder stays.
// Safe to call from any thread; takes no lock that a render holds.
void ZR_removeOpenTemporaryFiles();

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread
// it starts later, and starts a thread that waits for them: on either it
// removes this process's temporary files and ends the process at once with
// 128 + the signal's number (130, 143). To be called before any other
// thread starts. False, with the reason in message, when the thread cannot
// be started.
bool ZR_startSignalCleanup(std::string &message);

#endif
