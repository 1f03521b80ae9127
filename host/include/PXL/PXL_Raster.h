#pragma once

#include <PXL/PXL_Types.h>
#include <SYS/SYS_Types.h>

// A picture of one plane: xres × yres pixels, row 0 the bottom row of the
// picture, rows one after the other with no gaps, components of a pixel one
// after the other.
//
// The format and packing are plain codes, so a raster can carry codes that a
// reader does not know; such a raster holds one component of one byte per
// pixel. Sizes below 0 are taken as 0.
class SYS_API PXL_Raster {
public:
    // With pixel storage of its own, zero-filled; throws std::bad_alloc when
    // the heap cannot supply it.
    PXL_Raster(int xres, int yres, int format, int packing);
    // With borrowed pixel storage, or none when pixels is null. Nothing checks
    // that the storage is large enough.
    PXL_Raster(int xres, int yres, int format, int packing, void *pixels);
    ~PXL_Raster();

    PXL_Raster(const PXL_Raster &) = delete;
    PXL_Raster &operator=(const PXL_Raster &) = delete;

    int getXres() const { return myXres; }
    int getYres() const { return myYres; }
    PXL_DataFormat getFormat() const { return static_cast<PXL_DataFormat>(myFormat); }
    PXL_Packing getPacking() const { return static_cast<PXL_Packing>(myPacking); }
    // Null when the raster has no pixel storage.
    void *getPixels() const { return myPixels; }

    // Address of the pixel's component; null without storage. Nothing
    // checks the coordinates.
    void *getPixel(int x, int y, int component = 0) const;

    int getBytesPerComponent() const;
    int getComponentsPerPixel() const;
    uint64 getStride() const;
    uint64 getNumBytes() const;

    // Stores a value into a 32-bit float or half raster, widened or narrowed
    // as the format needs; other formats take the value clamped to 0..1 and
    // scaled to their range.
    void setComponent(int x, int y, int component, float value);

    static int bytesPerComponent(int format);
    static int componentsPerPixel(int packing);
    // The half nearest to the value, ties to even; NaN stays NaN.
    static uint16 floatToHalf(float value);

private:
    int myXres;
    int myYres;
    int myFormat;
    int myPacking;
    void *myPixels;
    unsigned char *myOwned;
};
