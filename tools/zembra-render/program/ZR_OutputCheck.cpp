#include "ZR_OutputCheck.h"

#include "ZR_OutputTarget.h"
#include "ZR_PrintableText.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string &text) { return ZR_quotedPath(text); }

bool sameFile(const struct stat &a, const std::string &path)
{
    struct stat b;
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the folder that will hold the new file can; otherwise false,
// with why.
bool checkFolder(const fs::path &target, std::string &why)
{
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    struct stat status;
    if (stat(folder.c_str(), &status) != 0) {
        why = errno == ENOENT ? "the folder " + quoted(folder) + " does not exist"
                              : "the folder " + quoted(folder) + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        why = quoted(folder) + " is not a folder";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        why = "the folder " + quoted(folder) + " is not writable";
        return false;
    }
    return true;
}

// False, with why, when output names nothing a file can be put at: a chain
// of symbolic links that ends at nothing, a socket, or a link that the
// kernel follows to a file which the text of the links no longer names (a
// file removed or moved while a descriptor in /proc/self/fd held it): the
// new file would go to that text. The writer would find out only once every
// frame is rendered. A link the kernel follows to a pipe (/dev/stdout into
// a pipe) reaches what the writer writes in place.
bool checkTarget(const std::string &output, std::string &why)
{
    struct stat status;
    if (stat(output.c_str(), &status) != 0) {
        const std::string target = ZR_outputTarget(output);
        struct stat end;
        if (target != output && lstat(target.c_str(), &end) != 0 && errno == ENOENT) {
            why = "it is a symbolic link to " + quoted(target) + ", which does not exist";
            return false;
        }
        return true;
    }
    if (S_ISSOCK(status.st_mode)) {
        why = "it is a socket";
        return false;
    }
    if (S_ISREG(status.st_mode) && !sameFile(status, ZR_outputTarget(output))) {
        why = "it leads to a file that no name leads to any more, so it cannot be replaced";
        return false;
    }
    return true;
}

}  // namespace

bool ZR_checkOutput(const std::string &output, const ZR_FramePattern *inputs, int first, int last,
                    int step, const std::string &plugin, std::string &message)
{
    const std::string cannot = "cannot write " + quoted(output) + ": ";
    const auto refuse = [&](const std::string &why) {
        message = cannot + why;
        return false;
    };
    if (output.empty()) {
        message = "cannot write \"\": the file name is empty";
        return false;
    }
    std::string why;
    if (!checkTarget(output, why))
        return refuse(why);

    struct stat status;
    if (stat(output.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return refuse(std::strerror(errno));
        return checkFolder(ZR_outputTarget(output), why) || refuse(why);
    }
    if (S_ISDIR(status.st_mode))
        return refuse("it is a folder");
    if (!S_ISREG(status.st_mode))
        return access(output.c_str(), W_OK) == 0 || refuse("it is not writable");

    if (sameFile(status, plugin))
        return refuse("it is the plug-in the render loads");
    if (inputs) {
        const int64_t end = inputs->hasFrameVariable() ? last : first;
        for (int64_t frame = first; frame <= end; frame += step)
            if (sameFile(status, inputs->expand(int(frame))))
                return refuse("it is the input file of frame " + std::to_string(frame));
    }
    return checkFolder(ZR_outputTarget(output), why) || refuse(why);
}

bool ZR_checkOutputNotRead(const std::string &output, const std::vector<ZR_ReadFile> &files,
                           std::string &message)
{
    struct stat status;
    if (stat(output.c_str(), &status) != 0)
        return true;
    for (const ZR_ReadFile &file : files)
        if (sameFile(status, file.path)) {
            message = "cannot write " + quoted(ZR_printable(output)) + ": it is " + file.what;
            return false;
        }
    return true;
}
