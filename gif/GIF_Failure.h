#pragma once

// Why the last operation of a writer returned false, so that a caller can say
// more than "it failed" and tests can tell one failure from another.
enum class GIF_Failure {
    none,
    // An argument outside the contract, or a call out of order: nothing was
    // written.
    refusedArgument,
    // A buffer could not be allocated.
    allocation,
    // The file (or the temporary file beside it) could not be created.
    open,
    // A write to the file failed, now or in an earlier frame.
    write,
    // Buffered bytes could not be flushed to the file.
    flush,
    // The file could not be closed.
    close,
    // The complete file could not be renamed over the target.
    replace,
};
