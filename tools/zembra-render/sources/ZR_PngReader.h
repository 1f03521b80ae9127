#pragma once

#include "ZR_Plane.h"

#include <string>

// The reader of PNG files (ZR_ImageReader). Every PNG colour type is read, at
// 8 and 16 bits (palettes and grey below 8 bits as well): the values become
// [0, 1] floats of the plane "C", grey repeated in three components, and of
// the plane "A" when the file has alpha or a transparency chunk. They are
// display values: no gamma or other transfer is applied. The file is read as
// it is decoded, never whole; one whose rows claim more than its bytes can
// hold, whose plane and rows take more than ZR_maxFrameMemory, or whose
// ancillary chunks inflate beyond 16 MiB a chunk or 64 MiB in all, or number
// more than 1000, is refused before that memory is taken. libspng's own text
// names any other fault.
bool ZR_readPngFile(const std::string &path, const std::string &label, const std::string &name,
                    ZR_Plane &image, std::string &message);
