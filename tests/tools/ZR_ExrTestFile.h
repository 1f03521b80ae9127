#pragma once

#include <ImfCompression.h>
#include <ImfPixelType.h>
#include <ImfRational.h>
#include <Imath/ImathBox.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A channel of a file written for a test: its value at (x, y), with y the
// file's row counted from the top of the data window, as OpenEXR counts.
struct ZR_TestChannel {
    std::string name;
    Imf::PixelType type;
    std::function<float(int x, int y)> value;
};

// How a test file is laid out: scan lines, or tiles of tileSize x tileSize
// pixels (with every mipmap level when mipmaps is set), in parts copies of
// the same part.
struct ZR_TestLayout {
    Imf::Compression compression = Imf::ZIP_COMPRESSION;
    int tileSize = 0;
    bool mipmaps = false;
    int parts = 1;
};

// Writes an OpenEXR file. An empty data window means the display window;
// framesPerSecond, when given, is the standard attribute of every part.
void ZR_writeTestExr(const std::string &path, const Imath::Box2i &display,
                     const std::vector<ZR_TestChannel> &channels,
                     Imath::Box2i data = Imath::Box2i(),
                     const ZR_TestLayout &layout = ZR_TestLayout(),
                     std::optional<Imf::Rational> framesPerSecond = std::nullopt);

// A channel of a header written byte by byte.
struct ZR_RawChannel {
    std::string name;
    Imf::PixelType type;
};

// The bytes of a single-part OpenEXR header as a damaged or hostile file
// may hold it, with windows and channels as given and no check of them;
// tileSize 0 means scan lines; moreAttributes (ZR_rawAttribute) end the
// header. What follows the header (offset table and chunks) is the caller's.
std::string ZR_rawExrHeader(const Imath::Box2i &display, const Imath::Box2i &data,
                            const std::vector<ZR_RawChannel> &channels,
                            Imf::Compression compression = Imf::NO_COMPRESSION, int tileSize = 0,
                            const std::string &moreAttributes = "");

// One attribute of a header: its name, its type's name, the size it states
// and the value's bytes, which need not be that many.
std::string ZR_rawAttribute(const std::string &name, const std::string &type, int32_t size,
                            const std::string &value);

// Little-endian bytes of a value, for offset tables and chunk headers.
std::string ZR_rawInt32(int32_t value);
std::string ZR_rawUint64(uint64_t value);

void ZR_writeBytes(const std::string &path, const std::string &bytes);

// Writes an OpenEXR file through the RGBA interface in luminance and chroma
// (Y, RY, BY, with A when withAlpha), or luminance alone (Y) when
// lumaOnly. value(x, y, c) gives R, G, B and A (c 0 to 3), y counted from
// the top of the data window.
void ZR_writeTestLuminanceExr(const std::string &path, const Imath::Box2i &display,
                              const Imath::Box2i &data, bool lumaOnly, bool withAlpha,
                              const std::function<float(int x, int y, int c)> &value);

// A folder of its own for one test, removed again when the test ends.
class ZR_TestFolder {
public:
    ZR_TestFolder();
    ~ZR_TestFolder();
    ZR_TestFolder(const ZR_TestFolder &) = delete;
    ZR_TestFolder &operator=(const ZR_TestFolder &) = delete;

    std::string file(const std::string &name) const;

private:
    std::filesystem::path path;
};
