#pragma once

#include <UT/UT_ErrorSeverity.h>

#include <string>

// One message attached to a node.
struct OP_ErrorRecord {
    UT_ErrorSeverity severity;
    int code;
    std::string message;
};
