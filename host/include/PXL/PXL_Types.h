#pragma once

// Raster codes are open: a raster may carry a code that has no name here, so
// both types have a fixed underlying type and hold any int.

// Component formats of a raster.
enum PXL_DataFormat : int {
    PXL_INT8 = 0,
    PXL_INT16 = 1,
    PXL_INT32 = 2,
    PXL_FLOAT32 = 3,
    PXL_FLOAT16 = 4
};

// How many components a pixel has and how they lie. PXL_PACK_DUAL_SPLIT is
// two components that drivers do not read as one pixel.
enum PXL_Packing : int {
    PXL_PACK_SINGLE = 0,
    PXL_PACK_DUAL = 1,
    PXL_PACK_DUAL_SPLIT = 2,
    PXL_PACK_RGB = 3,
    PXL_PACK_RGBA = 4
};
