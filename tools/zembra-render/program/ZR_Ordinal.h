#pragma once

#include <cstdint>
#include <string>

// A count as an English ordinal, for "every 2nd": "1st", "2nd", "3rd",
// "4th", "11th", "12th", "13th", "21st", "112th".
std::string ZR_ordinal(int64_t n);
