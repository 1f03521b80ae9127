#pragma once

#include <OP/OP_Node.h>
#include <PXL/PXL_Raster.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class COP2_PlaneProvider;

// A compositing node. In the stand-in its planes come from outside: named
// plane functions set on the node, then a provider object for any other name.
class SYS_API COP2_Node : public OP_Node {
public:
    using PlaneFunction = std::function<std::unique_ptr<PXL_Raster>(fpreal time)>;

    COP2_Node(OP_Network *parent, const char *name, OP_Operator *op = nullptr);
    ~COP2_Node() override;

    OP_OpTypeId getOpTypeID() const override;
    COP2_Node *castToCOP2Node() override;

    // --- Stand-in controls: not in the kit --------------------------------

    // The plane's raster at the host time, or null when the node has no such
    // plane.
    virtual std::unique_ptr<PXL_Raster> cookPlane(const char *plane, fpreal time);

    void setPlane(const char *plane, PlaneFunction cook);
    void setPlaneProvider(std::shared_ptr<COP2_PlaneProvider> provider);

    // An unreachable node is still in the tree, but getCOP2Node does not give
    // it, as for a node the host is tearing down.
    void setReachable(bool reachable) { myReachable = reachable; }
    bool isReachable() const { return myReachable; }

private:
    std::map<std::string, PlaneFunction> myPlanes;
    std::shared_ptr<COP2_PlaneProvider> myProvider;
    bool myReachable = true;
};
