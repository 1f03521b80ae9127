/*
 * Parses GIF bytes by hand and decodes their LZW streams, stopping at the first broken rule.
 * checkGifFile loads a file for checkGifBytes, which walks the blocks with one running offset and
 * hands each image to checkImageData; that joins the sub-blocks and lets decodeCodes turn them
 * into indices. Each step moves the offset past what it took, so the next block is expected
 * exactly where the last one ended. compositeStrictly paints the resulting images in order and
 * relies on their index counts having been checked.
 */
#include "TS_StrictGifCheck.h"

#include "TS_TestFiles.h"

#include <algorithm>
#include <cstring>

namespace {

const int widestCode = 12;
const uint32_t codeLimit = 4096;

// Takes codes from the joined sub-block data lowest bit first, across byte borders. With byte
// 0x8C, two 3-bit reads give 4 (bits 0-2) and then 1 (bits 3-5). It keeps a reference, so the data
// must outlive it.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t> &data) : data(data) {}

    bool read(int width, uint32_t &code)
    {
        if (position + size_t(width) > data.size() * 8)
            return false;
        code = 0;
        for (int i = 0; i < width; ++i, ++position)
            code |= uint32_t((data[position / 8] >> (position % 8)) & 1u) << i;
        return true;
    }

    bool restIsZeroFill() const
    {
        // Position rounded up to whole bytes is the number of bytes touched, which must be the
        // whole data. After 12 bits, the data must be two bytes long with bits 12 to 15 zero.
        if ((position + 7) / 8 != data.size())
            return false;
        for (size_t bit = position; bit < data.size() * 8; ++bit)
            if ((data[bit / 8] >> (bit % 8)) & 1u)
                return false;
        return true;
    }

private:
    const std::vector<uint8_t> &data;
    size_t position = 0;
};

// A string is stored as the code of its prefix plus one last byte; `first` keeps its opening byte
// so that decodeCodes need not walk the chain. A clear code leaves old entries in place, and the
// check against `next` keeps them unreachable until they are rewritten.
struct StringTable {
    uint32_t prefix[codeLimit];
    uint8_t suffix[codeLimit];
    uint8_t first[codeLimit];

    void emit(uint32_t code, std::vector<uint8_t> &out) const
    {
        // The chain runs from the last byte to the first, so the new stretch is appended backwards
        // and then reversed. Each prefix is a lower code than its entry, so the walk ends at a
        // literal below clearCode.
        const size_t start = out.size();
        while (code >= clearCode) {
            out.push_back(suffix[code]);
            code = prefix[code];
        }
        out.push_back(uint8_t(code));
        std::reverse(out.begin() + long(start), out.end());
    }

    uint32_t clearCode = 0;
};

bool decodeCodes(const std::vector<uint8_t> &data, size_t pixels, TS_ImageData &image,
                 std::string &error)
{
    const int minimum = image.minimumCodeSize;
    const uint32_t clearCode = 1u << minimum;
    const uint32_t endCode = clearCode + 1;
    StringTable table;
    table.clearCode = clearCode;
    for (uint32_t i = 0; i < clearCode; ++i)
        table.first[i] = uint8_t(i);
    int width = minimum + 1;
    uint32_t next = endCode + 1;
    bool havePrevious = false;
    uint32_t previous = 0;
    BitReader reader(data);
    for (;;) {
        uint32_t code;
        if (!reader.read(width, code)) {
            error = "stream ends without end-of-information code";
            return false;
        }
        // Recorded before it is judged, so after a range error the list ends with the offending
        // code.
        image.codes.push_back({code, width});
        if (code == clearCode) {
            width = minimum + 1;
            next = endCode + 1;
            havePrevious = false;
            continue;
        }
        if (code == endCode)
            break;
        if (!havePrevious) {
            if (code >= clearCode) {
                error =
                    "code out of range: " + std::to_string(code) + " as first code after a clear";
                return false;
            }
            table.emit(code, image.indices);
        } else {
            if (code > next || (code == next && next >= codeLimit)) {
                error = "code out of range: " + std::to_string(code) + " with next free code " +
                        std::to_string(next) + " at " + std::to_string(width) + " bits";
                return false;
            }
            if (next < codeLimit) {
                // The new entry is the previous string plus the first byte of the current one.
                // When code equals next, the current string is the very entry being built, and it
                // opens with the previous string's first byte. With minimum size 2, codes 4, 1, 6
                // enter 6 as the string 1 1 and yield indices 1 1 1.
                const uint8_t firstOfNew = code < next ? table.first[code] : table.first[previous];
                table.prefix[next] = previous;
                table.suffix[next] = firstOfNew;
                table.first[next] = table.first[previous];
                ++next;
            }
            // Must follow the entry above, because code may be the one just entered.
            table.emit(code, image.indices);
            // With minimum size 2, next starts at 6 and width at 3. The first code enters nothing,
            // the second makes next 7 and the third makes it 8, so the fourth is read with 4 bits.
            if (next == (1u << width) && width < widestCode)
                ++width;
        }
        havePrevious = true;
        previous = code;
        // Checked after each code, so a stream overshoots by at most one string before it is
        // refused.
        if (image.indices.size() > pixels) {
            error = "more indices than pixels";
            return false;
        }
    }
    if (!reader.restIsZeroFill()) {
        error = "data after the end-of-information code";
        return false;
    }
    if (image.indices.size() != pixels) {
        error = "have " + std::to_string(image.indices.size()) + " indices, want " +
                std::to_string(pixels);
        return false;
    }
    return true;
}

