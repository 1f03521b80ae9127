#ifndef ZR_EXRINPUTSTREAM_H
#define ZR_EXRINPUTSTREAM_H

#include <ImfIO.h>

#include <cstdint>
#include <fstream>
#include <string>

// An OpenEXR file as the library reads it, refusing before the library
// starts any header whose sizes the file cannot hold (ZR_checkExrHeaders),
// and any read past the end of the file, as for a short file.
class ZR_ExrInputStream : public Imf::IStream
{
public:
    // Throws Iex::InputExc, naming the system's reason, when the file
    // cannot be opened, or the header check's reason when its sizes are
    // larger than the file.
    explicit ZR_ExrInputStream(const std::string &path);

    bool read(char c[], int n) override;
    uint64_t tellg() override;
    void seekg(uint64_t position) override;
    void clear() override;

private:
    std::ifstream file;
    uint64_t fileSize = 0;
    uint64_t position = 0;
};

#endif
