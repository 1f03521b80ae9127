#pragma once

#include "ZR_FrameSource.h"
#include "ZR_OcioTransform.h"

#include <memory>

// OpenColorIO in front of the driver: the three-component (colour) planes of
// another source go through the transform and become float32 display values;
// alpha and other one-component planes pass unchanged. When the input colour
// space was chosen by the planes' values (ZR_InputSpace), only scene-linear
// planes do, and display values pass unchanged as well. Every plane is
// noted in the transform's ZR_InputSpace.
class ZR_OcioSource : public ZR_FrameSource {
public:
    ZR_OcioSource(std::unique_ptr<ZR_FrameSource> source,
                  std::unique_ptr<ZR_OcioTransform> transform);

    bool plane(int frame, const std::string &name, ZR_Plane &image,
               std::string &message) const override;

private:
    std::unique_ptr<ZR_FrameSource> source;
    std::unique_ptr<ZR_OcioTransform> transform;
};
