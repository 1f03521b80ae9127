// zembra-render: renders a frame range of a compositing source through the
// Zembra driver, loaded as a plug-in the way the host loads it.

#include "ZR_AvailableCpus.h"
#include "ZR_FrameFile.h"
#include "ZR_FramePattern.h"
#include "ZR_FrameRange.h"
#include "ZR_FrameSource.h"
#include "ZR_Options.h"
#include "ZR_OutputCheck.h"
#include "ZR_OutputDestination.h"
#include "ZR_PlaneProvider.h"
#include "ZR_PluginLocation.h"
#include "ZR_PrintableText.h"
#include "ZR_Progress.h"
#include "ZR_ReadAheadSource.h"
#include "ZR_SignalCleanup.h"
#include "ZR_StagedOutput.h"
#include "ZR_ThreadBudget.h"

#include <COP2/COP2_Node.h>
#include <HOST/HOST_PluginLoader.h>
#include <HOST/HOST_RenderDriver.h>
#include <HOST/HOST_Scene.h>
#include <OP/OP_Network.h>
#include <OP/OP_Operator.h>
#include <ROP/ROP_Node.h>
#include <ROP_ZembraRenderControl.h>

#include <ImfThreading.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

const char programName[] = "zembra-render";

// Exit codes: 1 for a render that failed, 2 for a bad option or value.
const int renderFailed = 1;
const int badValue = 2;

int failWith(const std::string &message, int code = renderFailed)
{
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
    return code;
}

