/*
 * Reads the link to the running program's own file and tests two configured paths against its
 * folder, taking the first that exists.
 */
#include "ZR_PluginLocation.h"

#include <filesystem>
#include <system_error>

std::string ZR_defaultPluginPath()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // An unreadable link leaves the folder empty, so relative paths are then looked up from the
    // working directory.
    const fs::path folder = error ? fs::path() : program.parent_path();
    auto near = [&folder](const fs::path &relative) {
        return (relative.is_absolute() ? relative : folder / relative).lexically_normal();
    };
    const fs::path installed = near(ZEMBRA_INSTALLED_PLUGIN);
    if (fs::exists(installed, error))
        return installed.string();
    const fs::path built = near(ZEMBRA_BUILT_PLUGIN);
    if (fs::exists(built, error))
        return built.string();
    return installed.string();
}
