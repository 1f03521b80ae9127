#include "ZR_StagedOutput.h"

#include "GIF_Limits.h"
#include "ZR_OutputTarget.h"
#include "ZR_PrintableText.h"
#include "ZR_SignalCleanup.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Collisions among 2^32 names mean another render holds the same folder; a
// few draws settle them.
const int nameAttempts = 16;

}  // namespace

ZR_StagedOutput::~ZR_StagedOutput() { discard(); }

bool ZR_StagedOutput::stage(const std::string &path, std::string &message)
{
    output = forDriver = written = path;
    // Asked of the path, not of its links' text, which for /dev/stdout
    // into a pipe names nothing.
    struct stat earlier;
    if (stat(path.c_str(), &earlier) == 0 && !S_ISREG(earlier.st_mode))
        return true;

    const std::string target = ZR_outputTarget(path);
    const fs::path folder = fs::path(target).parent_path();
    const std::string folderName = ZR_quotedPath(folder.empty() ? "." : folder.string());
    const std::string targetName = fs::path(target).filename().string();
    std::random_device source;
    int error = EEXIST;
    for (int attempt = 0; attempt < nameAttempts && error == EEXIST; ++attempt) {
        const std::string drawn = GIF_TemporaryName::of(targetName, uint32_t(source()));
        const std::string candidate = (folder / drawn).string();
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd == -1) {
            error = errno;
            continue;
        }
        // A stop removes the file under this name while it is tried out
        // here, and between the driver's closing it and renaming it, when
        // no descriptor leads a stop to it.
        ZR_removeOnStop(candidate);
        close(fd);
        if (unlink(candidate.c_str()) != 0) {
            message = "cannot write " + ZR_quotedPath(output) + ": a file made in the folder " +
                      folderName + " cannot be removed: " + std::strerror(errno);
            return false;
        }
        staged = candidate;
        name = drawn;
        forDriver = written = target;
        return true;
    }
    message = "cannot write " + ZR_quotedPath(output) + ": no new file can be made in the folder " +
              folderName + ": " + std::strerror(error);
    return false;
}

void ZR_StagedOutput::commit()
{
    if (staged.empty())
        return;
    staged.clear();
    ZR_removeOnStop(std::string());
}

std::string ZR_StagedOutput::replaceFailure(int error)
{
    return "cannot put the new file in place of " + ZR_quotedPath(output) + ": " +
           std::strerror(error) + discard();
}

std::string ZR_StagedOutput::discard()
{
    if (staged.empty())
        return std::string();
    // The driver removes its file on every failure; one is left only where
    // the folder refused that too, and would refuse even to remove a file
    // that is not there.
    std::string left;
    struct stat there;
    if (lstat(staged.c_str(), &there) == 0 && unlink(staged.c_str()) != 0) {
        const int error = errno;
        left =
            "; the temporary file " + ZR_quotedPath(staged) + " is left: " + std::strerror(error);
    }
    staged.clear();
    ZR_removeOnStop(std::string());
    return left;
}
