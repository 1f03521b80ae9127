/*
 * Writes small PNG, TIFF and JPEG files straight through libspng, libtiff and libjpeg from samples
 * held in memory, and decodes a JPEG back to samples. PNG and TIFF share one entry point, which
 * picks a writer by the kind's format; both writers take the same interleaved floats and convert
 * them to the sample size or palette indices of the file. The JPEG pair works on 8-bit samples
 * instead. Each writer follows its library's order: settings first, then pixel rows or tiles, then
 * the call that finishes the file.
 */
#include "ZR_ImageTestFile.h"

#include <spng.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

// Builds the whole file in memory and writes it out at the end. Every sample first becomes one
// integer code, whatever its depth, and the codes are then packed into rows.
void writePng(const std::string &path, const ZR_TestImageKind &kind, uint32_t width,
              uint32_t height, const std::vector<float> &stored)
{
    spng_ctx *context = spng_ctx_new(SPNG_CTX_ENCODER);
    ASSERT_NE(context, nullptr);
    // Makes the library grow a buffer of its own, which spng_get_png_buffer hands over below.
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);

    // Indexed by channel count, which starts at 1, so entry 0 is only a filler.
    static const uint8_t colourTypes[] = {
        0, SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, SPNG_COLOR_TYPE_TRUECOLOR,
        SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
    spng_ihdr header = {};
    header.width = width;
    header.height = height;
    header.bit_depth = uint8_t(kind.bits);
    header.interlace_method = kind.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    header.color_type =
        kind.palette ? uint8_t(SPNG_COLOR_TYPE_INDEXED) : colourTypes[kind.channels];
    spng_set_ihdr(context, &header);

    // Samples as the PNG holds them, or palette indices: below 8 bits
    // packed from the high bit, each row to whole bytes. spng takes 16-bit
    // samples in the machine's byte order and stores them big-endian.
    std::vector<uint32_t> codes;
    const size_t pixels = size_t(width) * height;
    if (kind.palette) {
        // Maps each colour to its index, given in order of first appearance.
        std::map<std::tuple<int, int, int>, uint8_t> index;
        spng_plte palette = {};
        spng_trns transparency = {};
        for (size_t p = 0; p < pixels; ++p) {
            const auto colour =
                std::make_tuple(int(stored[p * 3]), int(stored[p * 3 + 1]), int(stored[p * 3 + 2]));
            auto found = index.find(colour);
            if (found == index.end()) {
                // Checked before a colour is added: with 2 bits, four colours fit and the fifth
                // new one fails here.
                ASSERT_LT(index.size(), size_t(1) << kind.bits) << "too many colours for a palette";
                const uint8_t next = uint8_t(index.size());
                palette.entries[next] = {uint8_t(std::get<0>(colour)), uint8_t(std::get<1>(colour)),
                                         uint8_t(std::get<2>(colour)), 255};
                transparency.type3_alpha[next] = uint8_t(ZR_testPaletteAlpha(next));
                found = index.emplace(colour, next).first;
            }
            codes.push_back(found->second);
        }
        // Both counts are the same, so each palette entry has its own alpha.
        palette.n_entries = uint32_t(index.size());
        transparency.n_type3_entries = uint32_t(index.size());
        spng_set_plte(context, &palette);
        spng_set_trns(context, &transparency);
    } else
        for (float value : stored)
            codes.push_back(uint32_t(value));

    std::vector<uint8_t> data;
    if (kind.bits == 16)
        for (uint32_t code : codes) {
            const uint16_t whole = uint16_t(code);
            const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&whole);
            data.insert(data.end(), bytes, bytes + 2);
        }
    else {
        // Samples in a row, not pixels: the width for a palette, width times channels otherwise.
        const size_t perRow = codes.size() / height;
        for (size_t at = 0; at < codes.size(); at += perRow) {
            // Starting as if a byte were full makes each row open a new one, so no byte is shared
            // by two rows.
            int used = 8;
            for (size_t i = at; i < at + perRow; ++i) {
                if (used == 8) {
                    data.push_back(0);
                    used = 0;
                }
                used += kind.bits;
                // Earlier samples take the higher bits. With 2 bits, codes 1, 2, 3 are shifted by
                // 6, 4 and 2 and give 0x40, 0x60, then 0x6c. With 8 bits the shift is 0 and each
                // code fills a byte.
                data.back() = uint8_t(data.back() | (codes[i] << (8 - used)));
            }
        }
    }

    // SPNG_FMT_PNG says the data already has the header's layout, so nothing is converted;
    // finalizing adds the closing chunk.
    int error =
        spng_encode_image(context, data.data(), data.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    ASSERT_EQ(error, 0) << spng_strerror(error);
    size_t size = 0;
    void *png = spng_get_png_buffer(context, &size, &error);
    ASSERT_NE(png, nullptr) << spng_strerror(error);
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char *>(png), std::streamsize(size));
    // The buffer belongs to the caller once fetched and came from malloc, hence free; the context
    // is released separately.
    std::free(png);
    spng_ctx_free(context);
}

