/*
 * Lends out planes of a scene's compositing nodes and records each request, including those that
 * fail. A cooked raster stays in the outstanding list until it comes back through returnRaster,
 * which destroys it, so a borrower must not touch it afterwards.
 */
#include <COP2/COP2_Node.h>
#include <HOST/HOST_CopResolver.h>
#include <HOST/HOST_Scene.h>
#include <PXL/PXL_Raster.h>

#include <algorithm>

HOST_CopResolver::HOST_CopResolver(HOST_Scene &scene) : myScene(scene) {}

HOST_CopResolver::~HOST_CopResolver() = default;

PXL_Raster *HOST_CopResolver::getRaster(const char *fullPath, const char *plane,
                                        const char *component, bool useCache, double scale,
                                        int mode)
{
    myRequests.push_back({fullPath ? fullPath : "", plane ? plane : "", component ? component : "",
                          useCache, scale, mode, myScene.getTime()});
    // The host hands out planes by absolute path only.
    if (!fullPath || fullPath[0] != '/')
        return nullptr;
    COP2_Node *cop = myScene.getRoot()->getCOP2Node(fullPath, 0);
    if (!cop)
        return nullptr;
    std::unique_ptr<PXL_Raster> raster = cop->cookPlane(plane, myScene.getTime());
    if (!raster)
        return nullptr;
    // The list holds pointers, so its growth leaves rasters already lent out where they are.
    myOutstanding.push_back(std::move(raster));
    ++myHandedOut;
    return myOutstanding.back().get();
}

void HOST_CopResolver::returnRaster(const PXL_Raster *raster)
{
    const auto it = std::find_if(myOutstanding.begin(), myOutstanding.end(),
                                 [raster](const auto &out) { return out.get() == raster; });
    // Null or a pointer that is not outstanding is only counted, never freed.
    if (!raster || it == myOutstanding.end()) {
        ++myForeignReturns;
        return;
    }
    myOutstanding.erase(it);
}

void HOST_CopResolver::clearCounts()
{
    // Outstanding rasters are left alone, since borrowers may still be reading them.
    myRequests.clear();
    myHandedOut = 0;
    myForeignReturns = 0;
}
