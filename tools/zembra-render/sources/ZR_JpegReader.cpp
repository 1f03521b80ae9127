#include "ZR_JpegReader.h"

#include "ZR_FrameFile.h"
#include "ZR_PrintableText.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

namespace {

// Each scan of a progressive file may pass over every block of the picture,
// so a small file of many scans is a long decode. Real encoders write a few
// dozen at most.
constexpr int maxScans = 500;

// What the decoder's handlers hand back: the library's error manager first,
// as it passes its address to them, then where a fault jumps to and its
// text. The decoder's faults unwind by longjmp, never through C++ frames
// with objects to destroy: only guarded() and the steps it runs lie between.
struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail(j_common_ptr info)
{
    Failure &failure = *reinterpret_cast<Failure *>(info->err);
    (*info->err->format_message)(info, failure.text);
    std::longjmp(failure.jump, 1);
}

// Warnings the library gives for damaged data (a file cut short, a bad
// code, a scan out of order) come with pixels it made up: they fail the
// frame. These few say nothing about the pixels.
void warn(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
        return;
    default:
        fail(info);
    }
}

void limitScans(j_common_ptr info)
{
    const auto decompressor = reinterpret_cast<j_decompress_ptr>(info);
    if (decompressor->input_scan_number <= maxScans)
        return;
    Failure &failure = *reinterpret_cast<Failure *>(info->err);
    std::snprintf(failure.text, sizeof failure.text, "more than %d scans", maxScans);
    std::longjmp(failure.jump, 1);
}

// Runs step, which calls the decoder; false when the decoder failed in it.
template <class Step>
bool guarded(Failure &failure, const Step &step)
{
    if (setjmp(failure.jump))
        return false;
    step();
    return true;
}

struct Decompressor {
    jpeg_decompress_struct info{};
    Failure failure{};
    jpeg_progress_mgr progress{};

    Decompressor()
    {
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = fail;
        failure.manager.emit_message = warn;
        progress.progress_monitor = limitScans;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

struct FileClose {
    void operator()(FILE *file) const { std::fclose(file); }
};

std::string colourModelOf(const jpeg_decompress_struct &info)
{
    switch (info.jpeg_color_space) {
    case JCS_CMYK:
        return "CMYK colour";
    case JCS_YCCK:
        return "YCCK colour";
    default:
        return std::to_string(info.num_components) + " components of an unknown colour model";
    }
}

uint64_t roundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

// One file's decoding in the order its checks must come: each step false,
// with the message, when the file cannot be rendered, and the later steps
// then not run.
class JpegDecoding {
public:
    JpegDecoding(const std::string &fileLabel, std::string &failure)
        : label(fileLabel), message(failure)
    {
    }

    // The header, read from file, which must outlive the decoding.
    bool readHeader(FILE *file)
    {
        if (!guarded(jpeg.failure, [&]() {
                jpeg_create_decompress(&info);
                info.progress = &jpeg.progress;
                jpeg_stdio_src(&info, file);
                jpeg_read_header(&info, TRUE);
                multipleScans = jpeg_has_multiple_scans(&info);
            }))
            return cannotRead();
        return true;
    }

    // Grey stays grey, YCbCr and RGB come out as RGB; no other model is read.
    bool chooseChannels()
    {
        switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            channels = 1;
            return true;
        case JCS_YCbCr:
        case JCS_RGB:
            info.out_color_space = JCS_RGB;
            channels = 3;
            return true;
        default:
            message = label + ": " + colourModelOf(info) +
                      "; only grey and colour (YCbCr or RGB) JPEG files can be "
                      "rendered";
            return false;
        }
    }

    bool hasPlane(const std::string &name)
    {
        if (name == "C")
            return true;
        message = label + ": no plane \"" + ZR_printable(name) + "\" (planes: \"C\")";
        return false;
    }

    // An arithmetic coder can spend far less than a bit on a block, so the
    // size of such a file bounds nothing about the picture it claims.
    bool huffmanCoded()
    {
        if (!info.arith_code)
            return true;
        message = label + ": arithmetic-coded JPEG; only Huffman-coded JPEG "
                          "files can be rendered";
        return false;
    }

    bool sizeAllowed()
    {
        width = info.image_width;
        height = info.image_height;
        return ZR_checkPictureSize(label, width, height, message);
    }

    // A valid file starts with a scan of DC coefficients, which codes at
    // least one bit for every 8 x 8 block of each of its components: their
    // blocks bound the picture the file's bytes can give.
    bool fitsFileBytes(uint64_t fileBytes)
    {
        if (info.Ss != 0) {
            message = label + ": cannot read the file: the first scan has no DC "
                              "coefficients";
            return false;
        }
        const uint64_t samples = pixels() * uint64_t(channels);
        uint64_t codedBlocks = 0;
        for (int c = 0; c < info.comps_in_scan; ++c)
            codedBlocks += uint64_t(info.cur_comp_info[c]->width_in_blocks) *
                           info.cur_comp_info[c]->height_in_blocks;
        const uint64_t samplesPerByte = (8 * samples + codedBlocks - 1) / codedBlocks;
        return ZR_checkDecodedSize(label, samples, fileBytes, samplesPerByte, message);
    }

    // A file of several scans is held whole as coefficients before its first
    // row comes out. The plane is filled from the decoder's rows, through
    // one row of its floats, with no picture of the file's layout between.
    bool fitsFrameMemory()
    {
        uint64_t coefficientBytes = 0;
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info &component = info.comp_info[c];
            coefficientBytes +=
                roundUp(component.width_in_blocks, uint64_t(component.h_samp_factor)) *
                roundUp(component.height_in_blocks, uint64_t(component.v_samp_factor)) *
                sizeof(JBLOCK);
        }
        const uint64_t bufferedBytes = multipleScans ? coefficientBytes : 0;
        const uint64_t ownBytes = uint64_t(width) * uint64_t(channels) +
                                  uint64_t(width) * 3 * sizeof(float) + planeBytes();
        if (!ZR_checkFrameMemory(label, bufferedBytes + ownBytes, message))
            return false;
        // The library's whole-picture buffers stay within what is left,
        // however it lays them out.
        info.mem->max_memory_to_use = long(ZR_maxFrameMemory - ownBytes);
        return true;
    }

