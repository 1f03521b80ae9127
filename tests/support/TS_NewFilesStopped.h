#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// While it lives, a folder takes no new file and lets none be renamed or
// removed, while the files in it stay writable: immutable where the file
// system allows it (root feels no write permission), else without write
// permission. stopped() is false when neither can be done here, and the
// test that needs it skips.
class TS_NewFilesStopped {
public:
    explicit TS_NewFilesStopped(const std::string &folder) : path(folder)
    {
        if (setImmutable(true))
            how = How::immutable;
        else if (geteuid() != 0 && chmod(path.c_str(), 0555) == 0)
            how = How::readOnly;
    }
    ~TS_NewFilesStopped() { release(); }
    TS_NewFilesStopped(const TS_NewFilesStopped &) = delete;
    TS_NewFilesStopped &operator=(const TS_NewFilesStopped &) = delete;

    bool stopped() const { return how != How::none; }

    // Gives the folder its changes back before the end of the test.
    void release()
    {
        if (how == How::immutable)
            setImmutable(false);
        else if (how == How::readOnly)
            chmod(path.c_str(), 0755);
        how = How::none;
    }

private:
    enum class How { none, immutable, readOnly };

    bool setImmutable(bool immutable) const
    {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd == -1)
            return false;
        int flags = 0;
        bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return set;
    }

    std::string path;
    How how = How::none;
};
