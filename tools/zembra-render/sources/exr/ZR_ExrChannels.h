#pragma once

#include <string>
#include <vector>

// One plane that an OpenEXR file offers, and the channels it is made of, in
// component order.
struct ZR_ExrPlane {
    std::string name;
    std::vector<std::string> channels;
};

// The planes of a file with these channels, named the way the host names
// them:
// - R, G and B together form the three-component plane "C";
// - A is the one-component plane "A";
// - in a layer, L.R, L.G and L.B together form the three-component plane L
//   (so "diffuse.R", "diffuse.G", "diffuse.B" give the plane "diffuse");
// - every other channel, a layer's alpha and an R, G or B whose partners are
//   missing included, is a one-component plane of its full channel name
//   ("Z", "diffuse.A", "N.x").
// - a file with Y but no R, G and B (luminance and chroma channels Y, RY and
//   BY, or luminance Y alone) also offers the three-component plane "C",
//   listed first, with the channels Y, RY, BY or Y alone; it is read through
//   OpenEXR's RGBA interface, which turns them into RGB.
// Other planes come in the order of their first channel in the list.
std::vector<ZR_ExrPlane> ZR_exrPlanes(const std::vector<std::string> &channels);

// True for a channel that holds a colour rather than a coverage or data:
// R, G or B, in a layer or not. Only these get the display transfer.
bool ZR_isColourChannel(const std::string &channel);
