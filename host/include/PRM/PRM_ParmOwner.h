#pragma once

#include <SYS/SYS_Visibility.h>
#include <UT/UT_String.h>

// Whatever owns parameters and has a place in the node tree.
class SYS_API PRM_ParmOwner {
public:
    virtual ~PRM_ParmOwner();

    // Writes the owner's absolute path, "/" for the root.
    virtual void getFullPath(UT_String &path) const = 0;
};
