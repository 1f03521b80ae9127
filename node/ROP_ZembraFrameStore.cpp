#include "ROP_ZembraFrameStore.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <system_error>

namespace {

// Names tried for the file before the store gives up on it: another
// process holding a name is the only reason for a clash.
constexpr int fileNameAttempts = 16;

// Opens a new file of its own in the temporary folder, once for writing and
// once, unbuffered, for reading, and removes its name, so that it goes when
// both are closed or the process ends. False, with neither open, when no
// file can be made there.
bool openNamelessFile(std::FILE *&writer, std::FILE *&reader)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return false;
    std::random_device entropy;
    std::mt19937_64 names((uint64(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < fileNameAttempts; ++attempt) {
        const std::filesystem::path path =
            folder / (".zembra-frames-" + std::to_string(names()) + ".tmp");
        // "x" refuses a name that exists, so the store never opens, and
        // then removes, a file of someone else's.
        writer = std::fopen(path.c_str(), "wbx");
        if (writer == nullptr)
            continue;
        reader = std::fopen(path.c_str(), "rb");
        const bool removed = std::remove(path.c_str()) == 0;
        // Reads go straight to the file: a buffer could hold bytes of a
        // write that failed, which a later record overwrites.
        if (reader == nullptr || !removed || std::setvbuf(reader, nullptr, _IONBF, 0) != 0) {
            std::fclose(writer);
            if (reader != nullptr)
                std::fclose(reader);
            writer = reader = nullptr;
            return false;
        }
        return true;
    }
    return false;
}

}  // namespace

ROP_ZembraFrameStore::ROP_ZembraFrameStore(std::size_t memoryBudget) : budget(memoryBudget)
{
}

ROP_ZembraFrameStore::~ROP_ZembraFrameStore()
{
    closeFile();
}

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
    if (writer == nullptr) {
        std::lock_guard<std::mutex> reads(reading);
        if (!openNamelessFile(writer, reader)) {
            fileRefused = true;
            return false;
        }
    }
    if (size > std::size_t(std::numeric_limits<long>::max() - fileEnd)) {
        fileRefused = true;
        return false;
    }
    // A short write leaves bytes past fileEnd that the next record
    // overwrites; the record itself goes to memory. The bytes reach the
    // system before the record is seen, so that the reading handle finds
    // them.
    if (std::fseek(writer, fileEnd, SEEK_SET) != 0 ||
        std::fwrite(data, 1, size, writer) != size || std::fflush(writer) != 0) {
        std::clearerr(writer);
        fileRefused = true;
        return false;
    }
    record.inFile = true;
    record.offset = fileEnd;
    fileEnd += long(size);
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
    if (std::fseek(reader, record.offset, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, record.size, reader) != record.size) {
        std::clearerr(reader);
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
    if (writer != nullptr)
        std::fclose(writer);
    if (reader != nullptr)
        std::fclose(reader);
    writer = reader = nullptr;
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
