#pragma once

#include <HOST/HOST_PluginEntryPoints.h>
#include <SYS/SYS_Visibility.h>

#include <memory>
#include <string>
#include <vector>

class OP_OperatorTable;

// One plug-in library the loader accepted, with its entry points.
struct HOST_Plugin {
    std::string path;
    void *handle;
    HOST_DSOVersionFunc dsoVersion;
    HOST_TagInfoFunc tagInfo;
    HOST_CompilerVersionFunc compilerVersion;
    HOST_NewDriverOperatorFunc newDriverOperator;
    // What the library's describing entry points gave at loading.
    std::string kitVersion;
    std::string buildTag;
    int compiler;
};

// The host's plug-in loader. It opens a library by path, looks up the four
// entry points, checks that the library was built against this kit's version
// and lets it add its node types to the driver table.
//
// Libraries stay loaded for the loader's life and beyond: the nodes and
// operators they made may outlive it, and their code must stay in place.
class SYS_API HOST_PluginLoader {
public:
    explicit HOST_PluginLoader(OP_OperatorTable *driverTable);
    ~HOST_PluginLoader();

    HOST_PluginLoader(const HOST_PluginLoader &) = delete;
    HOST_PluginLoader &operator=(const HOST_PluginLoader &) = delete;

    // The accepted library, after its newDriverOperator ran with the driver
    // table; null with one line naming the library and what is wrong in
    // message when the library cannot be opened, lacks an entry point or was
    // built against another kit version.
    const HOST_Plugin *load(const char *path, std::string *message);

    const std::vector<std::unique_ptr<HOST_Plugin>> &getPlugins() const { return myPlugins; }

    // The kit version this loader accepts: "15.5".
    static const char *getKitVersion();

private:
    OP_OperatorTable *myDriverTable;
    std::vector<std::unique_ptr<HOST_Plugin>> myPlugins;
};