// Reads from `at` and leaves it just past the zero-length terminator on success. `data` and
// `lengths` may be null; otherwise they are appended to, not cleared.
bool readSubBlocks(const uint8_t *bytes, size_t size, size_t &at, std::vector<uint8_t> *data,
                   std::vector<size_t> *lengths, std::string &error)
{
    for (;;) {
        if (at >= size) {
            error = "file ends inside sub-blocks";
            return false;
        }
        const size_t length = bytes[at++];
        if (length == 0)
            return true;
        if (at + length > size) {
            error = "file ends inside a sub-block";
            return false;
        }
        if (data != nullptr)
            data->insert(data->end(), bytes + at, bytes + at + length);
        if (lengths != nullptr)
            lengths->push_back(length);
        at += length;
    }
}

}  // namespace

// The lists in `image` are appended to, so they must be empty on entry.
bool checkImageData(const uint8_t *bytes, size_t size, size_t pixels, TS_ImageData &image,
                    size_t &used, std::string &error)
{
    if (size < 1) {
        error = "no minimum code size";
        return false;
    }
    image.minimumCodeSize = bytes[0];
    if (image.minimumCodeSize < 2 || image.minimumCodeSize > 8) {
        error = "minimum code size " + std::to_string(image.minimumCodeSize);
        return false;
    }
    size_t at = 1;
    std::vector<uint8_t> data;
    if (!readSubBlocks(bytes, size, at, &data, &image.subBlockLengths, error))
        return false;
    used = at;
    return decodeCodes(data, pixels, image, error);
}

