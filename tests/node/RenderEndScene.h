#pragma once

#include "DriverScene.h"
#include "KeptFrame.h"

#include <GIF_Limits.h>
#include <TS_FileSizeLimit.h>
#include <TS_GifDecoder.h>
#include <TS_TestFiles.h>
#include <reference/GIF_StreamWriter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// The clips, the checks and the fixture that the tests of render end share:
// a driver scene whose node writes a file of the test's own.

// What must be on screen for each frame: RGBA bytes, top row first.
using Picture = std::vector<uint8>;

struct Clip {
    int32 width;
    int32 height;
    std::vector<Picture> pictures;
};

using PixelFunction = std::function<void(int x, int y, int frame, uint8 *rgb)>;

inline Clip makeClip(int32 width, int32 height, int frames, const PixelFunction &pixel)
{
    Clip clip{width, height, {}};
    for (int f = 0; f < frames; ++f) {
        Picture picture(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8 *p = &picture[(std::size_t(y) * width + x) * 4];
                pixel(x, y, f, p);
                p[3] = 255;
            }
        }
        clip.pictures.push_back(std::move(picture));
    }
    return clip;
}

// Three flat bands under a small square that moves, stands still for one
// frame, then every band changes colour: few colours, so the file can show
// each frame exactly.
inline Clip fewColours()
{
    return makeClip(24, 16, 5, [](int x, int y, int f, uint8 *rgb) {
        static const uint8 bands[2][3][3] = {
            {{200, 30, 40}, {20, 180, 60}, {30, 50, 220}},
            {{90, 90, 90}, {250, 250, 250}, {10, 10, 10}},
        };
        const int step = f < 3 ? f : 2;
        const bool square = x >= 3 + 5 * step && x < 7 + 5 * step && y >= 6 && y < 10;
        const uint8 yellow[3] = {240, 220, 20};
        const uint8 *colour = square ? yellow : bands[f < 4 ? 0 : 1][y / 6];
        for (int c = 0; c < 3; ++c)
            rgb[c] = colour[c];
    });
}

// Smooth gradients that drift and a disc that moves: far more colours than a
// table holds.
inline Clip gradients()
{
    return makeClip(64, 48, 4, [](int x, int y, int f, uint8 *rgb) {
        const double dx = x - (16 + 8 * f), dy = y - 24;
        const bool disc = dx * dx + dy * dy < 81;
        rgb[0] = disc ? 250 : uint8(x * 4 + f * 6);
        rgb[1] = disc ? 240 : uint8(y * 5);
        rgb[2] = disc ? 30 : uint8((x + y) * 2 + f * 11);
    });
}

// The raster whose conversion gives the picture: every byte b as the float
// (b + 0.5) / 256, and the picture's top row as the raster's last row.
inline std::unique_ptr<PXL_Raster> rasterOf(const Clip &clip, std::size_t frame)
{
    const Picture &picture = clip.pictures.at(frame);
    const int32 width = clip.width, height = clip.height;
    return makeRaster(
        width, height, PXL_FLOAT32, PXL_PACK_RGBA, [&picture, width, height](int x, int y, int c) {
            const uint8 byte = picture[(std::size_t(height - 1 - y) * width + x) * 4 + c];
            return (byte + 0.5f) / 256;
        });
}

// The screens the plain encoder shows for the pictures.
inline std::vector<Picture> referenceScreens(const Clip &clip, bool dither)
{
    reference::GIF_StreamWriter writer;
    std::vector<Picture> screens;
    if (!writer.open("/dev/null", clip.width, clip.height, 0))
        return screens;
    for (const Picture &picture : clip.pictures) {
        if (!writer.addFrame(picture.data(), clip.width, clip.height, 0, 8, dither))
            return {};
        screens.emplace_back(writer.screen(), writer.screen() + picture.size());
    }
    writer.close();
    return screens;
}

