#pragma once

#include <initializer_list>
#include <vector>

// An ordered list of values handed to a constructor in one expression, such as
// the token/value pairs of a spare-data record.
template <typename T>
class UT_VariadicT {
public:
    UT_VariadicT() = default;
    UT_VariadicT(std::initializer_list<T> values) : myValues(values) {}

    std::size_t entries() const { return myValues.size(); }
    const T &operator[](std::size_t i) const { return myValues[i]; }
    typename std::vector<T>::const_iterator begin() const { return myValues.begin(); }
    typename std::vector<T>::const_iterator end() const { return myValues.end(); }

private:
    std::vector<T> myValues;
};
