/*
 * Feeds OpenEXR from a file whose headers have been checked first. The constructor measures the
 * file, runs the check and rewinds; read() and seekg() then move position along with the stream,
 * which lets read() bound a request before touching the file.
 */
#include "ZR_ExrInputStream.h"

#include "ZR_ExrHeaderCheck.h"

#include <Iex.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

ZR_ExrInputStream::ZR_ExrInputStream(const std::string &path)
    : Imf::IStream(path.c_str()), file(path, std::ios::binary)
{
    if (!file)
        throw Iex::InputExc(std::string("cannot open the file: ") + std::strerror(errno));
    file.seekg(0, std::ios::end);
    fileSize = uint64_t(file.tellg());
    std::string why;
    if (!ZR_checkExrHeaders(file, fileSize, why))
        throw Iex::InputExc(why);
    // The check may stop with failbit set, and seekg would then not move.
    file.clear();
    file.seekg(0);
}

bool
ZR_ExrInputStream::read(char c[], int n)
{
    // After a seek past the end this gives 0 instead of wrapping.
    const uint64_t left = fileSize - std::min(position, fileSize);
    if (n < 0 || uint64_t(n) > left)
        throw Iex::InputExc("Early end of file: " + std::to_string(n) +
                            " bytes requested, " + std::to_string(left) + " left.");
    if (!file.read(c, n))
        throw Iex::InputExc("Error reading the file.");
    position += uint64_t(n);
    return true;
}

uint64_t
ZR_ExrInputStream::tellg()
{
    return position;
}

void
ZR_ExrInputStream::seekg(uint64_t to)
{
    file.clear();
    file.seekg(std::streamoff(to));
    position = to;
}

void
ZR_ExrInputStream::clear()
{
    file.clear();
}
