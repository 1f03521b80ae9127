#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

// The module's arguments read from the objects given, so that a value of
// the wrong type is refused as one short line that names the argument and
// says what it takes ("tolerance: have a str, want an int 0 to 255"), as
// values out of range are, and never as the binding's list of signatures
// with every argument printed. `want` says what the argument takes. Each
// needs the GIL.

// A refused object as the messages show it: None, or its type ("a str",
// "an int").
std::string PY_typeText(pybind11::handle value);

// Throws pybind11::value_error: "name: have <value as repr shows it, cut
// short>, want <want>".
[[noreturn]] void PY_refuseValue(const char *name, pybind11::handle value, const std::string &want);

// True or False from what the binding takes as one (bool, NumPy's bool,
// None, numbers); pybind11::type_error otherwise.
bool PY_flagArgument(const char *name, pybind11::handle value);

// The bytes of a str (as UTF-8) or bytes; pybind11::type_error otherwise.
std::string PY_textArgument(const char *name, pybind11::handle value, const std::string &want);

// A whole number from what operator.index takes (int, bool, NumPy's
// integers), beyond int64_t as its lowest or highest value;
// pybind11::type_error for anything else, wanting "an int <want>".
int64_t PY_integerArgument(const char *name, pybind11::handle value, const std::string &want);

// A number from what has a float's value (float, int, NumPy's numbers:
// what float() takes but text), an int beyond the doubles as an infinity
// of its sign; pybind11::type_error for anything else.
double PY_numberArgument(const char *name, pybind11::handle value, const std::string &want);
