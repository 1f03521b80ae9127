/*
 * Picks the file kind from what follows the last dot of the pattern's file name, ignoring case.
 * The pattern's text is judged as written, so a frame variable there counts as no ending and gives
 * OpenEXR. An unlisted ending sets the message and leaves kind as it was.
 */
#include "ZR_FileKind.h"

#include "ZR_PrintableText.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowerCase(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, so each byte is passed as an
    // unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// True when nothing after the last '.' names a kind: the frame number of a
// pattern, or the digits of a frame a name without variables stands for.
bool isNoEnding(const std::string &ending)
{
    if (ending.empty())
        return true;
    if (ending.find_first_of("$#%") != std::string::npos)
        return true;
    return std::all_of(ending.begin(), ending.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

bool ZR_fileKindOf(const ZR_FramePattern &pattern, ZR_FileKind &kind, std::string &message)
{
    const std::string &text = pattern.text();
    // Directories are cut off first; otherwise the dot in "v1.2/shot" would make "2/shot" the
    // ending.
    const size_t slash = text.rfind('/');
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string ending = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (dot == std::string::npos || isNoEnding(ending)) {
        kind = ZR_FileKind::OpenExr;
        return true;
    }

    const std::string lower = lowerCase(ending);
    if (lower == "exr")
        kind = ZR_FileKind::OpenExr;
    else if (lower == "png")
        kind = ZR_FileKind::Png;
    else if (lower == "tif" || lower == "tiff")
        kind = ZR_FileKind::Tiff;
    else if (lower == "jpg" || lower == "jpeg")
        kind = ZR_FileKind::Jpeg;
    else {
        message = "unsupported file kind ." + ZR_printable(ending) +
                  ": zembra-render reads OpenEXR, PNG, TIFF and JPEG";
        return false;
    }
    return true;
}
