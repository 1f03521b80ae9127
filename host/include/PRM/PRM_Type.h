#pragma once

// The kind of a parameter: what it holds and how its page shows it.
enum PRM_Type : int {
    PRM_LIST_TERMINATOR = 0,
    PRM_SEPARATOR,
    PRM_LABEL,
    PRM_TOGGLE,
    PRM_INT,
    PRM_FLT,
    PRM_STRING,
    // A string shown and edited as an expression.
    PRM_STRING_E,
    PRM_FILE,
    // An integer chosen from a menu: the index of the item.
    PRM_ORD
};

// Refines a parameter type. The stand-in keeps the code and gives it no
// meaning of its own; a template built without one carries PRM_TYPE_NONE.
enum PRM_TypeExtended : int { PRM_TYPE_NONE = 0 };

// True for the types whose values are texts; the others hold numbers.
inline bool PRM_isStringType(PRM_Type type)
{
    return type == PRM_STRING || type == PRM_STRING_E || type == PRM_FILE;
}
