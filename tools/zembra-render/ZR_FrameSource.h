#ifndef ZR_FRAMESOURCE_H
#define ZR_FRAMESOURCE_H

#include "ZR_DisplayTransfer.h"
#include "ZR_PlaneImage.h"

#include <memory>
#include <string>

// Where the command-line renderer's compositing node takes its pictures
// from: for a frame number as rendered and a plane name, the plane's pixels.
class ZR_FrameSource
{
public:
    virtual ~ZR_FrameSource() = default;

    // Fills image with the named plane of the frame. False, with image left
    // as it was and a one-line message (no program name in front), when the
    // frame cannot be read or has no such plane. Never throws.
    virtual bool plane(int frame, const std::string &name,
                       ZR_PlaneImage &image, std::string &message) const = 0;

    // The source that --source names: "demo" for the built-in animation,
    // anything else an OpenEXR file pattern (display applies to it only).
    // Null, with a one-line message, when the pattern is not valid.
    static std::unique_ptr<ZR_FrameSource>
    create(const std::string &source, ZR_Display display, std::string &message);
};

#endif
