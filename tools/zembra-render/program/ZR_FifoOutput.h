#pragma once

#include <string>

// A FIFO named as output, held open for writing from before the first frame
// is read until the render is over. The driver opens its output only at
// render end, and a FIFO that nothing reads keeps an open for writing
// waiting: without this the render would read and keep every frame and then
// wait, saying nothing, for ever. So the renderer opens the FIFO first: at
// once when a reader is there, else after one line on standard error saying
// that it waits for one ("zembra-render: waiting for a reader of \"OUT\", a
// FIFO that nothing reads yet"), as long as it takes. Held open, it lets the
// driver's own open go through at once, and the reader sees the end of the
// stream only once the driver has written its bytes and the render is over.
// A pipe opened through /proc/self/fd takes a writer with or without a
// reader, and anything other than a FIFO is not held.
class ZR_FifoOutput {
public:
    ZR_FifoOutput() = default;
    ~ZR_FifoOutput();
    ZR_FifoOutput(const ZR_FifoOutput &) = delete;
    ZR_FifoOutput &operator=(const ZR_FifoOutput &) = delete;

    // Opens path, shown as `shown` in the line, when it is a FIFO, waiting
    // for a reader as above. False, with "cannot write \"OUT\": REASON",
    // when it cannot be opened for writing at all.
    bool open(const std::string &path, const std::string &shown, std::string &message);

    // True when a FIFO is held and its reader has gone since: the driver,
    // opening it now, would wait in silence.
    bool readerGone() const;

    // Waits, with the same line, until the held FIFO has a reader again.
    void waitForReader();

private:
    // A new descriptor for writing to the FIFO, -1 with errno set when it
    // cannot be had.
    int openForWriting();

    std::string path;
    std::string shown;
    int held = -1;
};
