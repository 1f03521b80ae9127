/*
 * Writes one fuzz input to a temporary file, parses that path as a frame pattern, and reads the
 * named planes of frame 1 through the reader that the caller's function opens. A plane may be
 * refused, but a refusal without a proper message, or an image whose size disagrees with its own
 * description, aborts the process so that the fuzzer records the input.
 */
#include "FuzzFrameRead.h"

#include "ZR_DisplaySource.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// The readers take a path, so each input goes through a file of this
// process's own, one for each ending.
class InputFile {
public:
    explicit InputFile(const char *ending)
        : path((std::filesystem::temp_directory_path() /
                ("zembra-fuzz-" + std::to_string(getpid()) + ending))
                   .string())
    {
    }
    ~InputFile() { std::remove(path.c_str()); }

    bool write(const uint8_t *data, size_t size) const
    {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        // An empty input passes, since 0 bytes written equals size 0. The file is closed even
        // after a short write, and buffered data may fail only at the close.
        const bool written = std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

    const std::string path;
};

const InputFile &inputFile(const char *ending)
{
    // Built once per ending and overwritten by later inputs; a normal exit destroys the map, which
    // removes the files.
    static std::map<std::string, InputFile> files;
    return files.try_emplace(ending, ending).first->second;
}

}  // namespace

void fuzzFrameRead(const uint8_t *data, size_t size, const char *ending, const FuzzReaderOpen &open,
                   std::initializer_list<const char *> planes)
{
    const InputFile &input = inputFile(ending);
    if (!input.write(data, size))
        std::abort();
    ZR_FramePattern pattern;
    std::string message;
    if (!ZR_FramePattern::parse(input.path, pattern, message))
        std::abort();

    // Each pass opens a fresh reader, first wrapped in the display source, then bare.
    for (const bool transfer : {true, false}) {
        std::unique_ptr<ZR_FrameSource> reader = open(pattern);
        if (transfer)
            reader = std::make_unique<ZR_DisplaySource>(std::move(reader));
        const ZR_FrameSource &source = *reader;
        for (const char *plane : planes) {
            ZR_Plane image;
            // Otherwise an earlier plane's message could hide a refusal that gives none.
            message.clear();
            if (!source.plane(1, plane, image, message)) {
                if (message.empty() || message.find('\n') != std::string::npos)
                    std::abort();
                continue;
            }
            size_t bytes = 0;
            if (!ZR_Plane::byteCount(image.width(), image.height(), image.components(),
                                     image.type(), bytes) ||
                image.bytes().size() != bytes)
                std::abort();
        }
    }
}
