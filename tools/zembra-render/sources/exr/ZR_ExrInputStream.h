#pragma once

#include <ImfIO.h>

#include <cstdint>
#include <fstream>
#include <string>

// An OpenEXR file as the library reads it, refusing the sizes in a header
// that the file cannot hold. The library takes an attribute's stated size
// in memory before it reads the value (so 20 bytes can ask for 2 GB), and
// so it does with the length of each string of a string-vector attribute
// and the pixels of a preview image. It reads every header name byte by
// byte up to its null byte and then, for an attribute, the type's name the
// same way and the value's size in four bytes; the stream knows a size by
// that pattern and throws, as for a short file, when it exceeds what
// follows in the file (or, inside a value, what is left of the value).
class ZR_ExrInputStream : public Imf::IStream {
public:
    // Throws Iex::InputExc, naming the system's reason, when the file
    // cannot be opened.
    explicit ZR_ExrInputStream(const std::string &path);

    bool read(char c[], int n) override;
    uint64_t tellg() override;
    void seekg(uint64_t position) override;
    void clear() override;

private:
    void checkSize(int32_t size, uint64_t limit, const char *what) const;
    void follow(const char *bytes, int n);

    std::ifstream file;
    uint64_t fileSize = 0;
    uint64_t position = 0;

    // Names read to their null byte one after the other, with no other
    // read between them, and the last two of them.
    int namesInARow = 0;
    bool inName = false;
    std::string name;
    std::string lastName;
    std::string attribute;
    std::string type;
    // Where the value of the attribute last seen ends.
    uint64_t valueEnd = 0;
    // Four-byte numbers read of a preview image's value so far.
    int previewNumbers = 0;
    uint32_t previewWidth = 0;
};
