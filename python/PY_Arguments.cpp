/*
 * Turns Python objects into C++ values and reports a wrong type as a one-line Python exception.
 * The converters try pybind11 or the C API first and send a type mismatch to refuseType, while
 * other Python errors pass through unchanged. Numbers too large for the C++ type become its
 * extreme values, so that a caller's own range check can refuse them through PY_refuseValue.
 */
#include "PY_Arguments.h"

#include <cmath>
#include <limits>

namespace py = pybind11;

namespace {

// A value's text is cut here so that the message stays one short line
// whatever was passed.
const size_t longestValueText = 40;

// Being noreturn, it lets the catch blocks below end without a return value.
[[noreturn]] void refuseType(const char *name, py::handle value, const std::string &want)
{
    throw py::type_error(std::string(name) + ": have " + PY_typeText(value) + ", want " + want);
}

}  // namespace

std::string PY_typeText(py::handle value)
{
    if (value.is_none())
        return "None";
    const std::string type = py::str(py::type::of(value).attr("__name__")).cast<std::string>();
    // The first letter picks the article: "int" gives "an int" and "str" gives "a str".
    const bool vowel = !type.empty() && std::string("aeiou").find(type[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + type;
}

void PY_refuseValue(const char *name, py::handle value, const std::string &want)
{
    std::string text;
    try {
        text = py::repr(value).cast<std::string>();
    } catch (const py::error_already_set &) {
        // An int of more digits than Python converts to text, say.
        text = PY_typeText(value);
    }
    // A text of 41 bytes becomes its first 37 and three dots, 40 in all.
    if (text.size() > longestValueText)
        text = text.substr(0, longestValueText - 3) + "...";
    throw py::value_error(std::string(name) + ": have " + text + ", want " + want);
}

bool PY_flagArgument(const char *name, py::handle value)
{
    try {
        return py::cast<bool>(value);
    } catch (const py::cast_error &) {
        refuseType(name, value, "True or False");
    }
}

std::string PY_textArgument(const char *name, py::handle value, const std::string &want)
{
    try {
        return py::cast<std::string>(value);
    } catch (const py::cast_error &) {
        refuseType(name, value, want);
    }
}

int64_t PY_integerArgument(const char *name, py::handle value, const std::string &want)
{
    // Floats and text have no index conversion and stop here, so 2.5 is refused and not truncated.
    if (!PyIndex_Check(value.ptr()))
        refuseType(name, value, "an int " + want);
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number)
        throw py::error_already_set();
    int overflow = 0;
    // Overflow is reported through the flag with no Python exception set, so 2**70 becomes the
    // highest int64_t.
    const long long whole = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow > 0)
        return std::numeric_limits<int64_t>::max();
    if (overflow < 0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(whole);
}

double PY_numberArgument(const char *name, py::handle value, const std::string &want)
{
    const double number = PyFloat_AsDouble(value.ptr());
    // -1.0 is both a valid value and the error result; only a pending exception tells them apart.
    if (number != -1.0 || !PyErr_Occurred())
        return number;
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
        // The pending error must be cleared before the comparison calls into Python again. The
        // sign then picks the infinity: -10**400 gives -HUGE_VAL.
        PyErr_Clear();
        const int negative = PyObject_RichCompareBool(value.ptr(), py::int_(0).ptr(), Py_LT);
        if (negative < 0)
            throw py::error_already_set();
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        PyErr_Clear();
        refuseType(name, value, want);
    }
    throw py::error_already_set();
}
