#include "ZR_Render.h"

#include "GIF_AvailableThreads.h"
#include "ZR_ByteCount.h"
#include "ZR_FifoOutput.h"
#include "ZR_FrameFile.h"
#include "ZR_FramePattern.h"
#include "ZR_OutputCheck.h"
#include "ZR_OutputDestination.h"
#include "ZR_PlaneProvider.h"
#include "ZR_PluginLocation.h"
#include "ZR_PrintableText.h"
#include "ZR_ProgramOutput.h"
#include "ZR_Progress.h"
#include "ZR_QualitySearch.h"
#include "ZR_SceneRate.h"
#include "ZR_SignalCleanup.h"
#include "ZR_SourceChain.h"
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
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

// The last message the node attached, which says what ended the render.
std::string lastNodeMessage(const ROP_Node &node)
{
    const auto &errors = node.getErrors();
    return errors.empty() ? std::string("the render stopped without a message")
                          : errors.back().message;
}

// The end of the message for a write that failed with error, which the
// node's fixed messages do not say: a limit or a reader is named as no
// fault of the disk or the frames. Empty when no write failed.
std::string writeFailureCause(int error)
{
    if (error == 0)
        return std::string();
    std::string cause = ": " + std::string(std::strerror(error));
    if (error == EFBIG)
        cause += " (the file-size limit)";
    else if (error == EPIPE)
        cause += " (the reader stopped reading)";
    return cause;
}

using Clock = std::chrono::steady_clock;

// One render, step by step, in the order ZR_render takes them. Its parts are
// declared in the order they must be made in, and are destroyed last first.
class Render {
public:
    // A render whose progress and messages name its output as `shown`
    // instead of by its path, when that is not empty: an encode into
    // ZR_ByteCount's pipe for the output's size.
    explicit Render(ZR_Options renderOptions, std::string shown = std::string())
        : options(std::move(renderOptions)), shownAs(std::move(shown))
    {
    }

    // The output as the progress line and the messages name it, once
    // staged.
    const std::string &shownOutput() const { return output; }

    // The output chosen, checked against what the render reads and staged;
    // false, with why, when it cannot be written.
    bool stageOutput(std::string &message)
    {
        const bool fromFiles = options.source != "demo";
        if (fromFiles && !ZR_FramePattern::parse(options.source, pattern, message))
            return false;
        if (!ZR_chooseOutputDestination(options.output, destination, message))
            return false;
        // From here on the output is the path that the checks, the readers and
        // the driver look at: standard output's, for "-".
        options.output = destination.path;
        if (!ZR_checkOutput(options.output, fromFiles ? &pattern : nullptr, options.frameStart,
                            options.frameEnd, options.frameStep, pluginPath, message))
            return false;
        if (!staged.stage(options.output, message))
            return false;
        output = shownAs.empty() ? ZR_printable(destination.shown, 4096) : shownAs;
        return true;
    }

    // The split of the threads, and of the frames' memory, between reading,
    // decoding and encoding.
    void chooseThreads()
    {
        budget = ZR_splitThreads(options.threads > 0
                                     ? options.threads
                                     : std::min(GIF_availableThreads(), int(ZR_maxThreads)),
                                 ZR_readingShare(options.coding.dither, options.scaleDivisor()));
        Imf::setGlobalThreadCount(budget.decoders);
        // One cap for the frames that more threads hold more of, read ahead or
        // encoding at once.
        frameMemory = ZR_splitFrameMemory(budget, ZR_maxFrameMemory);
    }

