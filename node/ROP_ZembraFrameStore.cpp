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

// Opens a new file of its own in the temporary folder and removes its name,
// so that it goes when it is closed or the process ends. Null when no file
// can be made there.
std::FILE *openNamelessFile()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return nullptr;
    std::random_device entropy;
    std::mt19937_64 names((uint64(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < fileNameAttempts; ++attempt) {
        const std::filesystem::path path =
            folder / (".zembra-frames-" + std::to_string(names()) + ".tmp");
        // "x" refuses a name that exists, so the store never opens, and
        // then removes, a file of someone else's.
        std::FILE *file = std::fopen(path.c_str(), "w+bx");
        if (file == nullptr)
            continue;
        if (std::remove(path.c_str()) != 0) {
            std::fclose(file);
            return nullptr;
        }
        return file;
    }
    return nullptr;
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
    std::lock_guard<std::mutex> hold(lock);
    try {
        records.emplace_back();
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!store(records.back(), data, size, std::move(shared))) {
        records.pop_back();
        return false;
    }
    ++changes;
    return true;
}

bool ROP_ZembraFrameStore::replace(std::size_t k, const uint8 *data, std::size_t size)
{
    std::lock_guard<std::mutex> hold(lock);
    Record replacement;
    Record &old = records[k];
    // The old bytes leave the count first, so that a record replaced by
    // one of its own size can stay in memory.
    const std::size_t oldInMemory = old.inFile ? 0 : old.size;
    inMemory -= oldInMemory;
    if (!store(replacement, data, size, nullptr)) {
        inMemory += oldInMemory;
        return false;
    }
    if (old.inFile)
        inFile -= old.size;
    old = std::move(replacement);
    ++changes;
    return true;
}

bool ROP_ZembraFrameStore::store(Record &record, const uint8 *data, std::size_t size,
                                 std::shared_ptr<const std::vector<uint8>> shared)
{
    record.size = size;
    if (size > budget - std::min(budget, inMemory) && writeToFile(record, data, size))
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
    inMemory += size;
    return true;
}

bool ROP_ZembraFrameStore::writeToFile(Record &record, const uint8 *data, std::size_t size)
{
    if (fileRefused)
        return false;
    if (file == nullptr && (file = openNamelessFile()) == nullptr) {
        fileRefused = true;
        return false;
    }
    if (size > std::size_t(std::numeric_limits<long>::max() - fileEnd)) {
        fileRefused = true;
        return false;
    }
    // A short write leaves bytes past fileEnd that the next record
    // overwrites; the record itself goes to memory.
    if (std::fseek(file, fileEnd, SEEK_SET) != 0 ||
        std::fwrite(data, 1, size, file) != size || std::fflush(file) != 0) {
        std::clearerr(file);
        fileRefused = true;
        return false;
    }
    record.inFile = true;
    record.offset = fileEnd;
    fileEnd += long(size);
    inFile += size;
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
    std::lock_guard<std::mutex> hold(lock);
    const Record &record = records[k];
    try {
        if (!record.inFile) {
            bytes = *record.bytes;
            return true;
        }
        bytes.resize(record.size);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (std::fseek(file, record.offset, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, record.size, file) != record.size) {
        std::clearerr(file);
        return false;
    }
    return true;
}

void ROP_ZembraFrameStore::clear()
{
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
    if (file != nullptr)
        std::fclose(file);
    file = nullptr;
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
