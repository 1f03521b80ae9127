/*
 * Runs a pipe whose reading end a thread empties into a buffer it throws away, adding up the
 * sizes. start() must succeed before path() names a usable end, and finish() may be called more
 * than once.
 */
#include "ZR_ByteCount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

ZR_ByteCount::~ZR_ByteCount() { finish(); }

bool ZR_ByteCount::start(std::string &message)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        message = "cannot count the bytes of an encode: " + std::string(std::strerror(errno));
        return false;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    try {
        reader = std::thread([this] {
            std::vector<char> buffer(1 << 16);
            for (;;) {
                const ssize_t got = read(readEnd, buffer.data(), buffer.size());
                if (got > 0)
                    counted += uint64_t(got);
                else if (got == 0 || errno != EINTR)
                    return;
            }
        });
    } catch (const std::system_error &e) {
        message = "cannot count the bytes of an encode: " + std::string(e.what());
        finish();
        return false;
    }
    return true;
}

std::string ZR_ByteCount::path() const { return "/proc/self/fd/" + std::to_string(writeEnd); }

uint64_t ZR_ByteCount::finish()
{
    // The writing end closes before the join: while this object holds it open, read never returns
    // 0 and the join would not end. After the join, counted has no other user.
    if (writeEnd != -1) {
        close(writeEnd);
        writeEnd = -1;
    }
    if (reader.joinable())
        reader.join();
    if (readEnd != -1) {
        close(readEnd);
        readEnd = -1;
    }
    return counted;
}
