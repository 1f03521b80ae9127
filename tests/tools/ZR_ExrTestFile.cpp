#include "ZR_ExrTestFile.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <unistd.h>

void
ZR_writeTestExr(const std::string &path, const Imath::Box2i &display,
                const std::vector<ZR_TestChannel> &channels, Imath::Box2i data)
{
    if (data.isEmpty())
        data = display;
    Imf::Header header(display, data);
    const int width = data.max.x - data.min.x + 1;
    const int height = data.max.y - data.min.y + 1;

    std::vector<std::vector<uint8_t>> storage;
    Imf::FrameBuffer frameBuffer;
    for (const ZR_TestChannel &channel : channels)
    {
        header.channels().insert(channel.name, Imf::Channel(channel.type));
        const size_t size = channel.type == Imf::HALF ? 2 : 4;
        std::vector<uint8_t> values(size_t(width) * height * size);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t *at = values.data() + (size_t(y) * width + x) * size;
                const float value = channel.value(x, y);
                if (channel.type == Imf::HALF)
                {
                    const uint16_t bits = Imath::half(value).bits();
                    std::memcpy(at, &bits, size);
                }
                else if (channel.type == Imf::FLOAT)
                    std::memcpy(at, &value, size);
                else
                {
                    const uint32_t whole = uint32_t(value);
                    std::memcpy(at, &whole, size);
                }
            }
        storage.push_back(std::move(values));
        frameBuffer.insert(channel.name,
                           Imf::Slice::Make(channel.type, storage.back().data(),
                                            data, size));
    }

    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frameBuffer);
    file.writePixels(height);
}

ZR_TestFolder::ZR_TestFolder()
{
    const testing::TestInfo *test =
        testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zembra-tools-") + test->test_suite_name() +
                       "-" + test->name() + "-" + std::to_string(getpid());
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
    std::filesystem::remove_all(path, ignored);
}

std::string
ZR_TestFolder::file(const std::string &name) const
{
    return (path / name).string();
}