    // The chain of sources and the scene's rate, and the output opened when
    // it is a FIFO; false, with why, when the options ask for what cannot be
    // read.
    bool buildSource(std::string &message)
    {
        source = ZR_makeSource(options, message, &input);
        if (!source)
            return false;
        // Frame times follow the rate, so it is known before any frame is read.
        if (!ZR_chooseRate(options, rate, message))
            return false;
        options.fps = rate.fps;
        // Once every value is known to be good, so that a bad one is said at
        // once, and before any frame is read (the read-ahead starts with the
        // first), so that a FIFO nothing reads is said then and not after the
        // whole render.
        if (!fifo.open(options.output, destination.shown, message))
            return false;
        source =
            ZR_addRenderStages(std::move(source), options, budget.readers, frameMemory.reading);
        return true;
    }

    // The plug-in loaded and its driver node made, fed by the source; false,
    // with why, when the plug-in cannot make one.
    bool makeScene(std::string &message)
    {
        // The loader's message quotes the path it was given.
        if (!loader.load(pluginPath.c_str(), &message)) {
            message = ZR_printable(message, 4096);
            return false;
        }
        OP_Operator *type = scene.getDriverTable()->getOperator("zembra");
        if (!type) {
            message = ZR_printable(pluginPath, 4096) + ": the library adds no \"zembra\" node type";
            return false;
        }

        OP_Network *img = scene.getRoot()->createChild<OP_Network>("img");
        COP2_Node *comp = img->createChild<COP2_Node>("source");
        provider = std::make_shared<ZR_PlaneProvider>(std::move(source), options.fps);
        comp->setPlaneProvider(provider);

        OP_Network *out = scene.getRoot()->createChild<OP_Network>("out");
        driver = dynamic_cast<ROP_Node *>(out->createNode(type, "zembra1"));
        if (!driver) {
            message = "the \"zembra\" node type made no driver node";
            return false;
        }
        control = dynamic_cast<ROP_ZembraRenderControl *>(driver);
        if (!control) {
            message = "the \"zembra\" node type made a driver node without Zembra's controls";
            return false;
        }
        return true;
    }

    // The driver's controls and parameters, as the options and the budget
    // ask.
    void setDriver()
    {
        // The node's encoding threads and the memory of its frames in flight
        // are the budget's, whatever the environment asks; the kit has no call
        // for them, so they go through the node's own controls.
        control->setThreadCount(budget.encoderThreads);
        if (!budget.background)
            control->setBackgroundEncoding(false);
        else
            control->setEncodingMemory(int64(frameMemory.encoding));
        // The renderer's scripts only report progress, so the node need keep no
        // copy of the frames it encodes during the render.
        control->setCodingFixed(true);
        // No parameter of the node asks for alpha: a host's render keeps the
        // file its parameters alone make.
        control->setAlphaTransparency(options.coding.alpha);
        // Nor for the preview method's quality.
        control->setPreviewQuality(options.coding.quality);
        // The name tried out above, so that a folder that stops taking files
        // during the render fails it instead of having the earlier file
        // rewritten in place.
        control->setTemporaryName(staged.temporaryName());
        driver->userSetString("cop2_path", "/img/source", 0);
        driver->userSetString("cop2_plane", options.plane.c_str(), 0);
        driver->userSetString("output_file", staged.driverPath().c_str(), 0);
        const GIF_CodingOptions &coding = options.coding;
        driver->userSetInt("gif_dither", coding.dither ? 1 : 0, 0);
        driver->userSetInt("gif_playback", int(coding.playback), 0);
        driver->userSetInt("gif_tolerance", coding.tolerance, 0);
        driver->userSetInt("gif_crop", coding.crop ? 1 : 0, 0);
        driver->userSetInt("gif_colours", GIF_CodingOptions::colourItemOf(coding.depth), 0);
        driver->userSetInt("gif_method", int(coding.method), 0);
    }

