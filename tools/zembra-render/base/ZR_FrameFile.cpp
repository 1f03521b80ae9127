/*
 * Checks on the one file behind a frame, each returning false with a message that starts with the
 * caller's label. Existence, claimed size, compression ratio and memory are separate tests, so a
 * reader can stop before it takes pixel memory. ZR_readWithinMemory wraps the reading itself and
 * turns a failed allocation into the same kind of message.
 */
#include "ZR_FrameFile.h"

#include "ZR_CanvasLimit.h"
#include "ZR_PrintableText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::string ZR_frameFileLabel(int frame, const std::string &path)
{
    return "frame " + std::to_string(frame) + ", " + ZR_quotedPath(path);
}

bool ZR_checkFrameFile(const std::string &label, const std::string &path, std::string &message)
{
    // With an error_code, status reports failure in its result instead of throwing. It follows
    // symbolic links, so a link to a regular file passes.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        message = label + ": no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        message = label + ": not a file";
        return false;
    }
    return true;
}

bool ZR_checkPictureSize(const std::string &label, uint64_t width, uint64_t height,
                         std::string &message)
{
    if (width == 0 || height == 0) {
        message = label + ": the picture is " + std::to_string(width) + " x " +
                  std::to_string(height) + ", which is empty";
        return false;
    }
    // Sides beyond any canvas are clamped, so the message still names them
    // as too large.
    const int64_t limit = int64_t(1) << 40;
    std::string problem;
    // Without the clamp, a width above the int64_t maximum would turn negative in the cast and
    // slip under the side limit.
    if (ZR_checkCanvas(int64_t(std::min<uint64_t>(width, uint64_t(limit))),
                       int64_t(std::min<uint64_t>(height, uint64_t(limit))), problem))
        return true;
    message = label + ": " + problem;
    return false;
}

bool ZR_checkDecodedSize(const std::string &label, uint64_t decodedBytes, uint64_t fileBytes,
                         uint64_t maxRatio, std::string &message)
{
    // Headers and a partial block may add a little to any ratio.
    constexpr uint64_t slack = 4096;
    // Dividing avoids the overflow that fileBytes * maxRatio could give; maxRatio must not be 0.
    // With a ratio of 1000, a 904 byte file may claim up to 5000999 bytes.
    if (decodedBytes / maxRatio <= fileBytes + slack)
        return true;
    message = label + ": the file claims " + std::to_string(decodedBytes) +
              " bytes of pixels, more than its " + std::to_string(fileBytes) + " bytes can hold";
    return false;
}

bool ZR_checkFrameMemory(const std::string &label, uint64_t bytes, std::string &message)
{
    if (bytes <= ZR_maxFrameMemory)
        return true;
    message = label + ": reading the frame takes " + std::to_string(bytes) +
              " bytes, more than the " + std::to_string(ZR_maxFrameMemory) + " a frame may take";
    return false;
}

// The text is built here so that what() only returns a pointer and can be noexcept.
ZR_FrameMemoryShortage::ZR_FrameMemoryShortage(const std::string &what, uint64_t bytes)
    : text("not enough memory for " + what + " (" + std::to_string(bytes) + " bytes)")
{
}

const char *ZR_FrameMemoryShortage::what() const noexcept { return text.c_str(); }

bool ZR_readWithinMemory(const std::string &label, std::string &message,
                         const std::function<bool()> &read)
{
    try {
        // A false from read passes through with whatever message read set; exceptions other than
        // std::bad_alloc reach the caller.
        return read();
    } catch (const ZR_FrameMemoryShortage &shortage) {
        message = label + ": " + shortage.what();
    } catch (const std::bad_alloc &) {
        message = label + ": cannot read the file: not enough memory";
    }
    return false;
}
