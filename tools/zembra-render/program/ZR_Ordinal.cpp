/*
 * Picks the suffix from the count's last digits.
 */
#include "ZR_Ordinal.h"

std::string ZR_ordinal(int64_t n)
{
    const int64_t tens = n % 100;
    const int64_t ones = n % 10;
    const char *suffix = "th";
    // 112 leaves 12 here, so it keeps "th" although its ones digit is 2.
    if (tens < 11 || tens > 13) {
        if (ones == 1)
            suffix = "st";
        else if (ones == 2)
            suffix = "nd";
        else if (ones == 3)
            suffix = "rd";
    }
    return std::to_string(n) + suffix;
}
