#include "ZR_LutFile.h"

#include <sys/stat.h>

std::string
ZR_lutFileProblem(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return std::string();
    if (!S_ISREG(status.st_mode))
        return "which is not a regular file";
    if (uint64_t(status.st_size) > ZR_maxLutBytes)
        return "which is " + std::to_string(status.st_size) + " bytes, more than the " +
               std::to_string(ZR_maxLutBytes) + " a LUT may take";
    return std::string();
}
