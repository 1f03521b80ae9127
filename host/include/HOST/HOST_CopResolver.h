#pragma once

#include <SYS/SYS_Types.h>
#include <TIL/TIL_CopResolver.h>

#include <memory>
#include <string>
#include <vector>

class HOST_Scene;
class PXL_Raster;

// One raster request as the resolver received it.
struct HOST_RasterRequest {
    std::string fullPath;
    std::string plane;
    std::string component;
    bool useCache;
    double scale;
    int mode;
    fpreal time;
};

// The stand-in's resolver: finds the compositing node by its absolute path in
// the scene, cooks the plane at the scene's time and keeps the raster until it
// comes back, so a test can tell whether every raster was returned.
class SYS_API HOST_CopResolver : public TIL_CopResolver {
public:
    explicit HOST_CopResolver(HOST_Scene &scene);
    ~HOST_CopResolver() override;

    PXL_Raster *getRaster(const char *fullPath, const char *plane, const char *component,
                          bool useCache, double scale, int mode) override;
    void returnRaster(const PXL_Raster *raster) override;

    const std::vector<HOST_RasterRequest> &getRequests() const { return myRequests; }
    int getHandedOut() const { return myHandedOut; }
    int getOutstanding() const { return static_cast<int>(myOutstanding.size()); }
    // Calls of returnRaster with a raster that was not out (null included).
    int getForeignReturns() const { return myForeignReturns; }
    void clearCounts();

private:
    HOST_Scene &myScene;
    std::vector<HOST_RasterRequest> myRequests;
    std::vector<std::unique_ptr<PXL_Raster>> myOutstanding;
    int myHandedOut = 0;
    int myForeignReturns = 0;
};
