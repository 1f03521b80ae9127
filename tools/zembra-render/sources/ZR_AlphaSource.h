#pragma once

#include "ZR_FrameSource.h"

#include <memory>

// --alpha in front of the driver: each plane of another source comes with
// the source's plane "A" of the same frame as a fourth component, so that
// the driver sees alpha. The plane's first three components are its colour
// (components it lacks are 0, as the driver takes them). A frame without an
// "A" plane is opaque: alpha 1 everywhere. An "A" plane of another size than
// the colour's fails the frame.
class ZR_AlphaSource : public ZR_FrameSource {
public:
    explicit ZR_AlphaSource(std::unique_ptr<ZR_FrameSource> source);

    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;

private:
    std::unique_ptr<ZR_FrameSource> source;
};