    // The driver's scripts and the node's count of frames encoded report to
    // the progress line; the last frame's end is noted for the summary.
    void watchProgress()
    {
        total = options.frameCount();
        driver->setScriptHook(ROP_PRE_FRAME_SCRIPT, [this](fpreal time) {
            progress.capturing(provider->frameAt(time), ++done, total);
            return true;
        });
        control->setFramesEncodedCallback([this](int64 encoded) { progress.encoded(encoded); });
        started = Clock::now();
        lastFrame = started;
        driver->setScriptHook(ROP_POST_FRAME_SCRIPT, [this](fpreal) {
            lastFrame = Clock::now();
            return true;
        });
        driver->setScriptHook(ROP_POST_RENDER_SCRIPT, [this](fpreal) {
            if (fifo.readerGone()) {
                progress.finish();
                fifo.waitForReader();
            }
            progress.writing(output);
            return true;
        });
    }

    // The frames rendered through the driver; false, with why and the staged
    // file discarded, when the render stopped short.
    bool render(std::string &message)
    {
        HOST_RenderDriver renderer(scene, options.fps);
        try {
            outcome =
                renderer.render(*driver, options.frameStart, options.frameEnd, options.frameStep);
        } catch (const std::bad_alloc &) {
            progress.finish();
            message = "not enough memory for the render of " + std::to_string(done) +
                      " frames of " + std::to_string(provider->lastWidth()) + " x " +
                      std::to_string(provider->lastHeight()) + " pixels" + staged.discard();
            return false;
        }
        const Clock::time_point ended = Clock::now();
        took = ended - started;
        afterLastFrame = ended - lastFrame;
        progress.finish();
        if (outcome.completed())
            return true;
        // The file was whole; only its rename over the target failed.
        if (control->replaceFailed()) {
            message = staged.replaceFailure(control->writeError());
            return false;
        }
        message = stopReason() + staged.discard();
        return false;
    }

    // The node's file is in the output's place: what was staged for it is
    // done with.
    void commit() { staged.commit(); }

    // The summary printed; the program's exit code.
    int summarise()
    {
        // A device, FIFO or pipe took the bytes as they came and has no size to
        // show. With the GIF on standard output the summary goes with the
        // progress, to standard error.
        struct stat written;
        if (stat(staged.writtenPath().c_str(), &written) != 0)
            return ZR_failWith(output + ": the render ended without writing it");
        const bool sized = S_ISREG(written.st_mode);
        // The node's delays, as the file has them: a rate too slow for a delay
        // to hold plays shorter than the frames' times.
        const ROP_ZembraRenderControl::PlayedLength played = control->playedLength();
        return ZR_printOut(
            destination.standardOutput ? stderr : stdout,
            ZR_formatSummary(output, outcome.framesRendered, options.frameStart, options.frameEnd,
                             options.frameStep, provider->lastWidth(), provider->lastHeight(),
                             ZR_formatPlayback(options.coding.playback, played.hundredths,
                                               played.capped, options.frameStep, options.fps,
                                               rate.fromFiles),
                             sized ? uint64_t(written.st_size) : 0, sized,
                             ZR_formatCoding(options.coding, options.maxBytes), took.count(),
                             afterLastFrame.count(), input ? input->summary() : std::string()) +
                "\n",
            "summary");
    }

private:
    // Why a render that did not complete stopped.
    std::string stopReason() const
    {
        // A plane the source could not give is the clearer reason.
        std::string refused;
        if (outcome.stop == HOST_RENDER_STOPPED_AT_FRAME && provider->refusedLastPlane(refused))
            return refused;
        std::string reason = lastNodeMessage(*driver);
        if (outcome.stop == HOST_RENDER_STOPPED_AT_FRAME)
            reason += " (frame " + std::to_string(outcome.frame) + ")";
        else if (outcome.stop == HOST_RENDER_STOPPED_AT_END)
            reason += " (" + output + ", " + std::to_string(provider->lastWidth()) + " x " +
                      std::to_string(provider->lastHeight()) + ")";
        // Taken from the write that failed, not from what the process saw
        // before: the frame store's own file may have met the file-size
        // limit earlier and gone on in memory.
        return reason + writeFailureCause(control->writeError());
    }

