/*
 * Reads an OpenEXR file for the library while watching the pattern of its reads. Each read is
 * checked against the bytes left, carried out, and passed to follow, which recognises names and
 * sizes in a header and throws through checkSize when a size is too large. The position is counted
 * here, and a seek restarts the pattern.
 */
#include "ZR_ExrInputStream.h"

#include "ZR_PrintableText.h"

#include <Iex.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

int32_t littleEndian32(const char *bytes)
{
    // Bytes are taken as unsigned so that values from 128 up do not spread their sign: 1, 2, 0, 0
    // gives 513.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                   uint32_t(b[3]) << 24);
}

}  // namespace

ZR_ExrInputStream::ZR_ExrInputStream(const std::string &path)
    : Imf::IStream(path.c_str()), file(path, std::ios::binary)
{
    if (!file)
        throw Iex::InputExc(std::string("cannot open the file: ") + std::strerror(errno));
    file.seekg(0, std::ios::end);
    fileSize = uint64_t(file.tellg());
    file.seekg(0);
}

bool ZR_ExrInputStream::read(char c[], int n)
{
    // After a seek beyond the end, the min makes the bytes left 0 instead of letting the
    // subtraction wrap.
    if (n < 0 || uint64_t(n) > fileSize - std::min(position, fileSize))
        throw Iex::InputExc("Early end of file: " + std::to_string(n) + " bytes requested, " +
                            std::to_string(fileSize - std::min(position, fileSize)) + " left.");
    if (!file.read(c, n))
        throw Iex::InputExc("Error reading the file.");
    // Must run before position moves on, since follow counts from the first byte of this read.
    follow(c, n);
    position += uint64_t(n);
    return true;
}

void ZR_ExrInputStream::follow(const char *bytes, int n)
{
    if (n == 1) {
        if (bytes[0] != '\0') {
            if (!inName)
                name.clear();
            inName = true;
            // Limits what a name without a null byte can take; the type names compared below are
            // far shorter.
            if (name.size() < 256)
                name += bytes[0];
            return;
        }
        lastName = inName ? name : std::string();
        // Shifts the names along: after the second of two names, attribute holds the first and
        // type the second.
        attribute.swap(type);
        type = lastName;
        inName = false;
        ++namesInARow;
        return;
    }
    // Needs two names just before it, so the four bytes after a single name, as in a channel list,
    // are not taken for a size.
    const bool sizeOfAValue = n == 4 && namesInARow >= 2;
    namesInARow = 0;
    inName = false;
    if (sizeOfAValue) {
        const int32_t size = littleEndian32(bytes);
        // position is still that of the size itself, hence the 4. In a file of 100 bytes, a size
        // at 40 may be at most 56.
        checkSize(size, fileSize - position - 4, "its value");
        valueEnd = position + 4 + uint64_t(size);
        previewNumbers = 0;
        return;
    }
    if (n != 4 || position >= valueEnd)
        return;
    const uint64_t valueLeft = valueEnd - position - 4;
    if (type == "stringvector")
        checkSize(littleEndian32(bytes), valueLeft, "a string of its value");
    else if (type == "preview" && previewNumbers < 2) {
        // The first two numbers are width and height. Pixels take 4 bytes each, and dividing the
        // limit rather than multiplying the product keeps the comparison within 64 bits.
        const uint32_t number = uint32_t(littleEndian32(bytes));
        if (++previewNumbers == 1)
            previewWidth = number;
        else if (uint64_t(previewWidth) * number > valueLeft / 4)
            throw Iex::InputExc("The header's preview image of " + std::to_string(previewWidth) +
                                " x " + std::to_string(number) + " pixels is larger than its " +
                                std::to_string(valueLeft) + " bytes.");
    }
}

void ZR_ExrInputStream::checkSize(int32_t size, uint64_t limit, const char *what) const
{
    if (size < 0 || uint64_t(size) > limit)
        throw Iex::InputExc("The header's attribute \"" + ZR_printable(attribute) + "\" gives " +
                            what + " " + std::to_string(size) + " bytes, and " +
                            std::to_string(limit) + " follow.");
}

uint64_t ZR_ExrInputStream::tellg() { return position; }

void ZR_ExrInputStream::seekg(uint64_t to)
{
    // A stream in a failed state would not seek, so its flags are cleared first.
    file.clear();
    file.seekg(std::streamoff(to));
    position = to;
    namesInARow = 0;
    inName = false;
}

void ZR_ExrInputStream::clear() { file.clear(); }
