#pragma once

#include "ZR_FramePattern.h"

#include <string>

// The kinds of image file the renderer reads.
enum class ZR_FileKind { OpenExr, Png, Tiff, Jpeg };

// The kind of a pattern's files, by the ending of its file name, in any
// case: ".exr" OpenEXR, ".png" PNG, ".tif" and ".tiff" TIFF, ".jpg" and
// ".jpeg" JPEG. A file name without an ending (no '.', or only the frame
// number or other digits after the last one, as in "shot.$F4") is taken as
// OpenEXR, whose reader tells any other file by its first bytes. False,
// with "unsupported file kind .dpx: zembra-render reads OpenEXR, PNG, TIFF
// and JPEG", for any other ending.
bool ZR_fileKindOf(const ZR_FramePattern &pattern, ZR_FileKind &kind, std::string &message);
