#include "ZR_FifoOutput.h"

#include "ZR_PrintableText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ZR_FifoOutput::~ZR_FifoOutput()
{
    if (held != -1)
        close(held);
}

bool ZR_FifoOutput::open(const std::string &fifo, const std::string &name, std::string &message)
{
    struct stat at;
    if (stat(fifo.c_str(), &at) != 0 || !S_ISFIFO(at.st_mode))
        return true;
    path = fifo;
    shown = name;
    held = openForWriting();
    if (held == -1) {
        message = "cannot write " + ZR_quotedPath(shown) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ZR_FifoOutput::readerGone() const
{
    if (held == -1)
        return false;
    const int now = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (now != -1)
        close(now);
    return now == -1 && errno == ENXIO;
}

void ZR_FifoOutput::waitForReader()
{
    if (held == -1)
        return;
    const int another = openForWriting();
    if (another != -1)
        close(another);
}

int ZR_FifoOutput::openForWriting()
{
    // Without O_NONBLOCK an open for writing waits for a reader; with it,
    // it fails with ENXIO when there is none. The descriptor is never
    // written to: it only holds the FIFO open.
    const int now = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (now != -1 || errno != ENXIO)
        return now;
    std::fprintf(stderr,
                 "zembra-render: waiting for a reader of %s, a FIFO that nothing reads yet\n",
                 ZR_quotedPath(shown).c_str());
    std::fflush(stderr);
    int waited;
    do
        waited = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    while (waited == -1 && errno == EINTR);
    return waited;
}
