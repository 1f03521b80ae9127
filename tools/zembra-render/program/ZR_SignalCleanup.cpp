/*
 * Moves the stop signals off every thread and onto one detached waiter, which deletes this
 * process's temporary files and ends it. Files still open are found through the process's own
 * descriptor list; a closed one is known only by the name ZR_removeOnStop stored under the mutex.
 * As the waiter is an ordinary thread and not a signal handler, it may lock, allocate and read
 * directories.
 */
#include "ZR_SignalCleanup.h"

#include "GIF_Limits.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

std::mutex namedFileLock;
// Callers hold namedFileLock, since the waiter reads the path while another thread may be setting
// it.
std::string &namedFile()
{
    static std::string path;
    return path;
}

// The failed write says why it failed; the signal itself has nothing to
// add.
void letWriteFail(int) {}

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

void *waitForStop(void *)
{
    const sigset_t signals = stopSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    ZR_removeOpenTemporaryFiles();
    {
        const std::lock_guard<std::mutex> hold(namedFileLock);
        if (!namedFile().empty())
            unlink(namedFile().c_str());
    }
    // _exit runs no destructors or atexit handlers, which could disturb threads still working.
    // SIGINT is 2, so it ends with 130.
    _exit(128 + signal);
}

}  // namespace

void ZR_removeOpenTemporaryFiles()
{
    DIR *descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return;
    while (const dirent *entry = readdir(descriptors)) {
        char path[4096];
        // readlinkat writes no terminator, so one byte is kept back for it. The entries "." and
        // ".." are no links and fail here.
        const ssize_t length = readlinkat(dirfd(descriptors), entry->d_name, path, sizeof path - 1);
        if (length <= 0)
            continue;
        path[length] = '\0';
        const char *slash = std::strrchr(path, '/');
        // A file already removed reads as "PATH (deleted)" and never
        // matches: its name no longer ends in the mark's ".tmp".
        if (path[0] == '/' && slash && GIF_TemporaryName::matches(slash + 1))
            unlink(path);
    }
    closedir(descriptors);
}

void ZR_removeOnStop(const std::string &path)
{
    const std::lock_guard<std::mutex> hold(namedFileLock);
    namedFile() = path;
}

bool ZR_startSignalCleanup(std::string &message)
{
    struct sigaction failWrite = {};
    failWrite.sa_handler = letWriteFail;
    sigemptyset(&failWrite.sa_mask);
    failWrite.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &failWrite, nullptr);
    sigaction(SIGPIPE, &failWrite, nullptr);

    const sigset_t signals = stopSignals();
    // Must come before pthread_create: the waiter inherits this mask, and sigwait needs its
    // signals blocked.
    int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    pthread_t waiter;
    if (error == 0)
        error = pthread_create(&waiter, nullptr, waitForStop, nullptr);
    if (error == 0)
        error = pthread_detach(waiter);
    if (error != 0) {
        message =
            std::string("cannot watch for SIGINT, SIGTERM and SIGHUP: ") + std::strerror(error);
        return false;
    }
    return true;
}
