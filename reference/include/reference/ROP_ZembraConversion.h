#pragma once

#include <PXL/PXL_Raster.h>
#include <ROP_ZembraConversion.h>

#include <cstddef>
#include <vector>

namespace reference {

// The frame of a float or half raster in its plain form: every pixel looked
// up through getPixel and converted on its own by ROP_ZembraConversion::convertPixel,
// the raster's last row first.
inline std::vector<uint8> convertRaster(const PXL_Raster &raster)
{
    std::vector<uint8> bytes;
    bytes.reserve(std::size_t(raster.getXres()) * std::size_t(raster.getYres()) * 4);
    for (int y = raster.getYres() - 1; y >= 0; --y)
        for (int x = 0; x < raster.getXres(); ++x)
            ROP_ZembraConversion::convertPixel(raster.getPixel(x, y, 0), raster.getPacking(),
                                               raster.getFormat(), bytes);
    return bytes;
}

}  // namespace reference
