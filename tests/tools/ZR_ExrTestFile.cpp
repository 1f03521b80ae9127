/*
 * Makes EXR files for tests in two ways. The ZR_writeTest functions have the OpenEXR library write
 * well-formed files from per-pixel callbacks, while the ZR_raw functions assemble header bytes by
 * hand, giving the caller control over sizes and attributes, and ZR_writeBytes puts such bytes on
 * disk. The raw functions build on one another, from integers to attributes to a whole header.
 * ZR_TestFolder gives a running test a folder for these files and removes it afterwards.
 */
#include "ZR_ExrTestFile.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfStandardAttributes.h>
#include <ImfTileDescription.h>
#include <ImfTiledOutputPart.h>
#include <ImfRgbaFile.h>

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <unistd.h>

void ZR_writeTestExr(const std::string &path, const Imath::Box2i &display,
                     const std::vector<ZR_TestChannel> &channels, Imath::Box2i data,
                     const ZR_TestLayout &layout, std::optional<Imf::Rational> framesPerSecond)
{
    if (data.isEmpty())
        data = display;
    Imf::Header header(display, data);
    header.compression() = layout.compression;
    if (framesPerSecond)
        Imf::addFramesPerSecond(header, *framesPerSecond);
    // Window bounds are inclusive: x from 0 to 3 is 4 pixels wide.
    const int width = data.max.x - data.min.x + 1;
    const int height = data.max.y - data.min.y + 1;

    std::vector<std::vector<uint8_t>> storage;
    Imf::FrameBuffer frameBuffer;
    for (const ZR_TestChannel &channel : channels) {
        header.channels().insert(channel.name, Imf::Channel(channel.type));
        const size_t size = channel.type == Imf::HALF ? 2 : 4;
        std::vector<uint8_t> values(size_t(width) * size_t(height) * size);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *at = values.data() + (size_t(y) * size_t(width) + size_t(x)) * size;
                // The callback gets coordinates counted from the data window's corner, not
                // absolute ones; Slice::Make below is given the window and shifts the base to
                // match.
                const float value = channel.value(x, y);
                if (channel.type == Imf::HALF) {
                    const uint16_t bits = Imath::half(value).bits();
                    std::memcpy(at, &bits, size);
                } else if (channel.type == Imf::FLOAT)
                    std::memcpy(at, &value, size);
                else {
                    const uint32_t whole = uint32_t(value);
                    std::memcpy(at, &whole, size);
                }
            }
        // The buffers must live until the pixels are written, since the slices point into them.
        // Growing `storage` moves the inner vectors but leaves their heap blocks where they are,
        // so earlier slices stay valid.
        storage.push_back(std::move(values));
        frameBuffer.insert(channel.name,
                           Imf::Slice::Make(channel.type, storage.back().data(), data, size));
    }

    if (layout.tileSize > 0) {
        header.setTileDescription(
            Imf::TileDescription(unsigned(layout.tileSize), unsigned(layout.tileSize),
                                 layout.mipmaps ? Imf::MIPMAP_LEVELS : Imf::ONE_LEVEL));
        header.setType(Imf::TILEDIMAGE);
    } else
        header.setType(Imf::SCANLINEIMAGE);
    std::vector<Imf::Header> headers;
    for (int part = 0; part < layout.parts; ++part) {
        headers.push_back(header);
        // Parts of a multi-part file need distinct names. Apart from the name, the headers are the
        // same, and the parts share one set of pixels.
        headers.back().setName("part" + std::to_string(part));
    }
    Imf::MultiPartOutputFile file(path.c_str(), headers.data(), int(headers.size()));
    for (int part = 0; part < layout.parts; ++part) {
        if (layout.tileSize > 0) {
            Imf::TiledOutputPart tiles(file, part);
            // One frame buffer serves the levels in turn, so a smaller level takes the top-left
            // corner of the full picture, not a reduced copy: level 1 of an 8 x 8 image holds its
            // first 4 x 4 pixels.
            tiles.setFrameBuffer(frameBuffer);
            // Finer levels are what the file holds for them; the reader
            // takes the full-resolution level only.
            for (int level = 0; level < tiles.numLevels(); ++level)
                tiles.writeTiles(0, tiles.numXTiles(level) - 1, 0, tiles.numYTiles(level) - 1,
                                 level);
        } else {
            Imf::OutputPart lines(file, part);
            lines.setFrameBuffer(frameBuffer);
            lines.writePixels(height);
        }
    }
}

namespace {

std::string rawAttribute(const std::string &name, const std::string &type, const std::string &value)
{
    return ZR_rawAttribute(name, type, int32_t(value.size()), value);
}

std::string rawBox(const Imath::Box2i &box)
{
    return ZR_rawInt32(box.min.x) + ZR_rawInt32(box.min.y) + ZR_rawInt32(box.max.x) +
           ZR_rawInt32(box.max.y);
}

// Goes through the bit pattern: 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
std::string rawFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return ZR_rawInt32(int32_t(bits));
}

}  // namespace

// `size` is written as given and not compared with `value`, so the declared length can differ from
// the bytes that follow. The zero bytes are added as characters because a "\0" literal would
// append nothing.
std::string ZR_rawAttribute(const std::string &name, const std::string &type, int32_t size,
                            const std::string &value)
{
    return name + '\0' + type + '\0' + ZR_rawInt32(size) + value;
}

