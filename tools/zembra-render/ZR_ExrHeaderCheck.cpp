#include "ZR_ExrHeaderCheck.h"

#include "ZR_PrintableText.h"

namespace
{

const unsigned char exrMagic[4] = {0x76, 0x2f, 0x31, 0x01};
// Bit of the version field, above the version number in its low byte.
const uint32_t multiPartFlag = 0x1000;
// Longest attribute and type names the library reads, without their null
// byte, whether or not the version field announces long names.
const size_t longestName = 255;

bool readUint32(std::istream &in, uint32_t &value)
{
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char *>(bytes), 4))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
            uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// A name up to its null byte; false when none ends within `longest` bytes.
bool readName(std::istream &in, size_t longest, std::string &name)
{
    name.clear();
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            return false;
        if (c == 0)
            return true;
        if (name.size() == longest)
            return false;
        name += char(c);
    }
}

struct Walk
{
    std::istream &in;
    uint64_t fileSize;
    std::string &why;

    uint64_t left() { return fileSize - uint64_t(in.tellg()); }

    bool refuse(const std::string &text)
    {
        why = text;
        return false;
    }

    bool tooLarge(const std::string &attribute, const char *what,
                  uint32_t size, uint64_t limit)
    {
        return refuse("the header's attribute \"" + ZR_printable(attribute) +
                      "\" gives " + what + " " +
                      std::to_string(int32_t(size)) + " bytes, and " +
                      std::to_string(limit) + " follow");
    }

    // Checks the sizes inside a value of `size` bytes at the read position.
    bool checkValue(const std::string &attribute, const std::string &type,
                    uint32_t size)
    {
        if (type == "stringvector") {
            uint64_t valueLeft = size;
            uint32_t length = 0;
            while (valueLeft >= 4 && readUint32(in, length)) {
                valueLeft -= 4;
                if (int32_t(length) < 0 || length > valueLeft)
                    return tooLarge(attribute, "a string of its value", length,
                                    valueLeft);
                in.seekg(std::streamoff(length), std::ios::cur);
                valueLeft -= length;
            }
        } else if (type == "preview" && size >= 8) {
            uint32_t width = 0;
            uint32_t height = 0;
            if (readUint32(in, width) && readUint32(in, height) &&
                uint64_t(width) * height > (uint64_t(size) - 8) / 4)
                return refuse("the header's preview image of " +
                              std::to_string(width) + " x " +
                              std::to_string(height) +
                              " pixels is larger than its " +
                              std::to_string(size - 8) + " bytes");
        }
        return true;
    }
};

}

bool ZR_checkExrHeaders(std::istream &in, uint64_t fileSize, std::string &why)
{
    in.clear();
    in.seekg(0);
    unsigned char magic[4];
    uint32_t version = 0;
    if (!in.read(reinterpret_cast<char *>(magic), 4) ||
        !std::equal(magic, magic + 4, exrMagic) || !readUint32(in, version))
        return true;
    const bool multiPart = (version & multiPartFlag) != 0;

    Walk walk{in, fileSize, why};
    std::string attribute;
    std::string type;
    for (bool firstInHeader = true;;) {
        if (!readName(in, longestName, attribute))
            return true;
        if (attribute.empty()) {
            // An empty name ends a header; in a multi-part file a second one
            // in a row ends the list of headers.
            if (!multiPart || firstInHeader)
                return true;
            firstInHeader = true;
            continue;
        }
        firstInHeader = false;
        uint32_t size = 0;
        if (!readName(in, longestName, type) || !readUint32(in, size))
            return true;
        const uint64_t follow = walk.left();
        if (int32_t(size) < 0 || size > follow)
            return walk.tooLarge(attribute, "its value", size, follow);
        const std::streampos valueStart = in.tellg();
        if (!walk.checkValue(attribute, type, size))
            return false;
        in.clear();
        in.seekg(valueStart + std::streamoff(size));
    }
}
