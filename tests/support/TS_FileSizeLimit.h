#pragma once

#include <sys/resource.h>

#include <csignal>

// While it lives, writes of this process beyond `bytes` into any file fail
// with EFBIG instead of raising SIGXFSZ: a disk that fills up once a file
// reaches that size, for the one test that holds it.
class TS_FileSizeLimit {
public:
    explicit TS_FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~TS_FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    TS_FileSizeLimit(const TS_FileSizeLimit &) = delete;
    TS_FileSizeLimit &operator=(const TS_FileSizeLimit &) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};