// Lowest byte first, as EXR stores numbers: 20000630 is 0x01312F76 and becomes 76 2F 31 01. The
// unsigned cast makes negative values come out in two's complement, so -1 gives four ff bytes.
std::string ZR_rawInt32(int32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char(uint32_t(value) >> (8 * i) & 0xff);
    return bytes;
}

std::string ZR_rawUint64(uint64_t value)
{
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes += char(value >> (8 * i) & 0xff);
    return bytes;
}

// Returns the bytes up to and including the zero that ends the header; offset table and pixel data
// are for the caller to append. `moreAttributes` must already be serialised, as by
// ZR_rawAttribute.
std::string ZR_rawExrHeader(const Imath::Box2i &display, const Imath::Box2i &data,
                            const std::vector<ZR_RawChannel> &channels,
                            Imf::Compression compression, int tileSize,
                            const std::string &moreAttributes)
{
    std::string channelList;
    // An entry is the name with its zero, the type, four zero bytes and two sampling rates of 1. A
    // single channel "R" takes 2 + 4 + 4 + 8 = 18 bytes, and the zero that closes the list makes
    // it 19. Channels keep the caller's order.
    for (const ZR_RawChannel &channel : channels)
        channelList += channel.name + '\0' + ZR_rawInt32(channel.type) + std::string(4, '\0') +
                       ZR_rawInt32(1) + ZR_rawInt32(1);
    channelList += '\0';

    const int32_t magic = 20000630;
    // Format version 2 in the low byte, with flag 0x200 marking a single-part tiled file.
    const int32_t version = 2 | (tileSize > 0 ? 0x200 : 0);
    std::string header = ZR_rawInt32(magic) + ZR_rawInt32(version);
    header += rawAttribute("channels", "chlist", channelList);
    header += rawAttribute("compression", "compression", std::string(1, char(compression)));
    header += rawAttribute("dataWindow", "box2i", rawBox(data));
    header += rawAttribute("displayWindow", "box2i", rawBox(display));
    header += rawAttribute("lineOrder", "lineOrder", std::string(1, '\0'));
    header += rawAttribute("pixelAspectRatio", "float", rawFloat(1.0f));
    header += rawAttribute("screenWindowCenter", "v2f", rawFloat(0.0f) + rawFloat(0.0f));
    header += rawAttribute("screenWindowWidth", "float", rawFloat(1.0f));
    if (tileSize > 0)
        header +=
            rawAttribute("tiles", "tiledesc",
                         ZR_rawInt32(tileSize) + ZR_rawInt32(tileSize) + std::string(1, '\0'));
    return header + moreAttributes + '\0';
}

void ZR_writeBytes(const std::string &path, const std::string &bytes)
{
    // The temporary stream is flushed and closed at the end of this statement. Binary mode and the
    // string's own length keep zero bytes and line ends as they are.
    std::ofstream(path, std::ios::binary) << bytes;
}

void ZR_writeTestLuminanceExr(const std::string &path, const Imath::Box2i &display,
                              const Imath::Box2i &data, bool lumaOnly, bool withAlpha,
                              const std::function<float(int x, int y, int c)> &value)
{
    const int width = data.max.x - data.min.x + 1;
    const int height = data.max.y - data.min.y + 1;
    Imf::Header header(display, data);
    const Imf::RgbaChannels channels = lumaOnly ? (withAlpha ? Imf::WRITE_YA : Imf::WRITE_Y)
                                                : (withAlpha ? Imf::WRITE_YCA : Imf::WRITE_YC);
    std::vector<Imf::Rgba> pixels(size_t(width) * size_t(height));
    // `value` is asked for c = 0 to 3 as red, green, blue and alpha, even when alpha is not
    // written. The order of the four calls is unspecified, so it must not depend on it.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                Imf::Rgba(value(x, y, 0), value(x, y, 1), value(x, y, 2), value(x, y, 3));
    Imf::RgbaOutputFile file(path.c_str(), header, channels);
    // The library addresses pixels by absolute coordinates, so the base is shifted back by the
    // window's corner. With the corner at (2, 3) and width 10 it moves back 32 pixels, and pixel
    // (2, 3) lands on the first element.
    file.setFrameBuffer(pixels.data() - data.min.x - size_t(data.min.y) * size_t(width), 1,
                        size_t(width));
    file.writePixels(height);
}

// Must be constructed while a test runs, as there is no current test info otherwise. A test should
// hold one at a time: a second would get the same name and empty the first one's folder.
ZR_TestFolder::ZR_TestFolder()
{
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zembra-tools-") + test->test_suite_name() + "-" + test->name() +
                       "-" + std::to_string(getpid());
    // Names of parameterised tests contain slashes, which would otherwise split the name into
    // nested folders.
    for (char &c : name)
        if (c == '/')
            c = '_';
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ZR_TestFolder::~ZR_TestFolder()
{
    std::error_code ignored;
    // The error_code form reports a failed removal without throwing, which would end the program
    // from a destructor.
    std::filesystem::remove_all(path, ignored);
}

// Builds the path without creating the file. `name` should be relative, since joining an absolute
// path discards the folder.
std::string ZR_TestFolder::file(const std::string &name) const { return (path / name).string(); }
