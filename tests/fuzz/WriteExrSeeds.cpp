// Writes the seed inputs of the OpenEXR fuzz target into the folder named
// on the command line: small files of every channel kind the renderer
// reads or refuses, scan lines and tiles, several parts, and windows that
// do not line up.

#include "ZR_ExrTestFile.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both corners belong to the box, as OpenEXR's windows have it: box(0, 0, 5, 3) is 6 by 4 pixels,
// and equal corners give one pixel, not an empty box.
Imath::Box2i box(int left, int top, int right, int bottom)
{
    return Imath::Box2i(Imath::V2i(left, top), Imath::V2i(right, bottom));
}

// The remainder runs from 0 to 10 for coordinates from zero up, so values go from -0.25 to about
// 1.18 and take in negatives and values above one. A negative sum keeps its sign through %: (-1,
// 0) gives -5 / 7 - 0.25, about -0.96.
float pattern(int x, int y) { return float((x * 5 + y * 3) % 11) / 7.0f - 0.25f; }

// One type and one pattern serve all the names, so a file of mixed types has to append its other
// channels itself.
std::vector<ZR_TestChannel> channels(const std::vector<std::string> &names, Imf::PixelType type)
{
    std::vector<ZR_TestChannel> result;
    for (const std::string &name : names)
        result.push_back({name, type, pattern});
    return result;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Holds `folder` by reference and returns a string of its own, so a name built from a
    // temporary is fine.
    const auto at = [&folder](const char *name) { return (folder / name).string(); };

    const Imath::Box2i picture = box(0, 0, 5, 3);
    const std::vector<std::string> rgb = {"R", "G", "B"};
    ZR_writeTestExr(at("half_rgb"), picture, channels(rgb, Imf::HALF));
    ZR_writeTestExr(at("float_rgba"), picture, channels({"R", "G", "B", "A"}, Imf::FLOAT));
    // Two half channels and a float one, so the samples of a single colour differ in width.
    std::vector<ZR_TestChannel> mixed = channels({"R", "B"}, Imf::HALF);
    mixed.push_back({"G", Imf::FLOAT, pattern});
    ZR_writeTestExr(at("mixed_rgb"), picture, mixed);
    ZR_writeTestExr(
        at("layers"), picture,
        channels({"diffuse.R", "diffuse.G", "diffuse.B", "diffuse.A", "Z"}, Imf::FLOAT));
    ZR_writeTestExr(at("uint_id"), picture, channels({"id"}, Imf::UINT));
    // Red and alpha with neither green nor blue beside them.
    ZR_writeTestExr(at("lone_red"), picture, channels({"R", "A"}, Imf::HALF));

    // At 18 by 10 pixels neither side is a multiple of four, so B44's 4 by 4 blocks run past the
    // right and bottom edges.
    for (const auto &[name, compression] :
         std::vector<std::pair<const char *, Imf::Compression>>{{"none", Imf::NO_COMPRESSION},
                                                                {"rle", Imf::RLE_COMPRESSION},
                                                                {"zips", Imf::ZIPS_COMPRESSION},
                                                                {"piz", Imf::PIZ_COMPRESSION},
                                                                {"pxr24", Imf::PXR24_COMPRESSION},
                                                                {"b44", Imf::B44_COMPRESSION},
                                                                {"dwaa", Imf::DWAA_COMPRESSION}})
        ZR_writeTestExr(at((std::string("compression_") + name).c_str()), box(0, 0, 17, 9),
                        channels(rgb, Imf::HALF), Imath::Box2i(),
                        ZR_TestLayout{compression, 0, false, 1});

    // Windows: data past the display window on every side, data inside it
    // and off its origin, data beside it, a picture of one pixel.
    ZR_writeTestExr(at("window_overscan"), box(2, 2, 7, 5), channels(rgb, Imf::HALF),
                    box(-1, -2, 9, 8));
    // Here the display window's own origin is negative too.
    ZR_writeTestExr(at("window_inside"), box(-4, -3, 6, 4), channels(rgb, Imf::FLOAT),
                    box(-1, 0, 2, 1));
    ZR_writeTestExr(at("window_beside"), box(0, 0, 3, 3), channels({"A"}, Imf::HALF),
                    box(10, 10, 12, 11));
    ZR_writeTestExr(at("window_one_pixel"), box(0, 0, 0, 0), channels(rgb, Imf::HALF));

    // The data window is 16 by 13 pixels: tiles of 4 fill its width, and the last row of tiles
    // holds one line.
    ZR_writeTestExr(at("tiled"), box(0, 0, 12, 9), channels(rgb, Imf::HALF), box(-2, -1, 13, 11),
                    ZR_TestLayout{Imf::ZIP_COMPRESSION, 4, false, 1});
    // Tiles of 3 over 10 by 7 pixels leave a last column and a last row one pixel thick.
    ZR_writeTestExr(at("tiled_mipmaps"), box(0, 0, 9, 6),
                    channels({"R", "G", "B", "A"}, Imf::FLOAT), Imath::Box2i(),
                    ZR_TestLayout{Imf::RLE_COMPRESSION, 3, true, 1});
    ZR_writeTestExr(at("two_parts"), picture, channels(rgb, Imf::HALF), Imath::Box2i(),
                    ZR_TestLayout{Imf::ZIP_COMPRESSION, 0, false, 2});
    ZR_writeTestExr(at("two_tiled_parts"), picture, channels({"Z"}, Imf::FLOAT), Imath::Box2i(),
                    ZR_TestLayout{Imf::NO_COMPRESSION, 2, false, 2});

    // A header alone, with a one-entry offset table and one line.
    const std::string header =
        ZR_rawExrHeader(box(0, 0, 1, 0), box(0, 0, 1, 0), {{"R", Imf::FLOAT}});
    // The line starts after the header and the table's single 8-byte entry, hence the offset of
    // size + 8. Then come the line's y, 0, and its byte count: two float pixels of 4 bytes make 8.
    // Each pixel is 0x3f3f3f3f, about 0.75.
    ZR_writeBytes(at("raw_one_line"), header + ZR_rawUint64(header.size() + 8) + ZR_rawInt32(0) +
                                          ZR_rawInt32(8) + std::string(8, '\x3f'));
    return 0;
}