// Sets the tags that fix the layout before any pixels, then writes tiles or scan lines through the
// same two helpers, put and sample.
void writeTiff(const std::string &path, const ZR_TestImageKind &kind, uint32_t width,
               uint32_t height, const std::vector<float> &stored)
{
    TIFF *file = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const uint16_t samples = uint16_t(kind.channels);
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, uint16_t(kind.bits));
    TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(file, TIFFTAG_SAMPLEFORMAT,
                 kind.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC,
                 kind.channels <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(file, TIFFTAG_PLANARCONFIG,
                 kind.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // The predictor tag belongs to the codec, so the compression must be chosen before it.
    ASSERT_EQ(TIFFSetField(file, TIFFTAG_COMPRESSION, kind.compression), 1);
    if (kind.predictor != PREDICTOR_NONE)
        TIFFSetField(file, TIFFTAG_PREDICTOR, kind.predictor);
    // The photometric kind accounts for one or three samples; the one left over has to be
    // declared, here as alpha that is not multiplied into the colour.
    if (kind.channels == 2 || kind.channels == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(file, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // TIFF wants tile sides in multiples of 16.
    const uint32_t tile = 16;
    if (kind.tiled) {
        TIFFSetField(file, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(file, TIFFTAG_TILELENGTH, tile);
    } else
        TIFFSetField(file, TIFFTAG_ROWSPERSTRIP,
                     uint32_t(kind.compression == COMPRESSION_JPEG ? 8 : 3));

    const size_t bytes = size_t(kind.bits / 8);
    // Stores one value at sample position at, which counts samples and not bytes. Wider samples
    // are copied in the machine's byte order, the one libtiff expects in its buffers.
    auto put = [&](std::vector<uint8_t> &block, size_t at, float value) {
        if (kind.bits == 8)
            block[at] = uint8_t(value);
        else if (kind.bits == 16) {
            const uint16_t whole = uint16_t(value);
            std::memcpy(&block[at * 2], &whole, 2);
        } else
            std::memcpy(&block[at * 4], &value, 4);
    };
    // RGB is one plane of 3 samples per pixel when interleaved, and 3 planes of 1 when separate.
    const uint16_t planes = kind.separate ? samples : 1;
    const size_t perPixel = kind.separate ? 1 : samples;
    // The input is interleaved even for separate planes. With width 4 and 3 samples, x 1, y 2, s 1
    // is value (2 * 4 + 1) * 3 + 1 = 28.
    auto sample = [&](uint32_t x, uint32_t y, size_t s) {
        return stored[(size_t(y) * width + x) * samples + s];
    };
    if (kind.tiled) {
        std::vector<uint8_t> block(tile * tile * perPixel * bytes);
        for (uint16_t p = 0; p < planes; ++p)
            for (uint32_t ty = 0; ty < height; ty += tile)
                for (uint32_t tx = 0; tx < width; tx += tile) {
                    // Tiles are written whole, even past the picture's edge. For width 20 the
                    // second tile has 4 columns of picture and 12 of padding, which would
                    // otherwise keep the previous tile's values.
                    std::fill(block.begin(), block.end(), 0);
                    for (uint32_t y = ty; y < std::min(height, ty + tile); ++y)
                        for (uint32_t x = tx; x < std::min(width, tx + tile); ++x)
                            for (size_t s = 0; s < perPixel; ++s)
                                put(block, (size_t(y - ty) * tile + (x - tx)) * perPixel + s,
                                    sample(x, y, kind.separate ? p : s));
                    ASSERT_GE(TIFFWriteTile(file, block.data(), tx, ty, 0, p), 0);
                }
    } else {
        std::vector<uint8_t> line(width * perPixel * bytes);
        // One plane is finished before the next begins, with rows in order, because compressed
        // scan lines must be written in sequence.
        for (uint16_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x)
                    for (size_t s = 0; s < perPixel; ++s)
                        put(line, size_t(x) * perPixel + s, sample(x, y, kind.separate ? p : s));
                ASSERT_EQ(TIFFWriteScanline(file, line.data(), y, p), 1);
            }
    }
    // Closing flushes the last strip and writes the directory, without which the file can't be
    // read.
    TIFFClose(file);
}

}  // namespace

// Alternates by index: 0 gives 255, 1 gives 128, 2 gives 255. The palette writer calls this too,
// so an expected alpha always agrees with the file.
int ZR_testPaletteAlpha(size_t index) { return index % 2 ? 128 : 255; }

const char *ZR_testImageEnding(const ZR_TestImageKind &kind)
{
    return kind.format == ZR_TestImageKind::Png ? ".png" : ".tif";
}

void ZR_writeTestImage(const std::string &path, const ZR_TestImageKind &kind, uint32_t width,
                       uint32_t height, const std::vector<float> &stored)
{
    if (kind.format == ZR_TestImageKind::Png)
        writePng(path, kind, width, height, stored);
    else
        writeTiff(path, kind, width, height, stored);
}

void ZR_writeOneBitTestTiff(const std::string &path)
{
    TIFF *file = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, uint32_t(8));
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, uint32_t(2));
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // Eight one-bit pixels fill exactly one byte: 1 0 1 0 0 1 0 1, with 1 as white.
    uint8_t row = 0xa5;
    for (uint32_t y = 0; y < 2; ++y)
        TIFFWriteScanline(file, &row, y, 0);
    TIFFClose(file);
}