    // The first row decoded, into the row the file's samples come in.
    bool start()
    {
        try {
            row.resize(size_t(width) * size_t(channels));
            colours.resize(size_t(width) * 3);
        } catch (const std::bad_alloc &) {
            return noMemory();
        }
        rowStart = row.data();
        if (!guarded(jpeg.failure, [&]() {
                jpeg_start_decompress(&info);
                jpeg_read_scanlines(&info, &rowStart, 1);
            }))
            return cannotRead();
        return true;
    }

    // Taken only once the file has given a row, so that a file that is no
    // JPEG after its header takes no picture memory.
    bool takePlane(const std::string &name, ZR_Plane &image)
    {
        try {
            image.reset(name, int32_t(width), int32_t(height), 3, ZR_ComponentType::Float32);
        } catch (const std::bad_alloc &) {
            return noMemory();
        }
        return true;
    }

    // Every row into image, the first one decoded already.
    bool readRows(ZR_Plane &image)
    {
        // Divided, not multiplied by the inverse, so that v / 255 comes out
        // as the nearest float, as the other readers compute it. Grey goes to
        // all three components, so that it shows grey and not red; the
        // file's rows run top to bottom, the plane's bottom to top.
        const size_t step = channels == 1 ? 0 : 1;
        auto copyRow = [&](uint32_t y) {
            const JSAMPLE *from = row.data();
            float *to = colours.data();
            for (uint32_t x = 0; x < width; ++x, from += channels, to += 3)
                for (size_t c = 0; c < 3; ++c)
                    to[c] = float(from[c * step]) / 255.0f;
            std::memcpy(image.pixel(0, int32_t(height - 1 - y)), colours.data(),
                        colours.size() * sizeof(float));
        };
        copyRow(0);
        if (!guarded(jpeg.failure, [&]() {
                for (uint32_t y = 1; y < height; ++y) {
                    jpeg_read_scanlines(&info, &rowStart, 1);
                    copyRow(y);
                }
                jpeg_finish_decompress(&info);
            }))
            return cannotRead();
        return true;
    }

private:
    uint64_t pixels() const { return uint64_t(width) * height; }
    uint64_t planeBytes() const { return pixels() * 3 * sizeof(float); }

    bool cannotRead()
    {
        message = label + ": cannot read the file: " + ZR_printable(jpeg.failure.text);
        return false;
    }

    bool noMemory()
    {
        message = label + ": not enough memory for the " + std::to_string(width) + " x " +
                  std::to_string(height) + " picture (" + std::to_string(planeBytes()) + " bytes)";
        return false;
    }

    const std::string &label;
    std::string &message;
    Decompressor jpeg;
    jpeg_decompress_struct &info = jpeg.info;
    bool multipleScans = false;
    int channels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<JSAMPLE> row;
    std::vector<float> colours;
    JSAMPROW rowStart = nullptr;
};

}  // namespace

bool ZR_readJpegFile(const std::string &path, const std::string &label, const std::string &name,
                     ZR_Plane &image, std::string &message)
{
    if (!ZR_checkFrameFile(label, path, message))
        return false;
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    struct stat status;
    if (!file || fstat(fileno(file.get()), &status) != 0) {
        message = label + ": cannot read the file: " + std::strerror(errno);
        return false;
    }
    JpegDecoding jpeg(label, message);
    return jpeg.readHeader(file.get()) && jpeg.chooseChannels() && jpeg.hasPlane(name) &&
           jpeg.huffmanCoded() && jpeg.sizeAllowed() &&
           jpeg.fitsFileBytes(uint64_t(status.st_size)) && jpeg.fitsFrameMemory() && jpeg.start() &&
           jpeg.takePlane(name, image) && jpeg.readRows(image);
}
