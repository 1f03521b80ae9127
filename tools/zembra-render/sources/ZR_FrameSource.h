#pragma once

#include "ZR_Plane.h"

#include <string>

// Where the command-line renderer's compositing node takes its pictures
// from: for a frame number as rendered and a plane name, the plane's pixels.
class ZR_FrameSource {
public:
    virtual ~ZR_FrameSource() = default;

    // Fills image with the named plane of the frame, in the storage image
    // already has where the source can, so that a caller passing the same
    // image for every frame does not take fresh memory for each. False,
    // with a one-line message (no program name in front), when the frame
    // cannot be read or has no such plane; image then holds either what it
    // held or pixels of no use. The file readers give every failure of
    // their own, running out of memory included, as such a message; the
    // demo, and a source that makes a plane of its own from another's
    // (scaling, the colour transform), throw std::bad_alloc when that
    // plane's memory cannot be had, and the read-ahead passes on what its
    // source throws. Safe to call from several threads at once, each with
    // an image of its own.
    virtual bool plane(int frame, const std::string &name, ZR_Plane &image,
                       std::string &message) const = 0;
};
