#include "ZR_FrameSource.h"

#include "ZR_DemoSource.h"
#include "ZR_DisplaySource.h"
#include "ZR_ExrSequenceSource.h"
#include "ZR_FileKind.h"
#include "ZR_JpegSequenceSource.h"
#include "ZR_OcioSource.h"
#include "ZR_PngSequenceSource.h"
#include "ZR_ScaledSource.h"
#include "ZR_TiffSequenceSource.h"

#include <cstdlib>

namespace
{

std::unique_ptr<ZR_FrameSource>
fileSource(const ZR_FramePattern &pattern, ZR_FileKind kind)
{
    switch (kind)
    {
    case ZR_FileKind::Png:
        return std::make_unique<ZR_PngSequenceSource>(pattern);
    case ZR_FileKind::Tiff:
        return std::make_unique<ZR_TiffSequenceSource>(pattern);
    case ZR_FileKind::Jpeg:
        return std::make_unique<ZR_JpegSequenceSource>(pattern);
    case ZR_FileKind::OpenExr:
        break;
    }
    return std::make_unique<ZR_ExrSequenceSource>(pattern);
}

} // namespace

std::unique_ptr<ZR_FrameSource>
ZR_FrameSource::create(const ZR_Options &options, std::string &message)
{
    const bool demo = options.source == "demo";
    std::unique_ptr<ZR_FrameSource> source;
    if (demo)
        source = std::make_unique<ZR_DemoSource>();
    else
    {
        ZR_FramePattern pattern;
        ZR_FileKind kind;
        if (!ZR_FramePattern::parse(options.source, pattern, message) ||
            !ZR_fileKindOf(pattern, kind, message))
            return nullptr;
        source = fileSource(pattern, kind);
    }

    if (options.scale)
        source = ZR_ScaledSource::byFactor(std::move(source), options.scale);
    else if (options.maxSize)
        source = ZR_ScaledSource::toMaxSize(std::move(source), options.maxSize);

    std::string config = options.ocio;
    if (config.empty())
        if (const char *fromEnvironment = std::getenv("OCIO"))
            config = fromEnvironment;
    if (config.empty() && (!options.colourSpace.empty() || !options.view.empty()))
    {
        message = std::string(options.view.empty() ? "--colorspace" : "--view") +
                  " needs an OpenColorIO configuration: give --ocio FILE or "
                  "set OCIO";
        return nullptr;
    }
    if (demo || options.display == ZR_Display::Raw)
        return source;
    if (config.empty())
        return std::make_unique<ZR_DisplaySource>(std::move(source));

    std::unique_ptr<ZR_OcioTransform> transform = ZR_OcioTransform::open(
        config, options.colourSpace, options.view, message);
    if (!transform)
        return nullptr;
    return std::make_unique<ZR_OcioSource>(std::move(source),
                                           std::move(transform));
}
