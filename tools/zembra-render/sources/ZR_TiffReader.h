#pragma once

#include "ZR_Plane.h"

#include <string>

// The reader of TIFF files (ZR_ImageReader). Only the first image of a file
// is read. Grey or RGB, each with or without one alpha sample; 8 and 16 bit
// unsigned integers or 32 bit floats; strips or tiles, samples interleaved or
// in separate planes; any compression the library decodes. Integer values
// become [0, 1] floats and are display values; float values pass unchanged
// and are scene-linear, as from OpenEXR. Planes as ZR_DecodedPicture offers
// them. Rows are taken top to bottom whatever the file's orientation tag
// says. A compression the library cannot decode, a picture or tile larger
// than the file's bytes can hold, or a plane and tile taking more than
// ZR_maxFrameMemory is refused before that memory is taken, and the plane's
// memory only after the first tile or row has decoded.
bool ZR_readTiffFile(const std::string &path, const std::string &label, const std::string &name,
                     ZR_Plane &image, std::string &message);
