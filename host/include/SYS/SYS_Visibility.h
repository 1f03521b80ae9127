#pragma once

// Everything the kit offers is exported with default visibility. Plug-ins are
// built with hidden visibility and must still resolve the kit's functions and
// share its vtables and type information, so every kit class and function
// carries this mark.
#define SYS_API __attribute__((visibility("default")))
