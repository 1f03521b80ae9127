#pragma once

#include "ZR_FrameSource.h"

#include <memory>

// The built-in display transform in front of the driver: planes of another
// source that hold scene-linear values have their colour go through the
// sRGB transfer (ZR_srgbFromLinear). Colour is every component of a
// three-component plane and the one component of a plane named after a
// colour channel (ZR_isColourChannel: "R", "diffuse.G", ...); alpha and
// other data, and planes that already hold display values, pass unchanged.
// The plane keeps its component type and is no longer scene-linear.
class ZR_DisplaySource : public ZR_FrameSource {
public:
    explicit ZR_DisplaySource(std::unique_ptr<ZR_FrameSource> source);

    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;

private:
    std::unique_ptr<ZR_FrameSource> source;
};
