#pragma once

#include <cstdint>
#include <string>
#include <thread>

// A pipe whose bytes a thread of its own reads and counts, for an encode
// whose file only its size is wanted: the driver writes it as any pipe, as
// a stream, and nothing reaches the disk.
class ZR_ByteCount {
public:
    ZR_ByteCount() = default;
    // Ends the count, if it was started and not finished.
    ~ZR_ByteCount();
    ZR_ByteCount(const ZR_ByteCount &) = delete;
    ZR_ByteCount &operator=(const ZR_ByteCount &) = delete;

    // Makes the pipe and starts its reader. False, with "cannot count the
    // bytes of an encode: REASON", when either cannot be had.
    bool start(std::string &message);

    // The path the driver writes to: the pipe's writing end in
    // /proc/self/fd.
    std::string path() const;

    // The bytes written, once every writer has closed the pipe: the driver
    // closes its own at render end, and this closes the one it holds.
    uint64_t finish();

private:
    int readEnd = -1;
    int writeEnd = -1;
    uint64_t counted = 0;
    std::thread reader;
};
