/*
 * Cooks a compositing node's planes into rasters that the caller owns. A function registered under
 * the plane's name is used first, then the shared provider if there is one; null means there is no
 * such plane.
 */
#include <COP2/COP2_Node.h>
#include <COP2/COP2_PlaneProvider.h>

#include <utility>

COP2_PlaneProvider::~COP2_PlaneProvider() = default;

COP2_Node::COP2_Node(OP_Network *parent, const char *name, OP_Operator *op)
    : OP_Node(parent, name, op)
{
}

COP2_Node::~COP2_Node() = default;

OP_OpTypeId COP2_Node::getOpTypeID() const { return COP2_OPTYPE_ID; }

COP2_Node *COP2_Node::castToCOP2Node() { return this; }

std::unique_ptr<PXL_Raster> COP2_Node::cookPlane(const char *plane, fpreal time)
{
    if (!plane)
        return nullptr;
    const auto named = myPlanes.find(plane);
    // A registered name hides the provider even when its function is empty, so storing an empty
    // function makes that plane absent.
    if (named != myPlanes.end())
        return named->second ? named->second(time) : nullptr;
    return myProvider ? myProvider->cookPlane(plane, time) : nullptr;
}

void COP2_Node::setPlane(const char *plane, PlaneFunction cook)
{
    if (plane)
        myPlanes[plane] = std::move(cook);
}

void COP2_Node::setPlaneProvider(std::shared_ptr<COP2_PlaneProvider> provider)
{
    myProvider = std::move(provider);
}
