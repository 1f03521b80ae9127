#pragma once

// One local variable that a node type offers to expressions on its
// parameters. Lists of them end in an entry with a null name.
struct CH_LocalVariable {
    const char *myName;
    int myId;
    unsigned myFlags;
};