bool checkGifBytes(const std::vector<uint8_t> &bytes, std::vector<TS_ImageData> &images,
                   std::string &error)
{
    images.clear();
    const size_t size = bytes.size();
    // 13 bytes are the 6-byte signature and the 7-byte logical screen descriptor, which makes the
    // flags in bytes[10] readable below.
    if (size < 13 || (std::memcmp(bytes.data(), "GIF89a", 6) != 0 &&
                      std::memcmp(bytes.data(), "GIF87a", 6) != 0)) {
        error = "no GIF header";
        return false;
    }
    size_t at = 13;
    std::vector<uint8_t> globalPalette;
    if (bytes[10] & 0x80) {
        // The low three bits n stand for 2^(n+1) colours of 3 bytes: n = 7 gives 3 << 8 = 768
        // bytes. A table cut off by the end of the file is not copied, but `at` still moves past
        // the end, and the loop below then reports the missing trailer.
        const size_t tableBytes = size_t(3) << ((bytes[10] & 7) + 1);
        if (at + tableBytes <= size)
            globalPalette.assign(bytes.begin() + long(at), bytes.begin() + long(at + tableBytes));
        at += tableBytes;
    }
    int disposal = 0;
    int transparentIndex = -1;
    for (;;) {
        if (at >= size) {
            error = "file ends without trailer";
            return false;
        }
        const uint8_t introducer = bytes[at++];
        if (introducer == 0x3B) {
            if (at != size) {
                error = "bytes after the trailer";
                return false;
            }
            return true;
        }
        if (introducer == 0x21) {
            if (at >= size) {
                error = "file ends inside an extension";
                return false;
            }
            const uint8_t label = bytes[at++];
            std::vector<uint8_t> data;
            std::vector<size_t> lengths;
            if (!readSubBlocks(bytes.data(), size, at, &data, &lengths, error))
                return false;
            if (label == 0xF9) {
                if (lengths.size() != 1 || lengths[0] != 4) {
                    error = "a Graphic Control Extension not of one 4-byte sub-block";
                    return false;
                }
                // A first byte of 0x09 gives disposal 2 with transparency on, and the index then
                // comes from the fourth byte.
                disposal = (data[0] >> 2) & 7;
                transparentIndex = (data[0] & 1) ? data[3] : -1;
            }
            continue;
        }
        if (introducer != 0x2C) {
            error = "unknown block introducer " + std::to_string(introducer);
            return false;
        }
        if (at + 9 > size) {
            error = "file ends inside an image descriptor";
            return false;
        }
        TS_ImageData image;
        // Two-byte numbers are stored low byte first: 0x2C 0x01 is 300.
        image.left = bytes[at] | bytes[at + 1] << 8;
        image.top = bytes[at + 2] | bytes[at + 3] << 8;
        image.width = bytes[at + 4] | bytes[at + 5] << 8;
        image.height = bytes[at + 6] | bytes[at + 7] << 8;
        image.disposal = disposal;
        image.transparentIndex = transparentIndex;
        // A Graphic Control Extension applies to the next image alone, so its values are reset
        // once taken.
        disposal = 0;
        transparentIndex = -1;
        const uint8_t flags = bytes[at + 8];
        at += 9;
        image.palette = globalPalette;
        if (flags & 0x80) {
            const size_t tableBytes = size_t(3) << ((flags & 7) + 1);
            if (at + tableBytes <= size)
                image.palette.assign(bytes.begin() + long(at),
                                     bytes.begin() + long(at + tableBytes));
            at += tableBytes;
        }
        size_t used = 0;
        // `at` is tested first, as a cut-off local table may have moved it past the end, where
        // size - at would wrap around.
        if (at > size ||
            !checkImageData(bytes.data() + at, size - at,
                            size_t(image.width) * size_t(image.height), image, used, error)) {
            error = "image " + std::to_string(images.size()) + ": " + error;
            return false;
        }
        at += used;
        images.push_back(std::move(image));
    }
}

bool checkGifFile(const std::string &path, std::vector<TS_ImageData> &images, std::string &error)
{
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    return checkGifBytes(bytes, images, error);
}

bool compositeStrictly(const std::vector<TS_ImageData> &images, int32_t width, int32_t height,
                       std::vector<std::vector<uint8_t>> &screens, std::string &error)
{
    screens.clear();
    std::vector<uint8_t> screen(size_t(width) * size_t(height) * 4, 0);
    for (size_t n = 0; n < images.size(); ++n) {
        const TS_ImageData &image = images[n];
        const std::string which = "image " + std::to_string(n) + ": ";
        if (image.left + image.width > width || image.top + image.height > height) {
            error = which + "outside the screen";
            return false;
        }
        if (image.disposal > 3) {
            error = which + "disposal " + std::to_string(image.disposal);
            return false;
        }
        const std::vector<uint8_t> before = screen;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                const int index = image.indices[size_t(y) * size_t(image.width) + size_t(x)];
                if (index == image.transparentIndex)
                    continue;
                if (size_t(index) * 3 + 2 >= image.palette.size()) {
                    error = which + "index " + std::to_string(index) + " beyond its table";
                    return false;
                }
                uint8_t *pixel =
                    &screen[(size_t(image.top + y) * size_t(width) + size_t(image.left + x)) * 4];
                std::memcpy(pixel, &image.palette[size_t(index) * 3], 3);
                pixel[3] = 255;
            }
        screens.push_back(screen);
        if (image.disposal == 3) {
            screen = before;
        } else if (image.disposal == 2) {
            // The rectangle was found to lie inside the screen above, so no clipping is needed.
            // Zeroing four bytes a pixel also returns alpha to 0.
            for (int32_t y = image.top; y < image.top + image.height; ++y)
                std::memset(&screen[(size_t(y) * size_t(width) + size_t(image.left)) * 4], 0,
                            size_t(image.width) * 4);
        }
    }
    return true;
}
