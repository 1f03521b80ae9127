// The frames that the Python tests hand to the module, from the sources the
// renderer reads, so that the module's files can be compared with the
// renderer's byte for byte.
//
//   zembra_python_frames demo COUNT FLOATS RGBA
//     the demo's frames 1 to COUNT: its "C" plane as float32, top row first,
//     into FLOATS, and the RGBA bytes the node captures from it into RGBA
//   zembra_python_frames exr FLOATS WIDTH HEIGHT COUNT half|float PREFIX
//     COUNT frames of float32 R, G, B (top row first) from FLOATS as OpenEXR
//     files PREFIX.0001.exr, ... of that pixel type
#include "ZR_DemoSource.h"
#include "ZR_ExrTestFile.h"
#include "ZR_Plane.h"

#include <ROP_ZembraRowConverter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int writeDemo(int count, const char *floatPath, const char *rgbaPath)
{
    std::ofstream floats(floatPath, std::ios::binary);
    std::ofstream rgba(rgbaPath, std::ios::binary);
    ZR_DemoSource demo;
    ZR_Plane plane;
    std::string message;
    const size_t rowBytes = size_t(ZR_DemoSource::width) * 4;
    std::vector<uint8_t> row(rowBytes);
    for (int frame = 1; frame <= count; ++frame) {
        if (!demo.plane(frame, "C", plane, message)) {
            std::cerr << message << "\n";
            return 1;
        }
        ROP_ZembraRowConverter converter(plane.packing(), plane.dataFormat());
        // The plane's row 0 is the picture's bottom row.
        for (int32_t y = plane.height() - 1; y >= 0; --y) {
            floats.write(reinterpret_cast<const char *>(plane.pixel(0, y)),
                         std::streamsize(size_t(plane.width()) * plane.pixelBytes()));
            converter.convertRow(plane.pixel(0, y), std::ptrdiff_t(plane.pixelBytes()),
                                 plane.width(), row.data());
            rgba.write(reinterpret_cast<const char *>(row.data()), std::streamsize(rowBytes));
        }
    }
    floats.close();
    rgba.close();
    return floats && rgba ? 0 : 1;
}

int writeExr(const char *floatPath, int width, int height, int count, const std::string &type,
             const std::string &prefix)
{
    const size_t frameValues = size_t(width) * size_t(height) * 3;
    std::vector<float> values(frameValues * size_t(count));
    std::ifstream in(floatPath, std::ios::binary);
    in.read(reinterpret_cast<char *>(values.data()),
            std::streamsize(values.size() * sizeof(float)));
    if (!in)
        return 1;
    const Imf::PixelType pixelType = type == "half" ? Imf::HALF : Imf::FLOAT;
    const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(width - 1, height - 1));
    for (int frame = 0; frame < count; ++frame) {
        const float *at = values.data() + size_t(frame) * frameValues;
        std::vector<ZR_TestChannel> channels;
        const char *names[] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c)
            channels.push_back(
                {names[c], pixelType, [=](int x, int y) {
                     return at[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
                 }});
        char number[16];
        std::snprintf(number, sizeof number, ".%04d.exr", frame + 1);
        ZR_writeTestExr(prefix + number, display, channels);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "demo" && argc == 5)
        return writeDemo(std::atoi(argv[2]), argv[3], argv[4]);
    if (mode == "exr" && argc == 8)
        return writeExr(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                        argv[6], argv[7]);
    std::cerr << "usage: zembra_python_frames demo COUNT FLOATS RGBA\n"
                 "       zembra_python_frames exr FLOATS WIDTH HEIGHT COUNT half|float PREFIX\n";
    return 2;
}
