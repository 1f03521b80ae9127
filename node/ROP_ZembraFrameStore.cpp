#include "ROP_ZembraFrameStore.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Names tried for the file before the store gives up on it: another
// process holding a name is the only reason for a clash.
constexpr int fileNameAttempts = 16;

// Opens a new file of its own in the temporary folder for reading and
// writing, without a name where the file system allows it, so that nothing
// is ever left there however the process ends. Elsewhere the file is made
// under a name and the name removed at once; for that moment it carries a
// temporary name of the encoder's form, which a program's clean-up on a
// stop removes from every file the process holds open. -1 when no file can
// be made there.
int openNamelessFile()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return -1;
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed != -1)
        return unnamed;
    std::random_device entropy;
    for (int attempt = 0; attempt < fileNameAttempts; ++attempt) {
        const std::filesystem::path path =
            folder / ROP_ZembraFrameStore::namedFileName(uint32(entropy()));
        // O_EXCL refuses a name that exists, so the store never opens, and
        // then removes, a file of someone else's.
        const int named = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (named == -1) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (unlink(path.c_str()) != 0) {
            close(named);
            return -1;
        }
        return named;
    }
    return -1;
}

}  // namespace

ROP_ZembraFrameStore::ROP_ZembraFrameStore(std::size_t memoryBudget) : budget(memoryBudget) {}

ROP_ZembraFrameStore::~ROP_ZembraFrameStore() { closeFile(); }

void ROP_ZembraFrameStore::setMemoryBudget(std::size_t memoryBudget)
{
    std::lock_guard<std::mutex> hold(lock);
    budget = memoryBudget;
}

std::size_t ROP_ZembraFrameStore::memoryBudget() const
{
    std::lock_guard<std::mutex> hold(lock);
    return budget;
}

void ROP_ZembraFrameStore::setKeepingBytes(bool keep)
{
    std::lock_guard<std::mutex> hold(lock);
    keeping = keep;
}

bool ROP_ZembraFrameStore::keepingBytes() const
{
    std::lock_guard<std::mutex> hold(lock);
    return keeping;
}

bool ROP_ZembraFrameStore::append(const uint8 *data, std::size_t size)
{
    return appendRecord(data, size, nullptr);
}

bool ROP_ZembraFrameStore::append(std::shared_ptr<const std::vector<uint8>> bytes)
{
    const uint8 *data = bytes->data();
    const std::size_t size = bytes->size();
    return appendRecord(data, size, std::move(bytes));
}

bool ROP_ZembraFrameStore::appendRecord(const uint8 *data, std::size_t size,
                                        std::shared_ptr<const std::vector<uint8>> shared)
{
    std::lock_guard<std::mutex> one(writing);
    Record record;
    if (!store(record, data, size, std::move(shared)))
        return false;
    std::lock_guard<std::mutex> hold(lock);
    try {
        records.push_back(std::move(record));
    } catch (const std::bad_alloc &) {
        // Bytes written to the file stay there unused until clear().
        return false;
    }
    if (records.back().inFile)
        inFile += size;
    else if (records.back().bytes)
        inMemory += size;
    ++changes;
    return true;
}

bool ROP_ZembraFrameStore::store(Record &record, const uint8 *data, std::size_t size,
                                 std::shared_ptr<const std::vector<uint8>> shared)
{
    record.size = size;
    bool fits;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!keeping)
            return true;
        fits = size <= budget - std::min(budget, inMemory);
    }
    if (!fits && writeToFile(record, data, size))
        return true;
    if (!shared) {
        try {
            shared = std::make_shared<const std::vector<uint8>>(data, data + size);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    record.bytes = std::move(shared);
    record.inFile = false;
    return true;
}

bool ROP_ZembraFrameStore::writeToFile(Record &record, const uint8 *data, std::size_t size)
{
    if (fileRefused)
        return false;
    if (file == -1) {
        std::lock_guard<std::mutex> reads(reading);
        file = openNamelessFile();
        if (file == -1) {
            fileRefused = true;
            return false;
        }
    }
    if (size > std::size_t(std::numeric_limits<off_t>::max() - fileEnd)) {
        fileRefused = true;
        return false;
    }
    // A short write leaves bytes past fileEnd that the next record
    // overwrites; the record itself goes to memory. Written at an offset,
    // not through a buffer or the file's position, so that reads beside it
    // find every byte of a record once it is seen.
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = pwrite(file, data + done, size - done, fileEnd + off_t(done));
        if (written > 0) {
            done += std::size_t(written);
        } else if (written == 0 || errno != EINTR) {
            fileRefused = true;
            return false;
        }
    }
    record.inFile = true;
    record.offset = fileEnd;
    fileEnd += off_t(size);
    return true;
}

std::size_t ROP_ZembraFrameStore::count() const
{
    std::lock_guard<std::mutex> hold(lock);
    return records.size();
}

std::size_t ROP_ZembraFrameStore::size(std::size_t k) const
{
    std::lock_guard<std::mutex> hold(lock);
    return records[k].size;
}

bool ROP_ZembraFrameStore::read(std::size_t k, std::vector<uint8> &bytes) const
{
    Record record;
    {
        std::lock_guard<std::mutex> hold(lock);
        record = records[k];
    }
    if (!record.inFile && !record.bytes)
        return false;
    try {
        if (!record.inFile) {
            bytes = *record.bytes;
            return true;
        }
        bytes.resize(record.size);
    } catch (const std::bad_alloc &) {
        return false;
    }
    std::lock_guard<std::mutex> reads(reading);
    for (std::size_t done = 0; done < record.size;) {
        const ssize_t got =
            pread(file, bytes.data() + done, record.size - done, record.offset + off_t(done));
        if (got > 0)
            done += std::size_t(got);
        else if (got == 0 || errno != EINTR)
            return false;
    }
    return true;
}

std::shared_ptr<const std::vector<uint8>> ROP_ZembraFrameStore::share(std::size_t k) const
{
    std::lock_guard<std::mutex> hold(lock);
    return records[k].bytes;
}

void ROP_ZembraFrameStore::clear()
{
    std::lock_guard<std::mutex> one(writing);
    std::lock_guard<std::mutex> reads(reading);
    std::lock_guard<std::mutex> hold(lock);
    records.clear();
    records.shrink_to_fit();
    inMemory = 0;
    inFile = 0;
    ++changes;
    closeFile();
}

void ROP_ZembraFrameStore::closeFile()
{
    if (file != -1)
        close(file);
    file = -1;
    fileEnd = 0;
    fileRefused = false;
}

uint64 ROP_ZembraFrameStore::revision() const
{
    std::lock_guard<std::mutex> hold(lock);
    return changes;
}

std::size_t ROP_ZembraFrameStore::bytesInMemory() const
{
    std::lock_guard<std::mutex> hold(lock);
    return inMemory;
}

std::size_t ROP_ZembraFrameStore::bytesInFile() const
{
    std::lock_guard<std::mutex> hold(lock);
    return inFile;
}
