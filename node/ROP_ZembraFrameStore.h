#pragma once

#include <GIF_Limits.h>
#include <SYS/SYS_Types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// An ordered list of byte records (a render's captured frames, or the frame
// blocks encoded from them) that keeps at most a budget of bytes in memory
// and the rest in a temporary file of its own, so that a long render does
// not hold every frame on the heap.
//
// The file is made in the system's temporary folder (TMPDIR) at the first
// record over the budget, with no name where the file system allows it
// (O_TMPFILE), else under namedFileName's name, removed from the folder as
// soon as it is open: either way it has no name while the store writes and
// reads it, and the system frees it when the store closes it or the process
// ends, however it ends. Where the file cannot be made or written (a full
// or read-only folder), records stay in memory; a record fails only when
// memory fails too.
//
// A store can also be told to keep no bytes: its records then have their
// sizes alone, for frames that another owner (the encoding thread) takes
// and nothing reads back, so that the store still counts and sizes them.
//
// Every operation may be called from several threads at once, except that
// clear must not overlap a read of the records it drops. Appends and
// clearing take turns; reads go on beside them, reading at their records'
// offsets, so that a frame being written does not hold up a frame being
// read back.
class ROP_ZembraFrameStore {
public:
    // The bytes of frames kept in memory by default: 128 MiB holds about 16
    // frames of 1080p, enough for a short preview to stay off the disk, and
    // is little beside the few hundred megabytes that the encoder's threads
    // and the frames in flight take. The node gives a quarter of it each to
    // the blocks encoded during the render and to the frames waiting for
    // them.
    static constexpr std::size_t defaultMemoryBudget = std::size_t(128) << 20;

    explicit ROP_ZembraFrameStore(std::size_t memoryBudget = defaultMemoryBudget);

    // The name the file has, with `draw` as its digits, between its making
    // and its removal where it cannot be made without one: a temporary name
    // of the encoder's form (GIF_TemporaryName), so that a program that
    // removes the temporary files its process holds open when it is stopped
    // removes this one too, and the store needs to tell it nothing.
    static std::string namedFileName(uint32 draw)
    {
        return GIF_TemporaryName::of("zembra-frames", draw);
    }
    ~ROP_ZembraFrameStore();
    ROP_ZembraFrameStore(const ROP_ZembraFrameStore &) = delete;
    ROP_ZembraFrameStore &operator=(const ROP_ZembraFrameStore &) = delete;

    // The bytes kept in memory from the next record on; records already
    // kept stay where they are.
    void setMemoryBudget(std::size_t memoryBudget);
    std::size_t memoryBudget() const;

    // Whether the records appended from now on keep their bytes (the
    // default) or their size alone; records already kept stay as they are.
    void setKeepingBytes(bool keep);
    bool keepingBytes() const;

    // Appends a copy of the size bytes at data. False, with nothing
    // appended, when neither memory nor the file can take them.
    bool append(const uint8 *data, std::size_t size);

    // Appends the bytes, shared rather than copied while they stay in
    // memory, so that another owner (the encoding thread) can read them
    // without a copy of its own. False as above.
    bool append(std::shared_ptr<const std::vector<uint8>> bytes);

    std::size_t count() const;
    bool empty() const { return count() == 0; }

    // The size of record k, below count().
    std::size_t size(std::size_t k) const;

    // Copies record k (below count()) into bytes, resized to its size.
    // False when its bytes were not kept, cannot be read back from the file,
    // or memory for bytes runs out; bytes then holds nothing of use.
    bool read(std::size_t k, std::vector<uint8> &bytes) const;

    // Record k's bytes, shared, when they are in memory; null when they are
    // in the file or were not kept.
    std::shared_ptr<const std::vector<uint8>> share(std::size_t k) const;

    // Drops every record, giving their memory and the file back.
    void clear();

    // A number that every append and clear changes, so that a
    // reader can tell whether the records are still those it saw.
    uint64 revision() const;

    // How many bytes of the records are in memory and in the file.
    std::size_t bytesInMemory() const;
    std::size_t bytesInFile() const;

private:
    struct Record {
        // The bytes, when they are held in memory; with neither these nor
        // the file's, the record has its size alone.
        std::shared_ptr<const std::vector<uint8>> bytes;
        // Where they are in the file otherwise.
        bool inFile = false;
        off_t offset = 0;
        std::size_t size = 0;
    };

    // Appends the size bytes at data, which `shared` holds when it is set.
    bool appendRecord(const uint8 *data, std::size_t size,
                      std::shared_ptr<const std::vector<uint8>> shared);
    // Fills record from the size bytes at data: with the size alone when
    // the store keeps no bytes, into the file when they do not fit the
    // budget and the file takes them, else into memory, shared when
    // `shared` holds them and copied otherwise.
    bool store(Record &record, const uint8 *data, std::size_t size,
               std::shared_ptr<const std::vector<uint8>> shared);
    bool writeToFile(Record &record, const uint8 *data, std::size_t size);
    void closeFile();

    // Held by appends and clearing, for the file's descriptor and its end.
    std::mutex writing;
    // Held while the file is read, so that clearing does not close it under
    // a read.
    mutable std::mutex reading;
    // Held briefly, for the records and the counts.
    mutable std::mutex lock;
    std::vector<Record> records;
    std::size_t budget;
    bool keeping = true;
    std::size_t inMemory = 0;
    std::size_t inFile = 0;
    uint64 changes = 0;
    // The file's descriptor, -1 while there is none.
    int file = -1;
    // The end of the file, where the next record goes.
    off_t fileEnd = 0;
    // Set once the file could not be made, so that every later record does
    // not try again.
    bool fileRefused = false;
};
