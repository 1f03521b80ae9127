/*
 * Holds two values by copy; a default-built pair value-initialises both.
 */
#pragma once

template <typename A, typename B>
struct UT_Pair {
    UT_Pair() = default;
    UT_Pair(const A &first, const B &second) : myFirst(first), mySecond(second) {}

    A myFirst{};
    B mySecond{};
};
