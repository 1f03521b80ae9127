#include "ZR_PngSequenceSource.h"

#include "ZR_DecodedPicture.h"
#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <utility>

namespace
{

struct ContextFree
{
    void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};

bool
failed(const std::string &label, int error, std::string &message)
{
    message = label + ": cannot read the file: " + ZR_printable(spng_strerror(error));
    return false;
}

} // namespace

ZR_PngSequenceSource::ZR_PngSequenceSource(ZR_FramePattern framePattern)
    : pattern(std::move(framePattern))
{
}

bool
ZR_PngSequenceSource::plane(int frame, const std::string &name,
                            ZR_PlaneImage &image, std::string &message) const
{
    const std::string path = pattern.expand(frame);
    const std::string label = ZR_frameFileLabel(frame, path);
    std::vector<uint8_t> bytes;
    if (!ZR_readFrameFile(label, path, bytes, message))
        return false;

    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
    if (!context)
    {
        message = label + ": not enough memory to read the file";
        return false;
    }
    int error = spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
    if (error)
        return failed(label, error, message);

    spng_ihdr header;
    if ((error = spng_get_ihdr(context.get(), &header)))
        return failed(label, error, message);
    if (!ZR_checkPictureSize(label, header.width, header.height, message))
        return false;
    // Deflate, PNG's only compression, makes at most 1032 bytes out of one.
    const uint64_t channelsStored =
        header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
        : header.color_type == SPNG_COLOR_TYPE_TRUECOLOR     ? 3
        : header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                               : 1;
    const uint64_t rowBytes =
        (uint64_t(header.width) * channelsStored * header.bit_depth + 7) / 8 + 1;
    if (!ZR_checkDecodedSize(label, rowBytes * header.height, bytes.size(), 1032,
                             message))
        return false;

    spng_trns transparency;
    const bool hasAlpha =
        header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
        header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
        spng_get_trns(context.get(), &transparency) == 0;
    const bool grey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                      header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    const bool wide = header.bit_depth == 16;

    // Every colour type and depth converts to RGBA, interlaced files
    // included, which keeps one path for all of them.
    const int format = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    size_t size = 0;
    if ((error = spng_decoded_image_size(context.get(), format, &size)))
        return failed(label, error, message);
    std::vector<uint8_t> decoded(size);
    if ((error = spng_decode_image(context.get(), decoded.data(), size, format,
                                   SPNG_DECODE_TRNS)))
        return failed(label, error, message);
    // The pixels may all be there in a file cut short after them; reading on
    // to the end chunk tells.
    if ((error = spng_decode_chunks(context.get())))
        return failed(label, error, message);

    const int channels = (grey ? 1 : 3) + (hasAlpha ? 1 : 0);
    ZR_DecodedPicture picture(header.width, header.height, channels, false);
    // Divided, not multiplied by the inverse, so that v / 255 comes out as
    // the nearest float, as every other reader of the value computes it.
    const float maximum = wide ? 65535.0f : 255.0f;
    const size_t pixels = size_t(header.width) * size_t(header.height);
    float *to = picture.row(0);
    for (size_t p = 0; p < pixels; ++p)
    {
        // 16-bit samples come in the machine's byte order.
        auto sample = [&](size_t c) {
            if (!wide)
                return float(decoded[p * 4 + c]) / maximum;
            uint16_t value;
            std::memcpy(&value, decoded.data() + (p * 4 + c) * 2, sizeof value);
            return float(value) / maximum;
        };
        if (grey)
            *to++ = sample(0);
        else
            for (size_t c = 0; c < 3; ++c)
                *to++ = sample(c);
        if (hasAlpha)
            *to++ = sample(3);
    }

    return picture.plane(name, label, image, message);
}
