#pragma once

#include <SYS/SYS_Visibility.h>

class OP_OperatorTable;

// The entry points the host's loader looks up in a driver plug-in, by these
// undecorated names. A plug-in that includes this header exports them even
// when built with hidden visibility.
extern "C" {
// Stores the address of the kit version text the plug-in was built against.
SYS_API void HoudiniDSOVersion(const char **version);
// Stores the address of the plug-in's build tag text.
SYS_API void HoudiniGetTagInfo(const char **tag);
SYS_API int HoudiniCompilerVersion();
// Adds the plug-in's driver node types to the table.
SYS_API void newDriverOperator(OP_OperatorTable *table);
}

using HOST_DSOVersionFunc = void (*)(const char **);
using HOST_TagInfoFunc = void (*)(const char **);
using HOST_CompilerVersionFunc = int (*)();
using HOST_NewDriverOperatorFunc = void (*)(OP_OperatorTable *);
