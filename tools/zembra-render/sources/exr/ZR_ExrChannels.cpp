/*
 * Groups a file's channel names into the planes it offers. One pass over the list joins complete
 * R, G, B triples and gives each remaining channel a plane of its own; a second step puts a colour
 * plane made from luminance in front when no plane is called "C".
 */
#include "ZR_ExrChannels.h"

#include <algorithm>
#include <set>

namespace {

// The layer part of a channel name, with its dot ("diffuse." for
// "diffuse.R", "" for "R"), and the rest.
void splitChannel(const std::string &channel, std::string &layer, std::string &base)
{
    // The last dot counts, so nested layers stay whole: "a.b.R" splits into "a.b." and "R".
    const size_t dot = channel.rfind('.');
    if (dot == std::string::npos) {
        layer.clear();
        base = channel;
        return;
    }
    layer = channel.substr(0, dot + 1);
    base = channel.substr(dot + 1);
}

}  // namespace

std::vector<ZR_ExrPlane> ZR_exrPlanes(const std::vector<std::string> &channels)
{
    const std::set<std::string> present(channels.begin(), channels.end());
    std::set<std::string> used;
    std::vector<ZR_ExrPlane> planes;

    for (const std::string &channel : channels) {
        // Skips the partners of a triple already joined, and a name that the list repeats.
        if (used.count(channel))
            continue;

        std::string layer, base;
        splitChannel(channel, layer, base);
        if (base == "R" || base == "G" || base == "B") {
            // Components are in R, G, B order whichever comes first in the list: "B", "G", "R"
            // still gives "C" with R first.
            const std::vector<std::string> colour = {layer + "R", layer + "G", layer + "B"};
            const bool complete =
                std::all_of(colour.begin(), colour.end(),
                            [&](const std::string &c) { return present.count(c) > 0; });
            if (complete) {
                const std::string name = layer.empty() ? "C" : layer.substr(0, layer.size() - 1);
                planes.push_back({name, colour});
                used.insert(colour.begin(), colour.end());
                continue;
            }
        }
        planes.push_back({channel, {channel}});
        used.insert(channel);
    }

    const bool hasColour = std::any_of(planes.begin(), planes.end(),
                                       [](const ZR_ExrPlane &p) { return p.name == "C"; });
    // Y, RY and BY keep their own planes as well: "BY", "RY", "Y" gives "C", "BY", "RY", "Y". With
    // only one of the chroma channels, "C" is made of Y alone.
    if (!hasColour && present.count("Y")) {
        ZR_ExrPlane luminance{"C", {"Y"}};
        if (present.count("RY") && present.count("BY"))
            luminance.channels = {"Y", "RY", "BY"};
        planes.insert(planes.begin(), luminance);
    }
    return planes;
}

bool ZR_isColourChannel(const std::string &channel)
{
    std::string layer, base;
    splitChannel(channel, layer, base);
    return base == "R" || base == "G" || base == "B";
}
