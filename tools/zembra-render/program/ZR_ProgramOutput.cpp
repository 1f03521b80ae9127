/*
 * Prints the run's closing messages and turns them into exit codes, a failed print included.
 */
#include "ZR_ProgramOutput.h"

#include <cerrno>
#include <cstring>

int ZR_failWith(const std::string &message, int code)
{
    std::fprintf(stderr, "zembra-render: %s\n", message.c_str());
    return code;
}

int ZR_printOut(std::FILE *to, const std::string &text, const char *what)
{
    // Cleared so that an older error is not given as the reason; the flush brings out failures
    // that buffering would hide.
    errno = 0;
    if (std::fputs(text.c_str(), to) < 0 || std::fflush(to) != 0 || std::ferror(to))
        return ZR_failWith(std::string("cannot print the ") + what + ": " +
                           (errno ? std::strerror(errno) : "write error"));
    return 0;
}
