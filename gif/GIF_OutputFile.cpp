#include "GIF_OutputFile.h"

#include "GIF_Limits.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Link chains longer than this are given up on; the open of what is left
// then fails as a loop would.
const int longestLinkChain = 40;

// Collisions among 2^32 names mean another writer holds the same folder;
// a few draws settle them.
const int nameAttempts = 16;

fs::path finalTarget(const fs::path &path)
{
    fs::path at = path;
    for (int i = 0; i < longestLinkChain; ++i) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error)) || error)
            return at;
        const fs::path link = fs::read_symlink(at, error);
        if (error)
            return at;
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    return at;
}

}  // namespace

GIF_OutputFile::~GIF_OutputFile() { discard(); }

bool GIF_OutputFile::open(const char *path)
{
    if (file != nullptr || path == nullptr || *path == '\0')
        return false;

    // What the path reaches is asked of the system first: the links of
    // /proc/self/fd (where /dev/stdout leads) reach pipes that their text
    // names nowhere a file could be put.
    std::error_code error;
    const fs::file_status reached = fs::status(path, error);
    const fs::path target = finalTarget(path);
    const fs::file_status status = fs::exists(reached) ? reached : fs::status(target, error);
    const bool replaceable =
        status.type() == fs::file_type::regular || status.type() == fs::file_type::not_found;
    if (!replaceable) {
        // Devices, FIFOs and pipes take their bytes as they come; a folder
        // or a path that cannot be looked at fails here.
        file = std::fopen(path, "wb");
        return file != nullptr;
    }

    const fs::path folder = target.parent_path();
    const std::string name = target.filename().string();
    if (!givenName.empty() && !GIF_TemporaryName::matchesTarget(givenName, name))
        return false;
    std::random_device source;
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const fs::path candidate =
            folder /
            (givenName.empty() ? GIF_TemporaryName::of(name, uint32_t(source())) : givenName);
        // "x" creates the file or fails: never an existing file, nor one that
        // a link placed under this name leads to.
        std::FILE *created = std::fopen(candidate.c_str(), "wbx");
        if (created != nullptr) {
            if (status.type() == fs::file_type::regular)
                fs::permissions(candidate, status.permissions(), fs::perm_options::replace, error);
            file = created;
            temporaryPath = candidate.string();
            targetPath = target.string();
            return true;
        }
        // A given name taken is another writer's file, which is not ours to
        // open.
        if (errno == EEXIST && givenName.empty())
            continue;
        if ((errno == EACCES || errno == EPERM) && status.type() == fs::file_type::regular &&
            inPlaceAllowed) {
            // A writable file in a folder that takes no new names can only be
            // rewritten where it is, as it always could.
            file = std::fopen(path, "wb");
            return file != nullptr;
        }
        return false;
    }
    return false;
}

bool GIF_OutputFile::commit(GIF_Failure &failure)
{
    failedCommitError = 0;
    if (file == nullptr) {
        failure = GIF_Failure::refusedArgument;
        return false;
    }
    const bool flushed = std::fflush(file) == 0;
    if (!flushed || std::ferror(file)) {
        failedCommitError = flushed ? 0 : errno;
        failure = GIF_Failure::flush;
        discard();
        return false;
    }
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    file = nullptr;
    if (!closed) {
        failedCommitError = closeError;
        failure = GIF_Failure::close;
        discard();
        return false;
    }
    if (!temporaryPath.empty() && std::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        failedCommitError = errno;
        failure = GIF_Failure::replace;
        discard();
        return false;
    }
    temporaryPath.clear();
    targetPath.clear();
    return true;
}

void GIF_OutputFile::discard()
{
    if (file != nullptr)
        std::fclose(file);
    file = nullptr;
    if (!temporaryPath.empty())
        std::remove(temporaryPath.c_str());
    temporaryPath.clear();
    targetPath.clear();
}
