/*
 * Builds test rasters by asking a function for every component, row 0 first; makeSolid passes
 * makeRaster a function that ignores the position.
 */
#pragma once

#include <PXL/PXL_Raster.h>

#include <functional>
#include <memory>

// A raster of the given codes whose component c of pixel (x, y) is
// value(x, y, c).
inline std::unique_ptr<PXL_Raster> makeRaster(int width, int height, int format, int packing,
                                              const std::function<float(int, int, int)> &value)
{
    auto raster = std::make_unique<PXL_Raster>(width, height, format, packing);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < raster->getComponentsPerPixel(); ++c)
                raster->setComponent(x, y, c, value(x, y, c));
        }
    }
    return raster;
}

// The value goes into all components, so with the defaults the fourth one is 0.5 as well, not 1.
inline std::unique_ptr<PXL_Raster> makeSolid(int width, int height, float value = 0.5f,
                                             int format = PXL_FLOAT32, int packing = PXL_PACK_RGBA)
{
    return makeRaster(width, height, format, packing, [value](int, int, int) { return value; });
}
