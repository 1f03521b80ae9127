#pragma once

#include <HOST/HOST_CopResolver.h>
#include <OP/OP_Network.h>
#include <OP/OP_OperatorTable.h>
#include <SYS/SYS_Types.h>

// The host session: the node tree under "/", the host's current time, the
// table of driver node types and the compositing resolver. Making a scene
// installs its resolver as the one TIL_CopResolver::getResolver gives;
// destroying it removes the resolver again. One scene at a time.
class SYS_API HOST_Scene {
public:
    HOST_Scene();
    ~HOST_Scene();

    HOST_Scene(const HOST_Scene &) = delete;
    HOST_Scene &operator=(const HOST_Scene &) = delete;

    OP_Network *getRoot() { return &myRoot; }
    OP_OperatorTable *getDriverTable() { return &myDriverTable; }
    HOST_CopResolver *getCopResolver() { return &myResolver; }

    fpreal getTime() const { return myTime; }
    void setTime(fpreal time) { myTime = time; }

    // Takes the resolver away, so getResolver gives null, and puts it back.
    void removeResolver();
    void restoreResolver();

private:
    // Declared before the tree so that nodes go before their operators.
    OP_OperatorTable myDriverTable;
    OP_Network myRoot;
    HOST_CopResolver myResolver;
    fpreal myTime = 0;
};
