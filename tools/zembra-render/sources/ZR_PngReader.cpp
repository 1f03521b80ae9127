#include "ZR_PngReader.h"

#include "ZR_DecodedPicture.h"
#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <spng.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Text, ICC profiles, Exif and the other chunks the renderer has no use for
// are still taken apart (and text inflated) by libspng, which offers no way
// to pass over the chunks it knows. These limits keep what they take small
// but above what a real file carries: a chunk, inflated, of at most 16 MiB,
// and 64 MiB for all of them; libspng itself keeps them to 1000 chunks
// (pixel chunks are not counted).
constexpr size_t largestChunk = size_t(16) << 20;
constexpr size_t largestChunkCache = size_t(64) << 20;

// Adam7's passes: the first column of each and the step between columns.
constexpr uint32_t passStart[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint32_t passStep[7] = {8, 8, 4, 4, 2, 2, 1};

// The value of each 8-bit sample, divided as the samples of the other paths
// are.
struct ByteValues {
    ByteValues()
    {
        for (int v = 0; v < 256; ++v)
            values[v] = float(v) / 255.0f;
    }
    float values[256];
};

struct ContextFree {
    void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};

struct FileClose {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

bool failed(const std::string &label, int error, std::string &message)
{
    message = label + ": cannot read the file: " + ZR_printable(spng_strerror(error));
    return false;
}

bool readPng(const std::string &path, const std::string &label, const std::string &name,
             ZR_Plane &image, std::string &message)
{
    if (!ZR_checkFrameFile(label, path, message))
        return false;
    // The file is read as libspng asks for it, never whole: a file of
    // gigabytes is refused by its header alone.
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    struct stat status;
    if (!file || fstat(fileno(file.get()), &status) != 0) {
        message = label + ": cannot read the file";
        return false;
    }
    const uint64_t fileBytes = uint64_t(status.st_size);

    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
    if (!context) {
        message = label + ": cannot read the file: not enough memory";
        return false;
    }
    int error = spng_set_chunk_limits(context.get(), largestChunk, largestChunkCache);
    if (!error)
        error = spng_set_png_file(context.get(), file.get());
    if (error)
        return failed(label, error, message);

    spng_ihdr header;
    if ((error = spng_get_ihdr(context.get(), &header)))
        return failed(label, error, message);
    if (!ZR_checkPictureSize(label, header.width, header.height, message))
        return false;
    // Deflate, PNG's only compression, makes at most 1032 bytes out of one.
    const uint64_t channelsStored = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA   ? 4
                                    : header.color_type == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                                    : header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                                           : 1;
    const uint64_t storedRowBytes =
        (uint64_t(header.width) * channelsStored * header.bit_depth + 7) / 8 + 1;
    if (!ZR_checkDecodedSize(label, storedRowBytes * header.height, fileBytes, 1032, message))
        return false;

    // Reading the chunks before the pixels finds a transparency chunk, and
    // any fault in them.
    spng_trns transparency;
    error = spng_get_trns(context.get(), &transparency);
    if (error && error != SPNG_ECHUNKAVAIL)
        return failed(label, error, message);
    const bool hasAlpha = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                          header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || error == 0;
    const bool grey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                      header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    const bool wide = header.bit_depth == 16;
    const int channels = (grey ? 1 : 3) + (hasAlpha ? 1 : 0);
    ZR_DecodedPicture picture(header.width, header.height, channels, false, name);
    if (!picture.offered(label, message))
        return false;

    // 8-bit grey and colour files without a transparency chunk, by far the
    // most common, are read as stored: every sample is the picture's, and
    // libspng's conversion to RGBA would cost more than the inflating. Every
    // other colour type and depth converts to RGBA, interlaced files
    // included, which keeps one path for all of them. Either way a row at a
    // time, each straight into the plane. Besides the row, libspng keeps two
    // rows as stored.
    const bool asStored = header.bit_depth == 8 && header.color_type != SPNG_COLOR_TYPE_INDEXED &&
                          error == SPNG_ECHUNKAVAIL;
    const int format = asStored ? SPNG_FMT_PNG : wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    const size_t rowBytes = size_t(header.width) * (asStored ? size_t(channels) : wide ? 8 : 4);
    if (!ZR_checkFrameMemory(label, rowBytes + 2 * storedRowBytes + picture.planeBytes(), message))
        return false;
    std::vector<uint8_t> row;
    ZR_takeFrameMemory(row, rowBytes, "a row of " + std::to_string(header.width) + " pixels");
    if ((error = spng_decode_image(context.get(), nullptr, 0, format,
                                   asStored ? SPNG_DECODE_PROGRESSIVE
                                            : SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)))
        return failed(label, error, message);

    // Divided, not multiplied by the inverse, so that v / 255 comes out as
    // the nearest float, as every other reader of the value computes it.
    const float maximum = wide ? 65535.0f : 255.0f;
    static const ByteValues byteValues;
    // 16-bit samples come in the machine's byte order.
    auto sample = [&](uint32_t x, int c) {
        if (!wide)
            return float(row[size_t(x) * 4 + size_t(c)]) / maximum;
        uint16_t value;
        std::memcpy(&value, row.data() + (size_t(x) * 4 + size_t(c)) * 2, sizeof value);
        return float(value) / maximum;
    };
    // Taken once the first row has decoded, so that a file whose pixels
    // cannot be read at all takes no plane's memory.
    bool started = false;
    for (bool last = false; !last;) {
        spng_row_info where;
        if ((error = spng_get_row_info(context.get(), &where)) ||
            ((error = spng_decode_row(context.get(), row.data(), row.size())) && error != SPNG_EOI))
            return failed(label, error, message);
        last = error == SPNG_EOI;
        // Every pixel is set before finish: the rows of a file, or of every
        // pass, come in full or the file is refused.
        if (!started)
            picture.startUnfilled(image);
        started = true;
        // A pass of an interlaced file fills only its own columns of the row.
        const uint32_t start = header.interlace_method ? passStart[where.pass] : 0;
        const uint32_t step = header.interlace_method ? passStep[where.pass] : 1;
        const uint32_t y = where.row_num;
        if (asStored) {
            picture.setRow(y, row.data(), start, step, byteValues.values);
            continue;
        }
        for (uint32_t x = start; x < header.width; x += step) {
            if (grey)
                picture.set(x, y, 0, sample(x, 0));
            else
                for (int c = 0; c < 3; ++c)
                    picture.set(x, y, c, sample(x, c));
            if (hasAlpha)
                picture.set(x, y, channels - 1, sample(x, 3));
        }
    }
    // The pixels may all be there in a file cut short after them; reading on
    // to the end chunk tells.
    if ((error = spng_decode_chunks(context.get())))
        return failed(label, error, message);
    picture.finish(image);
    return true;
}

}  // namespace

bool ZR_readPngFile(const std::string &path, const std::string &label, const std::string &name,
                    ZR_Plane &image, std::string &message)
{
    return ZR_readWithinMemory(label, message,
                               [&]() { return readPng(path, label, name, image, message); });
}
