/*
 * Checks how a flat list of channel names is grouped into planes, and which names count as colour.
 * Each case gives the channels and the planes expected of them; a plane is flattened to one string
 * so that a mismatch prints readable lists. The comparison covers the order of the planes and of
 * the channels within them, not just their presence.
 */
#include "ZR_ExrChannels.h"

#include <gtest/gtest.h>

namespace {

struct Naming {
    const char *caseName;
    std::vector<std::string> channels;
    // Each plane as "name:channel,channel,...".
    std::vector<std::string> want;
};

// GoogleTest finds this by the argument's type and prints the case name instead of the structure's
// raw bytes when a case fails.
void PrintTo(const Naming &c, std::ostream *os) { *os << c.caseName; }

// A plane C with the channels R, G and B gives "C:R,G,B"; the comma goes before each channel but
// the first, so a single channel gives "A:A".
std::string describe(const ZR_ExrPlane &plane)
{
    std::string text = plane.name + ":";
    for (size_t i = 0; i < plane.channels.size(); ++i)
        text += (i ? "," : "") + plane.channels[i];
    return text;
}

class ExrChannelNaming : public testing::TestWithParam<Naming> {};

TEST_P(ExrChannelNaming, GivesThePlanesTheHostShows)
{
    const Naming &c = GetParam();
    std::vector<std::string> have;
    for (const ZR_ExrPlane &plane : ZR_exrPlanes(c.channels))
        have.push_back(describe(plane));
    EXPECT_EQ(have, c.want);
}

// OpenEXR lists channels sorted by name, so most cases come in that order.
INSTANTIATE_TEST_SUITE_P(
    Channels, ExrChannelNaming,
    testing::Values(
        Naming{"Rgba", {"A", "B", "G", "R"}, {"A:A", "C:R,G,B"}},
        Naming{"Rgb", {"B", "G", "R"}, {"C:R,G,B"}}, Naming{"AlphaOnly", {"A"}, {"A:A"}},
        Naming{"RgbAndDepth", {"B", "G", "R", "Z"}, {"C:R,G,B", "Z:Z"}},
        Naming{"IncompleteColour", {"G", "R"}, {"G:G", "R:R"}},
        Naming{"Luminance", {"Y"}, {"C:Y", "Y:Y"}},
        Naming{"LuminanceChroma",
               {"A", "BY", "RY", "Y"},
               {"C:Y,RY,BY", "A:A", "BY:BY", "RY:RY", "Y:Y"}},
        Naming{"ChromaWithoutLuminance", {"BY", "RY"}, {"BY:BY", "RY:RY"}},
        Naming{"RgbBesideLuminance", {"B", "G", "R", "Y"}, {"C:R,G,B", "Y:Y"}},
        Naming{"Layer",
               {"A", "B", "G", "R", "diffuse.B", "diffuse.G", "diffuse.R"},
               {"A:A", "C:R,G,B", "diffuse:diffuse.R,diffuse.G,diffuse.B"}},
        Naming{"LayerAlpha",
               {"diffuse.A", "diffuse.B", "diffuse.G", "diffuse.R"},
               {"diffuse.A:diffuse.A", "diffuse:diffuse.R,diffuse.G,diffuse.B"}},
        Naming{"NestedLayer",
               {"light.key.B", "light.key.G", "light.key.R"},
               {"light.key:light.key.R,light.key.G,light.key.B"}},
        Naming{"IncompleteLayer", {"spec.G", "spec.R"}, {"spec.G:spec.G", "spec.R:spec.R"}},
        Naming{"VectorLayer", {"N.x", "N.y", "N.z"}, {"N.x:N.x", "N.y:N.y", "N.z:N.z"}},
        Naming{"NoChannels", {}, {}}),
    [](const testing::TestParamInfo<Naming> &info) { return info.param.caseName; });

// The part after the last dot decides: "a.b.G" is colour and "diffuse.A" is not. The match is
// exact in case and length, so "r" and "RG" are refused.
TEST(ExrColourChannels, AreRedGreenAndBlueOnly)
{
    for (const char *name : {"R", "G", "B", "diffuse.R", "a.b.G"})
        EXPECT_TRUE(ZR_isColourChannel(name)) << name;
    for (const char *name : {"A", "Z", "diffuse.A", "N.x", "r", "RG"})
        EXPECT_FALSE(ZR_isColourChannel(name)) << name;
}

}  // namespace
