#include "ZR_OutputDestination.h"

#include "ZR_PrintableText.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char standardOutputName[] = "-";
const char standardOutputShown[] = "standard output";
// Where /dev/stdout leads; named directly, it needs no /dev of the usual
// layout (a container's or a chroot's may lack the link), only the /proc
// that the signal clean-up reads as well.
const char standardOutputPath[] = "/proc/self/fd/1";

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when standard output, a file of the given status, can take the GIF;
// otherwise false, with why as the end of "it is ...".
bool checkStandardOutput(const struct stat &out, std::string &why)
{
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
        why = "not open for writing";
    else if (isatty(STDOUT_FILENO) == 1)
        why = "a terminal (redirect it to a file or a pipe)";
    else if (S_ISSOCK(out.st_mode))
        why = "a socket";
    // The file would be replaced whole, losing what the shell meant to
    // keep before the GIF.
    else if (S_ISREG(out.st_mode) &&
             ((flags & O_APPEND) != 0 || lseek(STDOUT_FILENO, 0, SEEK_CUR) > 0))
        why = "a file opened to add to, and a GIF must start its file";
    else
        return true;
    return false;
}

// The name of the regular file that standard output is, or empty when no
// name leads to it any more (it was removed or moved while open).
std::string nameOfStandardOutput(const struct stat &out)
{
    char name[PATH_MAX];
    const ssize_t length = readlink(standardOutputPath, name, sizeof name - 1);
    if (length <= 0)
        return std::string();
    name[length] = '\0';
    struct stat named;
    return stat(name, &named) == 0 && sameFile(named, out) ? std::string(name) : std::string();
}

}  // namespace

bool ZR_chooseOutputDestination(const std::string &output, ZR_OutputDestination &destination,
                                std::string &message)
{
    destination = ZR_OutputDestination();
    destination.path = destination.shown = output;
    struct stat out;
    const bool outOpen = fstat(STDOUT_FILENO, &out) == 0;
    if (output != standardOutputName) {
        struct stat at;
        destination.standardOutput = outOpen && stat(output.c_str(), &at) == 0 &&
                                     sameFile(at, out) &&
                                     (!S_ISCHR(out.st_mode) || isatty(STDOUT_FILENO) == 1);
        if (!destination.standardOutput)
            return true;
        std::string why;
        if (checkStandardOutput(out, why))
            return true;
        message =
            "cannot write " + ZR_quotedPath(output) + ": it is standard output, which is " + why;
        return false;
    }

    destination.standardOutput = true;
    destination.shown = standardOutputShown;
    const std::string cannot = "cannot write the GIF to standard output: it is ";
    if (!outOpen) {
        message = cannot + "not open for writing";
        return false;
    }
    if (std::string why; !checkStandardOutput(out, why)) {
        message = cannot + why;
        return false;
    }
    if (!S_ISREG(out.st_mode)) {
        destination.path = standardOutputPath;
        return true;
    }
    destination.path = nameOfStandardOutput(out);
    if (destination.path.empty()) {
        message = cannot + "a file that no name leads to any more, so it cannot be replaced";
        return false;
    }
    return true;
}