// A standard stream the renderer was started without is given a stand-in,
// so that the descriptor is not handed to the output file (whose bytes the
// summary would then overwrite). Standard output gets one that refuses
// writes, so that the summary still fails as it would have.
void holdStandardDescriptors()
{
    const int flags[] = {O_RDONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", flags[fd]);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// The last message the node attached, which says what ended the render.
std::string lastNodeMessage(const ROP_Node &node)
{
    const auto &errors = node.getErrors();
    return errors.empty() ? std::string("the render stopped without a message")
                          : errors.back().message;
}

// Prints the summary or the help, which scripts read as the run's result:
// failing to print it fails the run.
int printOut(std::FILE *to, const std::string &text, const char *what)
{
    errno = 0;
    if (std::fputs(text.c_str(), to) < 0 || std::fflush(to) != 0 || std::ferror(to))
        return failWith(std::string("cannot print the ") + what + ": " +
                        (errno ? std::strerror(errno) : "write error"));
    return 0;
}

int render(ZR_Options options)
{
    const std::string pluginPath = options.plugin.empty() ? ZR_defaultPluginPath() : options.plugin;

    std::string message;
    ZR_FramePattern pattern;
    const bool fromFiles = options.source != "demo";
    if (fromFiles && !ZR_FramePattern::parse(options.source, pattern, message))
        return failWith(message, badValue);
    ZR_OutputDestination destination;
    if (!ZR_chooseOutputDestination(options.output, destination, message))
        return failWith(message, badValue);
    // From here on the output is the path that the checks, the readers and
    // the driver look at: standard output's, for "-".
    options.output = destination.path;
    const std::string outputProblem =
        ZR_outputProblem(options.output, fromFiles ? &pattern : nullptr, options.frameStart,
                         options.frameEnd, pluginPath);
    if (!outputProblem.empty())
        return failWith(outputProblem, badValue);
    ZR_StagedOutput staged;
    if (!staged.stage(options.output, message))
        return failWith(message, badValue);
    const std::string output = ZR_printable(destination.shown, 4096);

    const ZR_ThreadBudget budget = ZR_splitThreads(
        options.threads > 0 ? options.threads : std::min(ZR_availableCpus(), int(ZR_maxThreads)),
        ZR_readingShare(options.dither, options.scale));
    Imf::setGlobalThreadCount(budget.decoders);
    std::shared_ptr<const ZR_InputSpace> input;
    std::unique_ptr<ZR_FrameSource> source =
        ZR_FrameSource::create(options, message, &input);
    if (!source)
        return failWith(message, badValue);
    if (budget.readers > 0)
        source = std::make_unique<ZR_ReadAheadSource>(
            std::move(source), options.plane, options.frameStart, options.frameEnd,
            budget.readers, ZR_maxFrameMemory);

    // Declared before the scene: the driver's encoding thread reports to it
    // until the driver is destroyed with the scene.
    ZR_Progress progress(stderr);
    HOST_Scene scene;
    HOST_PluginLoader loader(scene.getDriverTable());
    // The loader's message quotes the path it was given.
    if (!loader.load(pluginPath.c_str(), &message))
        return failWith(ZR_printable(message, 4096));
    OP_Operator *type = scene.getDriverTable()->getOperator("zembra");
    if (!type)
        return failWith(ZR_printable(pluginPath, 4096) +
                        ": the library adds no \"zembra\" node type");

    OP_Network *img = scene.getRoot()->createChild<OP_Network>("img");
    COP2_Node *comp = img->createChild<COP2_Node>("source");
    auto provider = std::make_shared<ZR_PlaneProvider>(std::move(source), options.fps);
    comp->setPlaneProvider(provider);

    OP_Network *out = scene.getRoot()->createChild<OP_Network>("out");
    auto *driver = dynamic_cast<ROP_Node *>(out->createNode(type, "zembra1"));
    if (!driver)
        return failWith("the \"zembra\" node type made no driver node");
    // The node's encoding threads are the budget's, whatever the
    // environment asks; the kit has no call for them, so they go through the
    // node's own controls.
    auto *control = dynamic_cast<ROP_ZembraRenderControl *>(driver);
    if (!control)
        return failWith("the \"zembra\" node type made a driver node without Zembra's controls");
    control->setThreadCount(budget.encoderThreads);
    if (!budget.background)
        control->setBackgroundEncoding(false);
    driver->userSetString("cop2_path", "/img/source", 0);
    driver->userSetString("cop2_plane", options.plane.c_str(), 0);
    driver->userSetString("output_file", staged.driverPath().c_str(), 0);
    driver->userSetInt("gif_dither", options.dither ? 1 : 0, 0);
    driver->userSetInt("gif_playback", int(options.playback), 0);
    driver->userSetInt("gif_tolerance", options.tolerance, 0);
    driver->userSetInt("gif_crop", options.crop ? 1 : 0, 0);
    // The menu's item n is a table of 2^(8 - n) entries.
    int colourItem = 0;
    while ((256 >> colourItem) > options.colours)
        ++colourItem;
    driver->userSetInt("gif_colours", colourItem, 0);

    const int64_t total = options.frameCount();
    int64_t done = 0;
    driver->setScriptHook(ROP_PRE_FRAME_SCRIPT, [&](fpreal time) {
        progress.capturing(provider->frameAt(time), ++done, total);
        return true;
    });
    control->setFramesEncodedCallback([&progress](int64 encoded) { progress.encoded(encoded); });
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Clock::time_point lastFrame = started;
    driver->setScriptHook(ROP_POST_FRAME_SCRIPT, [&lastFrame](fpreal) {
        lastFrame = Clock::now();
        return true;
    });
    driver->setScriptHook(ROP_POST_RENDER_SCRIPT, [&](fpreal) {
        progress.writing(output);
        return true;
    });

    HOST_RenderDriver renderer(scene, options.fps);
    HOST_RenderOutcome outcome;
    try {
        outcome = renderer.render(*driver, options.frameStart, options.frameEnd);
    } catch (const std::bad_alloc &) {
        progress.finish();
        return failWith("not enough memory for the render of " + std::to_string(done) +
                        " frames of " + std::to_string(provider->lastWidth()) + " x " +
                        std::to_string(provider->lastHeight()) + " pixels" +
                        staged.discard());
    }
    const Clock::time_point ended = Clock::now();
    const std::chrono::duration<double> took = ended - started;
    const std::chrono::duration<double> afterLastFrame = ended - lastFrame;
    progress.finish();

    if (!outcome.completed()) {
        // A plane the source could not give is the clearer reason.
        if (outcome.stop == HOST_RENDER_STOPPED_AT_FRAME && !provider->lastMessage().empty())
            return failWith(provider->lastMessage() + staged.discard());
        std::string reason = lastNodeMessage(*driver);
        if (outcome.stop == HOST_RENDER_STOPPED_AT_FRAME)
            reason += " (frame " + std::to_string(outcome.frame) + ")";
        else if (outcome.stop == HOST_RENDER_STOPPED_AT_END)
            reason += " (" + output + ", " + std::to_string(provider->lastWidth()) + " x " +
                      std::to_string(provider->lastHeight()) + ")";
        // The writer's messages are fixed; a write the file-size limit
        // refused is named, as it is no fault of the disk or the frames.
        if (ZR_fileSizeLimitReached())
            reason += ": " + std::string(std::strerror(EFBIG)) + " (the file-size limit)";
        else if (ZR_streamReaderGone())
            reason += ": " + std::string(std::strerror(EPIPE)) + " (the reader stopped reading)";
        return failWith(reason + staged.discard());
    }
    if (!staged.commit(message))
        return failWith(message);

    // A device, FIFO or pipe took the bytes as they came and has no size to
    // show. With the GIF on standard output the summary goes with the
    // progress, to standard error.
    struct stat written;
    if (stat(staged.writtenPath().c_str(), &written) != 0)
        return failWith(output + ": the render ended without writing it");
    const bool sized = S_ISREG(written.st_mode);
    return printOut(destination.standardOutput ? stderr : stdout,
                    ZR_formatSummary(output, outcome.framesRendered,
                                     options.frameStart, options.frameEnd,
                                     provider->lastWidth(), provider->lastHeight(),
                                     ZR_formatPlayback(options.playback,
                                                       outcome.framesRendered, options.fps),
                                     sized ? uint64_t(written.st_size) : 0, sized, took.count(),
                                     afterLastFrame.count(),
                                     input ? input->summary() : std::string()) +
                        "\n",
                    "summary");
}

} // namespace

int main(int argc, char **argv)
{
    holdStandardDescriptors();
    const ZR_ParsedOptions parsed = ZR_parseOptions(argc, argv);
    switch (parsed.action) {
    case ZR_ParsedOptions::Action::ShowHelp:
        return printOut(stdout, parsed.text, "help");
    case ZR_ParsedOptions::Action::Fail:
        return failWith(parsed.text, parsed.exitCode());
    case ZR_ParsedOptions::Action::Render:
        break;
    }
    std::string message;
    if (!ZR_startSignalCleanup(message))
        return failWith(message);
    try {
        // Without --frames, a sequence renders the frames it has on disk.
        ZR_Options options = parsed.options;
        if (!ZR_chooseFrames(parsed.options, options.frameStart, options.frameEnd, message))
            return failWith(message);
        return render(options);
    } catch (const std::bad_alloc &) {
        return failWith("not enough memory for the render");
    } catch (const std::exception &e) {
        return failWith(e.what());
    }
}
