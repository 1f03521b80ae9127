#pragma once

#include "ZR_FrameSource.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Another source's frames read before they are asked for, on threads of
// its own, so that reading the next frames overlaps with what the caller
// does with the current one. A render asks for one plane of its frames in
// order, every step-th frame from its first; after each frame asked for,
// the next depth frames of the render of that plane (up to its last frame)
// are read, at most depth at a time.
//
// What the caller sees is what the source gives when read on the caller's
// thread, in the caller's order: a frame's plane, its message or its
// exception comes when that frame is asked for and not before, and frames
// never asked for (those after a failed frame, say) are read at most but
// never reported. A frame asked for that is not being read yet, such as one
// out of order or of another plane, is read on the caller's thread.
//
// Memory: at most depth planes besides the caller's, each filled again for
// a later frame (see ZR_FrameSource::plane), so that it does not grow with
// the frame count; and the frames read ahead, with the one the caller
// holds, fit within a budget: each counts as the most that reading a frame
// of the render took so far (ZR_Plane::readingMemory), so frames too
// large for two to fit are read one at a time, when they are asked for.
// Until a frame is read, the first alone is read ahead. The threads end
// when the source is destroyed, after the reads they have begun.
class ZR_ReadAheadSource : public ZR_FrameSource {
public:
    // Reads ahead the plane name of every step-th frame (step 1 or more)
    // from first to last, depth (1 or more) at a time, within memory bytes.
    // Starts at once with the first frame. With no thread to be had, frames
    // are read as they are asked for.
    ZR_ReadAheadSource(std::unique_ptr<ZR_FrameSource> source, std::string name, int first,
                       int last, int step, int depth, uint64_t memory);
    ~ZR_ReadAheadSource() override;

    ZR_ReadAheadSource(const ZR_ReadAheadSource &) = delete;
    ZR_ReadAheadSource &operator=(const ZR_ReadAheadSource &) = delete;

    // As the source, for one caller at a time. Throws what the source
    // throws for the frame, when that frame is asked for, whichever thread
    // read it.
    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;

private:
    // A frame read ahead, or room for one.
    struct Slot {
        enum class State {
            Free,
            // Waits for a reader.
            Queued,
            Reading,
            Done
        };
        State state = State::Free;
        int frame = 0;
        // False once a frame being read is no longer wanted; its reader
        // then frees the slot.
        bool wanted = false;
        ZR_Plane image;
        bool read = false;
        std::string message;
        std::exception_ptr thrown;
    };

    // With the lock held: how many frames may be read ahead at once.
    size_t framesAhead() const;
    // With the lock held: the frames after `asked` that are not read ahead
    // yet are queued as far as the budget allows, and those that are no
    // longer wanted are dropped.
    void readAfter(int64_t asked) const;
    void readFrames();

    std::unique_ptr<ZR_FrameSource> source;
    std::string planeName;
    int firstFrame;
    int lastFrame;
    int frameStep;
    uint64_t budget;
    mutable std::mutex lock;
    // The most that reading one frame of the plane took so far.
    mutable uint64_t largestFrame = 0;
    mutable std::condition_variable changed;
    mutable std::vector<Slot> slots;
    bool stopping = false;
    std::vector<std::thread> readers;
};
