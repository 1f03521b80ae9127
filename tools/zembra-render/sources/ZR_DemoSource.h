#pragma once

#include "ZR_FrameSource.h"

#include <cstdint>

// The built-in animation that the renderer shows when it is given no input:
// a colour gradient scrolling sideways behind a soft-edged disc that travels
// a figure of eight, above a strip of flat colour swatches that never
// changes. It loops every frameCount frames (frame 1 starts the loop; any
// frame number is valid) and is the same on every run. Planes: "C", three
// float32 components, and "A", one float32 component that is the disc's
// coverage. Values are display values in [0, 1].
class ZR_DemoSource : public ZR_FrameSource {
public:
    static constexpr int32_t width = 480;
    static constexpr int32_t height = 270;
    static constexpr int frameCount = 48;
    // Picture rows from this one down to the bottom hold the swatches.
    static constexpr int32_t stripTop = 230;

    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;
};
