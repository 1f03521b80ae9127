#pragma once

#include "ZR_FramePattern.h"
#include "ZR_FrameSource.h"

#include <string>

// Reads the named plane of the picture in the file at path into image, as
// ZR_FrameSource::plane reads a frame; label names the file in its messages
// (ZR_frameFileLabel). One for each kind of picture file: ZR_readPngFile,
// ZR_readTiffFile, ZR_readJpegFile.
using ZR_ImageReader = bool (*)(const std::string &path, const std::string &label,
                                const std::string &name, ZR_Plane &image, std::string &message);

// Frames from a sequence of picture files of one kind, one file per frame,
// named by a frame pattern, each read by the reader of that kind.
class ZR_ImageSequenceSource : public ZR_FrameSource {
public:
    ZR_ImageSequenceSource(ZR_FramePattern pattern, ZR_ImageReader reader);

    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;

    // The reader of the files, which says what kind they are.
    ZR_ImageReader reader() const { return read; }

private:
    ZR_FramePattern pattern;
    ZR_ImageReader read;
};
