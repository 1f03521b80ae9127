#include "ZR_FrameSource.h"

#include "ZR_DemoSource.h"
#include "ZR_DisplaySource.h"
#include "ZR_ExrSequenceSource.h"
#include "ZR_OcioSource.h"
#include "ZR_PngSequenceSource.h"
#include "ZR_ScaledSource.h"
#include "ZR_TiffSequenceSource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace
{

std::unique_ptr<ZR_FrameSource>
scaled(std::unique_ptr<ZR_FrameSource> source, const ZR_Scaling &scaling)
{
    if (scaling.factor)
        return ZR_ScaledSource::byFactor(std::move(source), scaling.factor);
    if (scaling.maxSize)
        return ZR_ScaledSource::toMaxSize(std::move(source), scaling.maxSize);
    return source;
}

bool
endsWith(const std::string &text, const std::string &ending)
{
    if (text.size() < ending.size())
        return false;
    return std::equal(ending.rbegin(), ending.rend(), text.rbegin(),
                      [](char e, char t) {
                          return e == std::tolower(static_cast<unsigned char>(t));
                      });
}

// The reader of the pattern's files, at the size scaling asks for. OpenEXR
// files are reduced as their rows are read, since a display window may be
// far larger than what the file holds; the others are read whole first.
std::unique_ptr<ZR_FrameSource>
fileSource(const ZR_FramePattern &pattern, const ZR_Scaling &scaling)
{
    const std::string &name = pattern.text();
    std::unique_ptr<ZR_FrameSource> source;
    if (endsWith(name, ".png"))
        source = std::make_unique<ZR_PngSequenceSource>(pattern);
    else if (endsWith(name, ".tif") || endsWith(name, ".tiff"))
        source = std::make_unique<ZR_TiffSequenceSource>(pattern);
    else
        return std::make_unique<ZR_ExrSequenceSource>(pattern, UINT64_MAX,
                                                      scaling);
    return scaled(std::move(source), scaling);
}

} // namespace

std::unique_ptr<ZR_FrameSource>
ZR_FrameSource::create(const ZR_Options &options, std::string &message)
{
    const bool demo = options.source == "demo";
    const ZR_Scaling scaling{options.scale, options.maxSize};
    std::unique_ptr<ZR_FrameSource> source;
    if (demo)
        source = scaled(std::make_unique<ZR_DemoSource>(), scaling);
    else
    {
        ZR_FramePattern pattern;
        if (!ZR_FramePattern::parse(options.source, pattern, message))
            return nullptr;
        source = fileSource(pattern, scaling);
    }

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
