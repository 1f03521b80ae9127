#pragma once

#include <SYS/SYS_Visibility.h>

class PXL_Raster;

// The host's way of handing out compositing planes as rasters. A raster
// obtained from getRaster is borrowed and must come back through
// returnRaster.
class SYS_API TIL_CopResolver {
public:
    virtual ~TIL_CopResolver();

    // The plane of the compositing node at fullPath, at the host's current
    // time, or null.
    virtual PXL_Raster *getRaster(const char *fullPath, const char *plane, const char *component,
                                  bool useCache, double scale, int mode) = 0;
    virtual void returnRaster(const PXL_Raster *raster) = 0;

    // The host's resolver, or null when there is none. Every call is counted.
    static TIL_CopResolver *getResolver();

    // --- Stand-in controls ------------------------------------------------

    // Makes getResolver give this resolver (null: none) and resets the count.
    static void setResolver(TIL_CopResolver *resolver);
    static int getFetchCount();
};
