#include "ZR_OutputTarget.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows before it calls the chain a loop.
const int longestLinkChain = 40;

}  // namespace

std::string ZR_outputTarget(const std::string &output)
{
    fs::path at = output;
    for (int i = 0; i < longestLinkChain; ++i) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error)) || error)
            return at.string();
        const fs::path link = fs::read_symlink(at, error);
        if (error)
            return at.string();
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    return at.string();
}
