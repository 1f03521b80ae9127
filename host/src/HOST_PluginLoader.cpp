/*
 * Loads a driver plug-in from a shared library and lets it register its operators. The library is
 * opened, its four entry points are looked up and its kit version is compared before the
 * registration function receives the driver table, so a refused library never gets that call. A
 * refusal gives null and, if the caller passed a string, a message starting with the path; success
 * leaves the string as it was.
 */
#include <HOST/HOST_PluginLoader.h>

#include <dlfcn.h>

#include <cstring>

namespace {

template <typename Func>
Func lookUp(void *handle, const char *name)
{
    // dlsym gives an untyped address, null for an absent symbol. The cast checks nothing, so Func
    // must match the entry point's real signature.
    return reinterpret_cast<Func>(dlsym(handle, name));
}

}  // namespace

HOST_PluginLoader::HOST_PluginLoader(OP_OperatorTable *driverTable) : myDriverTable(driverTable) {}

HOST_PluginLoader::~HOST_PluginLoader() = default;

const char *HOST_PluginLoader::getKitVersion() { return "15.5"; }

const HOST_Plugin *HOST_PluginLoader::load(const char *path, std::string *message)
{
    const std::string where = std::string(path ? path : "") + ": ";
    auto refuse = [&](const std::string &why) -> const HOST_Plugin * {
        if (message)
            *message = where + why;
        return nullptr;
    };
    if (!path || !*path)
        return refuse("no library named");

    // Kept open on refusal too: closing a library that ran its static
    // constructors into the kit is not safe, and a refused library costs
    // only its mapping.
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror also clears it, so the text is fetched once and kept.
        const char *reason = dlerror();
        return refuse(std::string("cannot be opened: ") + (reason ? reason : "unknown reason"));
    }

    auto plugin = std::make_unique<HOST_Plugin>();
    plugin->path = path;
    plugin->handle = handle;
    plugin->dsoVersion = lookUp<HOST_DSOVersionFunc>(handle, "HoudiniDSOVersion");
    plugin->tagInfo = lookUp<HOST_TagInfoFunc>(handle, "HoudiniGetTagInfo");
    plugin->compilerVersion = lookUp<HOST_CompilerVersionFunc>(handle, "HoudiniCompilerVersion");
    plugin->newDriverOperator = lookUp<HOST_NewDriverOperatorFunc>(handle, "newDriverOperator");

    // Gathers every absent name so that one message lists them all. A comma in the list selects
    // the plural, as in "lacks the entry points HoudiniDSOVersion, newDriverOperator".
    std::string missing;
    auto note = [&missing](bool found, const char *name) {
        if (found)
            return;
        missing += missing.empty() ? "" : ", ";
        missing += name;
    };
    note(plugin->dsoVersion != nullptr, "HoudiniDSOVersion");
    note(plugin->tagInfo != nullptr, "HoudiniGetTagInfo");
    note(plugin->compilerVersion != nullptr, "HoudiniCompilerVersion");
    note(plugin->newDriverOperator != nullptr, "newDriverOperator");
    if (!missing.empty())
        return refuse("lacks the entry point" +
                      std::string(missing.find(',') == std::string::npos ? " " : "s ") + missing);

    // Starts as null so that an entry point that sets nothing is refused with "(none)". Otherwise
    // the text must equal the host's version exactly.
    const char *version = nullptr;
    plugin->dsoVersion(&version);
    if (!version || std::strcmp(version, getKitVersion()) != 0)
        return refuse(std::string("built against kit version ") +
                      (version ? "\"" + std::string(version) + "\"" : "(none)") +
                      ", this host is \"" + getKitVersion() + "\"");
    plugin->kitVersion = version;

    const char *tag = nullptr;
    plugin->tagInfo(&tag);
    // A null tag becomes an empty text, because a std::string cannot be assigned from null.
    plugin->buildTag = tag ? tag : "";
    plugin->compiler = plugin->compilerVersion();

    plugin->newDriverOperator(myDriverTable);
    myPlugins.push_back(std::move(plugin));
    return myPlugins.back().get();
}
