#pragma once

#include "ZR_Plane.h"
#include "ZR_ScaledSource.h"

#include <string>

// The plane "C" of frame's OpenEXR file stored as luminance and chroma (Y,
// RY, BY) or as luminance alone (Y), read through OpenEXR's RGBA interface,
// which turns them into RGB (grey for Y alone). Float32, scene-linear, the
// display window as for any other plane, pixels outside the data window 0;
// reduced as it is read when scaling asks for it, to the plane that
// ZR_scalePlane makes of the whole picture. False, with a message starting
// with label, when the file cannot be read, its windows are too large or
// reading it would take more than a frame may (ZR_checkFrameMemory); with
// ZR_Scaling's message when a block does not fit. The caller catches
// nothing, this never throws.
bool ZR_readExrLuminance(const std::string &path, const std::string &label, int frame,
                         const ZR_Scaling &scaling, ZR_Plane &image, std::string &message);