    ZR_Options options;
    const std::string shownAs;
    const std::string pluginPath = options.plugin.empty() ? ZR_defaultPluginPath() : options.plugin;
    ZR_FramePattern pattern;
    ZR_OutputDestination destination;
    ZR_StagedOutput staged;
    std::string output;
    // Declared before the scene, so that the reader sees the end only once
    // the driver has closed its file.
    ZR_FifoOutput fifo;
    ZR_ThreadBudget budget;
    ZR_FrameMemorySplit frameMemory;
    std::shared_ptr<const ZR_InputSpace> input;
    std::unique_ptr<ZR_FrameSource> source;
    ZR_SceneRate rate;
    // Declared before the scene: the driver's encoding thread reports to it
    // until the driver is destroyed with the scene.
    ZR_Progress progress{stderr};
    HOST_Scene scene;
    HOST_PluginLoader loader{scene.getDriverTable()};
    std::shared_ptr<ZR_PlaneProvider> provider;
    ROP_Node *driver = nullptr;
    ROP_ZembraRenderControl *control = nullptr;
    int64_t total = 0;
    int64_t done = 0;
    Clock::time_point started;
    Clock::time_point lastFrame;
    HOST_RenderOutcome outcome;
    std::chrono::duration<double> took{};
    std::chrono::duration<double> afterLastFrame{};
};

// A render whose output is staged, up to its file in place: 0, or the exit
// code of a failure, with its reason printed.
int renderStaged(Render &render)
{
    std::string message;
    render.chooseThreads();
    if (!render.buildSource(message))
        return ZR_failWith(message, ZR_badValue);
    if (!render.makeScene(message))
        return ZR_failWith(message);
    render.setDriver();
    render.watchProgress();
    if (!render.render(message))
        return ZR_failWith(message);
    render.commit();
    return 0;
}

// The render encoded at the quality into a pipe that counts its bytes,
// shown as the output; 0 with bytes set, or the exit code of a failure.
int countBytes(ZR_Options options, int32_t quality, const std::string &shown, uint64_t &bytes)
{
    ZR_ByteCount count;
    std::string message;
    if (!count.start(message))
        return ZR_failWith(message);
    options.output = count.path();
    options.coding.quality = quality;
    {
        // Gone before the count ends: the render holds the pipe open until
        // then.
        Render trial(options, shown + " at quality " + std::to_string(quality));
        if (!trial.stageOutput(message))
            return ZR_failWith(message, ZR_badValue);
        if (const int failed = renderStaged(trial))
            return failed;
    }
    bytes = count.finish();
    return 0;
}

}  // namespace

int ZR_render(ZR_Options options)
{
    std::string message;
    if (options.maxBytes > 0) {
        // The output is checked before any encode, which would otherwise all
        // be spent before it is refused; the kit has one scene at a time, so
        // the check's render goes before the trials' come.
        std::string shown;
        {
            Render check(options);
            if (!check.stageOutput(message))
                return ZR_failWith(message, ZR_badValue);
            shown = check.shownOutput();
        }
        const uint64_t limit = uint64_t(options.maxBytes);
        int failed = 0;
        ZR_QualityFit fit;
        const auto trial = [&](int32_t quality, uint64_t &bytes) {
            failed = countBytes(options, quality, shown, bytes);
            return failed == 0;
        };
        if (!ZR_searchQuality(options.coding.quality, limit, trial, fit))
            return failed;
        if (!fit.fits)
            return ZR_failWith(shown + ": " + std::to_string(fit.lowestBytes) +
                               " bytes at quality " + std::to_string(fit.lowestTried) +
                               ", more than the " + std::to_string(limit) +
                               " of --max-bytes; nothing was written");
        options.coding.quality = fit.quality;
    }
    Render render(std::move(options));
    if (!render.stageOutput(message))
        return ZR_failWith(message, ZR_badValue);
    if (const int failed = renderStaged(render))
        return failed;
    return render.summarise();
}
