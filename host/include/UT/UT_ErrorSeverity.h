#pragma once

// How bad the worst message attached to a node is. Render operations compare
// against UT_ERROR_ABORT, the severity at which a node's own errors are
// attached.
enum UT_ErrorSeverity : int {
    UT_ERROR_NONE = 0,
    UT_ERROR_MESSAGE = 1,
    UT_ERROR_PROMPT = 2,
    UT_ERROR_WARNING = 3,
    UT_ERROR_ABORT = 4,
    UT_ERROR_FATAL = 5
};
