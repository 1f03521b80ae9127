#ifndef ZR_EXRTESTFILE_H
#define ZR_EXRTESTFILE_H

#include <ImfPixelType.h>
#include <Imath/ImathBox.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A channel of a file written for a test: its value at (x, y), with y the
// file's row counted from the top of the data window, as OpenEXR counts.
struct ZR_TestChannel
{
    std::string name;
    Imf::PixelType type;
    std::function<float(int x, int y)> value;
};

// Writes a scan-line OpenEXR file. An empty data window means the display
// window.
void ZR_writeTestExr(const std::string &path, const Imath::Box2i &display,
                     const std::vector<ZR_TestChannel> &channels,
                     Imath::Box2i data = Imath::Box2i());

// A folder of its own for one test, removed again when the test ends.
class ZR_TestFolder
{
public:
    ZR_TestFolder();
    ~ZR_TestFolder();
    ZR_TestFolder(const ZR_TestFolder &) = delete;
    ZR_TestFolder &operator=(const ZR_TestFolder &) = delete;

    std::string file(const std::string &name) const;

private:
    std::filesystem::path path;
};

#endif
