// zembra-render: renders a frame range of a compositing source through the
// Zembra driver, loaded as a plug-in the way the host loads it.

#include "ZR_FrameSource.h"
#include "ZR_Options.h"
#include "ZR_PlaneProvider.h"
#include "ZR_Progress.h"

#include <COP2/COP2_Node.h>
#include <HOST/HOST_PluginLoader.h>
#include <HOST/HOST_RenderDriver.h>
#include <HOST/HOST_Scene.h>
#include <OP/OP_Network.h>
#include <OP/OP_Operator.h>
#include <ROP/ROP_Node.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

const char programName[] = "zembra-render";

int failWith(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
    return 1;
}

// The last message the node attached, which says what ended the render.
std::string lastNodeMessage(const ROP_Node &node)
{
    const auto &errors = node.getErrors();
    return errors.empty() ? std::string("the render stopped without a message")
                          : errors.back().message;
}

int render(const ZR_Options &options)
{
    std::string message;
    std::unique_ptr<ZR_FrameSource> source =
        ZR_FrameSource::create(options.source, options.display, message);
    if (!source)
        return failWith(message);

    HOST_Scene scene;
    HOST_PluginLoader loader(scene.getDriverTable());
    const std::string pluginPath =
        options.plugin.empty() ? ZEMBRA_PLUGIN_PATH : options.plugin;
    if (!loader.load(pluginPath.c_str(), &message))
        return failWith(message);
    OP_Operator *type = scene.getDriverTable()->getOperator("zembra");
    if (!type)
        return failWith(pluginPath + ": the library adds no \"zembra\" node type");

    OP_Network *img = scene.getRoot()->createChild<OP_Network>("img");
    COP2_Node *comp = img->createChild<COP2_Node>("source");
    auto provider = std::make_shared<ZR_PlaneProvider>(std::move(source),
                                                       options.fps);
    comp->setPlaneProvider(provider);

    OP_Network *out = scene.getRoot()->createChild<OP_Network>("out");
    auto *driver = dynamic_cast<ROP_Node *>(out->createNode(type, "zembra1"));
    if (!driver)
        return failWith("the \"zembra\" node type made no driver node");
    driver->userSetString("cop2_path", "/img/source", 0);
    driver->userSetString("cop2_plane", options.plane.c_str(), 0);
    driver->userSetString("output_file", options.output.c_str(), 0);
    driver->userSetInt("gif_dither", options.dither ? 1 : 0, 0);

    ZR_Progress progress(stderr);
    const int total = options.frameEnd - options.frameStart + 1;
    int done = 0;
    driver->setScriptHook(ROP_PRE_FRAME_SCRIPT, [&](fpreal time) {
        progress.capturing(provider->frameAt(time), ++done, total);
        return true;
    });
    driver->setScriptHook(ROP_POST_RENDER_SCRIPT, [&](fpreal) {
        progress.writing(options.output);
        return true;
    });

    HOST_RenderDriver renderer(scene, options.fps);
    const auto started = std::chrono::steady_clock::now();
    const HOST_RenderOutcome outcome =
        renderer.render(*driver, options.frameStart, options.frameEnd);
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - started;
    progress.finish();

    if (!outcome.completed()) {
        // A plane the source could not give is the clearer reason.
        if (outcome.stop == HOST_RENDER_STOPPED_AT_FRAME &&
            !provider->lastMessage().empty())
            return failWith(provider->lastMessage());
        return failWith(lastNodeMessage(*driver));
    }

    std::error_code noFile;
    const auto bytes = std::filesystem::file_size(options.output, noFile);
    if (noFile)
        return failWith(options.output + ": the render ended without writing it");
    std::printf("%s\n",
                ZR_formatSummary(options.output, outcome.framesRendered,
                                 provider->lastWidth(), provider->lastHeight(),
                                 bytes, took.count())
                    .c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const ZR_ParsedOptions parsed = ZR_parseOptions(argc, argv);
    switch (parsed.action) {
    case ZR_ParsedOptions::Action::ShowHelp:
        std::printf("%s", parsed.text.c_str());
        return 0;
    case ZR_ParsedOptions::Action::Fail:
        std::fprintf(stderr, "%s: %s\n", programName, parsed.text.c_str());
        return parsed.exitCode();
    case ZR_ParsedOptions::Action::Render:
        break;
    }
    try {
        return render(parsed.options);
    } catch (const std::exception &e) {
        return failWith(e.what());
    }
}
