#ifndef ZR_EXRLUMINANCE_H
#define ZR_EXRLUMINANCE_H

#include "ZR_PlaneImage.h"

#include <string>

// The plane "C" of an OpenEXR file stored as luminance and chroma (Y, RY,
// BY) or as luminance alone (Y), read through OpenEXR's RGBA interface,
// which turns them into RGB (grey for Y alone). Float32, scene-linear, the
// display window as for any other plane, pixels outside the data window 0.
// False, with a message starting with label, when the file cannot be read or
// its windows are too large; the caller catches nothing, this never throws.
bool ZR_readExrLuminance(const std::string &path, const std::string &label,
                         ZR_PlaneImage &image, std::string &message);

#endif
