/*
 * Looks at a file's status, without opening it, before a LUT is loaded from it.
 */
#include "ZR_LutFile.h"

#include <sys/stat.h>

bool ZR_checkLutFile(const std::string &path, std::string &message)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return true;
    if (!S_ISREG(status.st_mode)) {
        message = "which is not a regular file";
        return false;
    }
    // The limit itself still passes: 268435456 bytes is accepted, one byte more is refused.
    if (uint64_t(status.st_size) > ZR_maxLutBytes) {
        message = "which is " + std::to_string(status.st_size) + " bytes, more than the " +
                  std::to_string(ZR_maxLutBytes) + " a LUT may take";
        return false;
    }
    return true;
}
