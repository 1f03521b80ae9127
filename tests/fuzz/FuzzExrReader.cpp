#include "ZR_DisplaySource.h"
#include "ZR_ExrSequenceSource.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// Arbitrary bytes are read as one frame of an OpenEXR sequence, the way the
// renderer reads its input: every plane a file commonly holds, with and
// without the display transfer. Whatever the file claims, the read must end
// with a plane or a one-line message, inside the sanitizers' and the
// fuzzer's memory limit; a plane it gives must have the size it says.

namespace
{

// Within the fuzzer's malloc limit with room for the frame the plane makes:
// a small file may lawfully show a picture of gigabytes, which says nothing
// about the reader.
const uint64_t largestPlane = 64u << 20;

// The reader takes a path, so each input goes through a file of this
// process's own.
class InputFile
{
public:
    InputFile()
        : path((std::filesystem::temp_directory_path() /
                ("zembra-exr-fuzz-" + std::to_string(getpid()) + ".exr"))
                   .string())
    {
    }
    ~InputFile() { std::remove(path.c_str()); }

    bool write(const uint8_t *data, size_t size) const
    {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

    const std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const InputFile input;
    if (!input.write(data, size))
        std::abort();
    ZR_FramePattern pattern;
    std::string message;
    if (!ZR_FramePattern::parse(input.path, pattern, message))
        std::abort();

    // The file's values as they are, and through the sRGB transfer that the
    // renderer puts in front of them.
    for (const bool transfer : {true, false})
    {
        std::unique_ptr<ZR_FrameSource> reader =
            std::make_unique<ZR_ExrSequenceSource>(pattern, largestPlane);
        if (transfer)
            reader = std::make_unique<ZR_DisplaySource>(std::move(reader));
        const ZR_FrameSource &source = *reader;
        for (const char *plane : {"C", "A", "Z", "diffuse", "id"})
        {
            ZR_PlaneImage image;
            message.clear();
            if (!source.plane(1, plane, image, message))
            {
                if (message.empty() || message.find('\n') != std::string::npos)
                    std::abort();
                continue;
            }
            size_t bytes = 0;
            if (!ZR_PlaneImage::byteCount(image.width(), image.height(),
                                          image.components(), image.type(),
                                          bytes) ||
                image.bytes().size() != bytes)
                std::abort();
        }
    }
    return 0;
}