void ZR_writeTestJpeg(const std::string &path, const ZR_TestJpegKind &kind, uint32_t width,
                      uint32_t height, const std::vector<uint8_t> &samples)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the compressor is created. The standard one ends
    // the process on a fatal error, so the calls below return no codes to test.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = kind.channels;
    info.in_color_space = kind.channels == 1   ? JCS_GRAYSCALE
                          : kind.channels == 3 ? JCS_RGB
                                               : JCS_CMYK;
    // Reads the input colour space, so that comes first; it also fills in comp_info, so the
    // sampling factors come after.
    jpeg_set_defaults(&info);
    if (kind.channels == 3) {
        // Factors count relative to the largest: luma 2 with chroma 1 halves chroma both ways, and
        // 1 with 1 keeps it full.
        const int chroma = kind.subsampled ? 2 : 1;
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = chroma;
        for (int c = 1; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    if (kind.progressive)
        jpeg_simple_progression(&info);
    // Declared outside the branch because info points into it until compression has finished.
    std::vector<jpeg_scan_info> scans;
    if (kind.manyScans) {
        const int topBit = 8;
        for (int k = 0; k < 64; ++k)
            for (int bit = topBit; bit >= 0; --bit) {
                jpeg_scan_info scan = {};
                scan.comps_in_scan = 1;
                scan.Ss = scan.Se = k;
                // The first scan of a coefficient has Ah 0 and Al 8; each later one refines by a
                // bit, from Ah 8, Al 7 down to Ah 1, Al 0. That makes 9 scans for each of 64
                // coefficients.
                scan.Ah = bit == topBit ? 0 : bit + 1;
                scan.Al = bit;
                scans.push_back(scan);
            }
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(width) * size_t(kind.channels);
    // The library advances next_scanline itself with each row written.
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPLE *>(samples.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Completes the remaining scans and flushes to the file, so it must precede fclose; the
    // library doesn't close the file.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

std::vector<uint8_t> ZR_decodeTestJpeg(const std::string &path)
{
    std::vector<uint8_t> samples;
    FILE *file = std::fopen(path.c_str(), "rb");
    // ASSERT macros need a function returning void, so a failed open is reported with EXPECT and
    // gives an empty result.
    EXPECT_NE(file, nullptr) << path;
    if (!file)
        return samples;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // The output size and component count used below are settled only by this call.
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * size_t(info.output_components);
    samples.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return samples;
}
