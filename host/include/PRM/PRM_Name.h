#pragma once

#include <SYS/SYS_Visibility.h>

// A parameter's token and label. The texts are borrowed and must outlive the
// record; in practice they are literals.
class SYS_API PRM_Name {
public:
    PRM_Name();
    PRM_Name(const char *token, const char *label, int flags = 0);

    const char *getToken() const { return myToken; }
    const char *getLabel() const { return myLabel; }
    int getFlags() const { return myFlags; }

private:
    const char *myToken;
    const char *myLabel;
    int myFlags;
};
