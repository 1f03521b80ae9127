/*
 * Expands the frame pattern to a path for the requested frame and hands it, with a label for
 * messages, to the stored reader, whose result is returned unchanged.
 */
#include "ZR_ImageSequenceSource.h"

#include "ZR_FrameFile.h"

#include <utility>

ZR_ImageSequenceSource::ZR_ImageSequenceSource(ZR_FramePattern framePattern,
                                               ZR_ImageReader imageReader)
    : pattern(std::move(framePattern)), read(imageReader)
{
}

bool ZR_ImageSequenceSource::plane(int frame, const std::string &name, ZR_Plane &image,
                                   std::string &message) const
{
    const std::string path = pattern.expand(frame);
    return read(path, ZR_frameFileLabel(frame, path), name, image, message);
}
