#include "ZR_PluginLocation.h"

#include <filesystem>
#include <system_error>

std::string
ZR_defaultPluginPath()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return ZEMBRA_BUILT_PLUGIN;
    const fs::path folder = program.parent_path();
    if (fs::equivalent(folder, ZEMBRA_BUILD_FOLDER, error))
        return ZEMBRA_BUILT_PLUGIN;
    // Relative to the program's bin folder unless the install put the module
    // at an absolute path.
    const fs::path installed = ZEMBRA_INSTALLED_PLUGIN;
    return (installed.is_absolute() ? installed : folder / installed)
        .lexically_normal()
        .string();
}