inline std::string rgbAt(const uint8 *p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
           ")";
}

inline void writeFile(const std::string &path, const std::vector<uint8> &bytes)
{
    std::FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
}

// Files in the folder of `path` named as the writer names its temporary
// file for `path`.
inline int temporaryFilesBeside(const std::string &path)
{
    const std::filesystem::path target(path);
    const std::string targetName = target.filename().string();
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(target.parent_path()))
        if (GIF_TemporaryName::matchesTarget(entry.path().filename().string(), targetName))
            ++count;
    return count;
}

inline bool fileExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// An environment variable for the length of a test.
class ScopedVariable {
public:
    ScopedVariable(const char *variable, const char *value) : name(variable)
    {
        setenv(name, value, 1);
    }
    ~ScopedVariable() { unsetenv(name); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name;
};

inline std::string testFileName(const char *suffix)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name() + suffix;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return temporaryPath(name);
}

class RenderEnd : public DriverScene {
public:
    RenderEnd() : file(testFileName(".gif")) { setOutput(file); }
    ~RenderEnd() override { std::remove(file.c_str()); }

    void setOutput(const std::string &path)
    {
        node->setString(UT_String(path.c_str()), CH_STRING_LITERAL, "output_file", 0, 0);
    }
    void setDither(bool on) { node->setInt("gif_dither", 0, 0, on ? 1 : 0); }

    void showClip(const Clip &clip)
    {
        comp->setPlane(
            "C", [clip](fpreal t) { return rasterOf(clip, std::size_t(std::lround(t * 24))); });
    }

    HOST_RenderOutcome renderClip(const Clip &clip)
    {
        showClip(clip);
        return driver.render(*node, 1, static_cast<int>(clip.pictures.size()));
    }

    // Decodes the file and compares every frame's screen with the wanted one.
    void expectScreens(const Clip &clip, const std::vector<Picture> &want)
    {
        TS_GifFile gif;
        std::string why;
        ASSERT_TRUE(decodeGifFile(file, gif, why)) << why;
        EXPECT_EQ(gif.width, clip.width);
        EXPECT_EQ(gif.height, clip.height);
        EXPECT_FALSE(gif.loops) << "no looping block";
        ASSERT_EQ(gif.frames.size(), want.size());
        for (std::size_t f = 0; f < want.size(); ++f) {
            const TS_GifFrame &frame = gif.frames[f];
            EXPECT_EQ(frame.delay, 0) << "frame " << f;
            EXPECT_EQ(frame.width, clip.width) << "frame " << f << " covers the canvas";
            EXPECT_EQ(frame.height, clip.height) << "frame " << f << " covers the canvas";
            const int64 at = firstScreenDifference(gif, f, want[f]);
            if (at >= 0)
                ADD_FAILURE() << "frame " << f << " pixel (" << at % clip.width << ", "
                              << at / clip.width << "): have "
                              << rgbAt(&frame.screen[std::size_t(at) * 3]) << ", want "
                              << rgbAt(&want[f][std::size_t(at) * 4]);
        }
    }

    std::string file;
    // A disk that fills up during the render, when a case asks for one.
    std::unique_ptr<TS_FileSizeLimit> sizeLimit;
};

// Alters the kept frames once the render reaches its end.
inline void atRenderEnd(RenderEnd &f, std::function<void(std::vector<std::vector<uint8>> &)> alter)
{
    f.node->setScriptHook(ROP_POST_RENDER_SCRIPT, [&f, alter](fpreal) {
        ROP_ZembraFrameStore &kept = f.node->frames;
        std::vector<std::vector<uint8>> frames;
        for (std::size_t k = 0; k < kept.count(); ++k)
            frames.push_back(keptFrame(*f.node, k));
        alter(frames);
        kept.clear();
        for (const std::vector<uint8> &frame : frames)
            EXPECT_TRUE(kept.append(frame.data(), frame.size()));
        return true;
    });
}
