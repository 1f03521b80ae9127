/*
 * Builds the chain of frame sources a render pulls its planes through, each stage owning the one
 * it wraps. ZR_makeSource goes from the file reader or the demo through scaling to the colour
 * stage, and returns null with a message as soon as a step fails. ZR_addRenderStages then wraps
 * the result with alpha and reading ahead. Asking the outermost stage for a plane therefore runs
 * the work of the stages inside it.
 */
#include "ZR_SourceChain.h"

#include "ZR_AlphaSource.h"
#include "ZR_DemoSource.h"
#include "ZR_DisplaySource.h"
#include "ZR_ExrSequenceSource.h"
#include "ZR_FileKind.h"
#include "ZR_ImageSequenceSource.h"
#include "ZR_JpegReader.h"
#include "ZR_OcioSource.h"
#include "ZR_OutputCheck.h"
#include "ZR_PngReader.h"
#include "ZR_ReadAheadSource.h"
#include "ZR_ScaledSource.h"
#include "ZR_TiffReader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Without scaling the source is handed back as it came, so an unscaled render passes through no
// extra stage.
std::unique_ptr<ZR_FrameSource> scaled(std::unique_ptr<ZR_FrameSource> source,
                                       const ZR_Scaling &scaling)
{
    if (scaling.any())
        return ZR_ScaledSource::create(std::move(source), scaling);
    return source;
}

// The reader of the pattern's files, at the size scaling asks for. OpenEXR
// files are reduced as their rows are read, since a display window may be
// far larger than what the file holds; the others are read whole first.
std::unique_ptr<ZR_FrameSource> fileSource(const ZR_FramePattern &pattern, ZR_FileKind kind,
                                           const ZR_Scaling &scaling)
{
    std::unique_ptr<ZR_FrameSource> source;
    switch (kind) {
    case ZR_FileKind::Png:
        source = std::make_unique<ZR_ImageSequenceSource>(pattern, ZR_readPngFile);
        break;
    case ZR_FileKind::Tiff:
        source = std::make_unique<ZR_ImageSequenceSource>(pattern, ZR_readTiffFile);
        break;
    case ZR_FileKind::Jpeg:
        source = std::make_unique<ZR_ImageSequenceSource>(pattern, ZR_readJpegFile);
        break;
    case ZR_FileKind::OpenExr:
        // Returns past the scaled() call below, because this reader already applies the scaling;
        // wrapping it as well would reduce the frames twice.
        return std::make_unique<ZR_ExrSequenceSource>(pattern, UINT64_MAX, scaling);
    }
    return scaled(std::move(source), scaling);
}

}  // namespace

std::unique_ptr<ZR_FrameSource> ZR_makeSource(const ZR_Options &options, std::string &message,
                                              std::shared_ptr<const ZR_InputSpace> *input)
{
    // Cleared before anything can return, so that a failure, the demo, raw display and the
    // built-in transfer all leave the caller with null.
    if (input)
        input->reset();
    const bool demo = options.source == "demo";
    // A maximum size wins over a factor when both are set, and a zero denominator means that no
    // factor was given.
    const ZR_Scaling scaling =
        options.maxSize ? ZR_Scaling::toMaxSize(options.maxSize)
        : options.scaleDenominator
            ? ZR_Scaling::byFactor(options.scaleNumerator, options.scaleDenominator)
            : ZR_Scaling();
    std::unique_ptr<ZR_FrameSource> source;
    std::string firstFile;
    if (demo)
        source = scaled(std::make_unique<ZR_DemoSource>(), scaling);
    else {
        ZR_FramePattern pattern;
        ZR_FileKind kind;
        if (!ZR_FramePattern::parse(options.source, pattern, message) ||
            !ZR_fileKindOf(pattern, kind, message))
            return nullptr;
        source = fileSource(pattern, kind, scaling);
        // Rules that match folders see the path a viewer opening the file
        // would; no link is followed.
        std::error_code failed;
        // With an error code given, a current folder that cannot be found is reported through it;
        // the path as expanded then serves instead.
        firstFile = std::filesystem::absolute(pattern.expand(options.frameStart), failed).string();
        if (failed)
            firstFile = pattern.expand(options.frameStart);
    }

    // --ocio comes before the environment, and an OCIO variable that is set but empty counts as no
    // configuration.
    std::string config = options.ocio;
    if (config.empty())
        if (const char *fromEnvironment = std::getenv("OCIO"))
            config = fromEnvironment;
    // Tested before the return for the demo and raw display, so a colour option without a
    // configuration fails there too. When both options are given, the message names --view.
    if (config.empty() && (!options.colourSpace.empty() || !options.view.empty())) {
        message = std::string(options.view.empty() ? "--colorspace" : "--view") +
                  " needs an OpenColorIO configuration: give --ocio FILE or "
                  "set OCIO";
        return nullptr;
    }
    // Leaves before the configuration is opened, so a broken one cannot fail a render that does
    // not use it.
    if (demo || options.display == ZR_Display::Raw)
        return source;
    if (config.empty())
        return std::make_unique<ZR_DisplaySource>(std::move(source));

    std::unique_ptr<ZR_OcioTransform> transform =
        ZR_OcioTransform::open(config, options.colourSpace, options.view, firstFile, message);
    if (!transform)
        return nullptr;
    // The check has to wait until the transform is open, as only then is it known which files the
    // configuration loads.
    std::vector<ZR_ReadFile> read = {
        {transform->configPath(), "the OpenColorIO configuration the render reads"}};
    for (const std::string &file : transform->loadedFiles())
        read.push_back({file, "a file the OpenColorIO configuration loads"});
    if (!ZR_checkOutputNotRead(options.output, read, message))
        return nullptr;
    // Must be taken before the next statement moves the transform away.
    if (input)
        *input = transform->inputSpace();
    return std::make_unique<ZR_OcioSource>(std::move(source), std::move(transform));
}

std::unique_ptr<ZR_FrameSource> ZR_addRenderStages(std::unique_ptr<ZR_FrameSource> source,
                                                   const ZR_Options &options, int readers,
                                                   uint64_t memory)
{
    // Alpha goes inside the read-ahead stage, so the readers' threads also fetch and merge the "A"
    // plane; the other way round, that work would fall to the render's own thread.
    if (options.coding.alpha)
        source = std::make_unique<ZR_AlphaSource>(std::move(source));
    if (readers > 0)
        source = std::make_unique<ZR_ReadAheadSource>(std::move(source), options.plane,
                                                      options.frameStart, options.frameEnd,
                                                      options.frameStep, readers, memory);
    return source;
}
