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

namespace
{

std::string
quoted(const std::string &text)
{
    return ZR_quotedPath(text);
}

bool
sameFile(const struct stat &a, const std::string &path)
{
    struct stat b;
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Why the folder that will hold the new file cannot, or empty.
std::string
folderProblem(const fs::path &target)
{
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    struct stat status;
    if (stat(folder.c_str(), &status) != 0)
        return errno == ENOENT ? "the folder " + quoted(folder) + " does not exist"
                               : "the folder " + quoted(folder) + ": " +
                                     std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return quoted(folder) + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + quoted(folder) + " is not writable";
    return std::string();
}

// Why output names nothing a file can be put at, or empty: a chain of
// symbolic links that ends at nothing, a socket, or a link that the kernel
// follows to a file which the text of the links no longer names (a file
// removed or moved while a descriptor in /proc/self/fd held it): the new
// file would go to that text. The writer would find out only once every
// frame is rendered. A link the kernel follows to a pipe (/dev/stdout into
// a pipe) reaches what the writer writes in place.
std::string
targetProblem(const std::string &output)
{
    struct stat status;
    if (stat(output.c_str(), &status) != 0)
    {
        const std::string target = ZR_outputTarget(output);
        struct stat end;
        if (target != output && lstat(target.c_str(), &end) != 0 && errno == ENOENT)
            return "it is a symbolic link to " + quoted(target) + ", which does not exist";
        return std::string();
    }
    if (S_ISSOCK(status.st_mode))
        return "it is a socket";
    if (S_ISREG(status.st_mode) && !sameFile(status, ZR_outputTarget(output)))
        return "it leads to a file that no name leads to any more, so it cannot be replaced";
    return std::string();
}

} // namespace

std::string
ZR_outputProblem(const std::string &output, const ZR_FramePattern *inputs,
                 int first, int last, const std::string &plugin)
{
    const std::string cannot = "cannot write " + quoted(output) + ": ";
    if (output.empty())
        return "cannot write \"\": the file name is empty";
    if (const std::string problem = targetProblem(output); !problem.empty())
        return cannot + problem;

    struct stat status;
    if (stat(output.c_str(), &status) != 0)
    {
        if (errno != ENOENT)
            return cannot + std::strerror(errno);
        const std::string problem = folderProblem(ZR_outputTarget(output));
        return problem.empty() ? problem : cannot + problem;
    }
    if (S_ISDIR(status.st_mode))
        return cannot + "it is a folder";
    if (!S_ISREG(status.st_mode))
        return access(output.c_str(), W_OK) == 0 ? std::string()
                                                 : cannot + "it is not writable";

    if (sameFile(status, plugin))
        return cannot + "it is the plug-in the render loads";
    if (inputs)
    {
        const int64_t end = inputs->hasFrameVariable() ? last : first;
        for (int64_t frame = first; frame <= end; ++frame)
            if (sameFile(status, inputs->expand(int(frame))))
                return cannot + "it is the input file of frame " +
                       std::to_string(frame);
    }
    const std::string problem = folderProblem(ZR_outputTarget(output));
    return problem.empty() ? problem : cannot + problem;
}

std::string
ZR_outputReadProblem(const std::string &output, const std::vector<ZR_ReadFile> &files)
{
    struct stat status;
    if (stat(output.c_str(), &status) != 0)
        return std::string();
    for (const ZR_ReadFile &file : files)
        if (sameFile(status, file.path))
            return "cannot write " + quoted(ZR_printable(output)) + ": it is " + file.what;
    return std::string();
}
