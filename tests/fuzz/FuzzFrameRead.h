#pragma once

#include "ZR_FramePattern.h"
#include "ZR_FrameSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

// What every reader's fuzz target does with its input: the bytes become the
// one file of a sequence (a path ending in `ending`, as the renderer chooses
// its reader by it), and frame 1 of the reader that `open` makes is asked
// for each plane named, as the file's values and through the sRGB transfer
// that the renderer puts in front of them. Whatever the file claims, each
// read must end with a plane of the size it says or a one-line message;
// anything else aborts.
using FuzzReaderOpen = std::function<std::unique_ptr<ZR_FrameSource>(const ZR_FramePattern &)>;

void fuzzFrameRead(const uint8_t *data, size_t size, const char *ending, const FuzzReaderOpen &open,
                   std::initializer_list<const char *> planes);
