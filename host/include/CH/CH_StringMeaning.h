#pragma once

// How a string value is read: as it stands, or as an expression. The stand-in
// stores both as text and evaluates neither.
enum CH_StringMeaning : int { CH_STRING_LITERAL = 0, CH_STRING_EXPRESSION = 1 };
