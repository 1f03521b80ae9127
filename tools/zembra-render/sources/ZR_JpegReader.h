#pragma once

#include "ZR_Plane.h"

#include <string>

// The reader of JPEG files (ZR_ImageReader). Grey and colour (YCbCr or RGB)
// files of 8-bit samples, baseline, extended or progressive, Huffman-coded,
// at any chroma subsampling; the values become [0, 1] floats (v / 255) of the
// plane "C", grey repeated in its three components; there is no other plane.
// They are display values, as from 8-bit PNG. CMYK and YCCK files and
// arithmetic-coded ones are refused with one line naming what the file holds.
// Any fault the decoder reports, a warning about damaged or missing data
// included (a file cut short is padded by the decoder, not shown grey here),
// fails the frame with "LABEL: cannot read the file: " and the decoder's own
// text. Rows are taken top to bottom whatever an Exif orientation says; an
// embedded colour profile is not looked at.
bool ZR_readJpegFile(const std::string &path, const std::string &label, const std::string &name,
                     ZR_Plane &image, std::string &message);
