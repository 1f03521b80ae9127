// The expansion of a context's variables that is checked before the library
// expands them: where the library's ends, it must end the same, to the
// same text; where it would not, it is refused with the variable named.

#include "ZR_OcioVariables.h"

#include <OpenColorIO/OpenColorIO.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

struct Expansion {
    const char *caseName;
    Variables variables;
    std::string text;
    // Empty where the library ends: then the text must be its.
    std::string problem;
};

void PrintTo(const Expansion &c, std::ostream *os) { *os << c.caseName; }

class OcioVariables : public testing::TestWithParam<Expansion> {};

// "V07": a letter and two digits, so that the names share one length.
std::string numbered(char letter, int n)
{
    return std::string(1, letter) + (n < 10 ? "0" : "") + std::to_string(n);
}

// A chain of count variables, each naming the next against the order a pass
// takes them, so that each takes a pass of its own.
Variables backwardChain(int count)
{
    Variables chain{{"V01", "end"}};
    for (int v = 2; v <= count; ++v)
        chain.push_back({numbered('V', v), "$" + numbered('V', v - 1)});
    return chain;
}

// Each of count variables names the one before twice: finite, but 2^count
// times as long as the first, and on the way 2^count names "${W00}" of 6
// bytes each.
Variables doubling(int count)
{
    Variables levels{{"W00", "ab"}};
    for (int v = 1; v <= count; ++v)
        levels.push_back(
            {numbered('W', v), "${" + numbered('W', v - 1) + "}${" + numbered('W', v - 1) + "}"});
    return levels;
}

TEST_P(OcioVariables, EndAsTheLibrarysOrAreRefused)
{
    const Expansion &c = GetParam();
    OCIO::ContextRcPtr context = OCIO::Context::Create();
    for (const auto &[name, value] : c.variables)
        context->setStringVar(name.c_str(), value.c_str());
    std::string expanded, problem;
    const bool ends = ZR_expandOcioVariables(context, c.text, expanded, problem);
    if (c.problem.empty()) {
        ASSERT_TRUE(ends) << problem;
        EXPECT_EQ(expanded, context->resolveStringVar(c.text.c_str()));
    } else {
        EXPECT_FALSE(ends);
        EXPECT_EQ(problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OcioVariables,
    testing::Values(
        Expansion{"NoVariable", {{"ZA", "a"}}, "/luts/plain", ""},
        Expansion{"EveryForm", {{"ZA", "a"}}, "$ZA/${ZA}/%ZA%", ""},
        Expansion{"PartOfALongerWord", {{"ZA", "a"}}, "$ZAB.cube", ""},
        Expansion{"LongerNameFirst", {{"Z", "q"}, {"ZB", "y"}}, "$ZB-$Z", ""},
        Expansion{"UnknownStays", {{"ZA", "a"}}, "$ZQ/${ZQ}", ""},
        Expansion{
            "ChainOfVariables", {{"ZA", "$ZB/$ZC"}, {"ZB", "b"}, {"ZC", "${ZB}c"}}, "$ZA", ""},
        Expansion{"NamingItselfAloneIsLeft", {{"ZA", "$ZA"}}, "$ZA", ""},
        Expansion{"RingThatComesBackInOnePass", {{"ZA", "$ZB"}, {"ZB", "$ZA"}}, "$ZB", ""},
        Expansion{"LongestChain", backwardChain(32), "$V32", ""},
        Expansion{"LongestDoubling", doubling(13), "$W13", ""},
        Expansion{"ThroughItself",
                  {{"ZA", "x$ZA"}},
                  "$ZA",
                  "environment variable \"ZA\" is defined through itself (\"ZA\" -> \"ZA\")"},
        Expansion{"TwiceThroughItself",
                  {{"ZA", "${ZA}${ZA}"}},
                  "/luts/$ZA",
                  "environment variable \"ZA\" is defined through itself (\"ZA\" -> \"ZA\")"},
        Expansion{"ThroughAnother",
                  {{"ZA", "%ZB%"}, {"ZB", "x/$ZA"}},
                  "$ZB",
                  "environment variable \"ZB\" is defined through itself (\"ZB\" -> \"ZA\" -> "
                  "\"ZB\")"},
        Expansion{"ChainTooLong", backwardChain(33), "$V33",
                  "environment variable \"V33\" nests more than 32 variables deep"},
        Expansion{"DoublingTooLong", doubling(14), "$W14",
                  "environment variable \"W14\" expands to more than 65536 bytes"}),
    [](const testing::TestParamInfo<Expansion> &info) { return info.param.caseName; });

}  // namespace
