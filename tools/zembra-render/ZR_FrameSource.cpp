/*
 * Builds the chain of sources that the renderer pulls planes from, each link taking over the one
 * before it. The innermost link is the demo or a file reader picked by the pattern's ending.
 * Scaling wraps it first and colour conversion last, so pixels are averaged in the values the file
 * holds, before any display curve. A null result comes with its reason in message.
 */
#include "ZR_FrameSource.h"

#include "ZR_DemoSource.h"
#include "ZR_DisplaySource.h"
#include "ZR_ExrSequenceSource.h"
#include "ZR_OcioSource.h"
#include "ZR_OutputCheck.h"
#include "ZR_PngSequenceSource.h"
#include "ZR_ScaledSource.h"
#include "ZR_TiffSequenceSource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace
{

// Compares from the last character back and lowers only text, so ending must be given in lower
// case: "SHOT.$F4.PNG" ends with ".png".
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

std::unique_ptr<ZR_FrameSource>
fileSource(const ZR_FramePattern &pattern)
{
    const std::string &name = pattern.text();
    if (endsWith(name, ".png"))
        return std::make_unique<ZR_PngSequenceSource>(pattern);
    if (endsWith(name, ".tif") || endsWith(name, ".tiff"))
        return std::make_unique<ZR_TiffSequenceSource>(pattern);
    // A pattern with any other ending is read as OpenEXR, with no cap on the plane size.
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
        if (!ZR_FramePattern::parse(options.source, pattern, message))
            return nullptr;
        source = fileSource(pattern);
    }

    if (options.scale)
        source = ZR_ScaledSource::byFactor(std::move(source), options.scale);
    else if (options.maxSize)
        source = ZR_ScaledSource::toMaxSize(std::move(source), options.maxSize);

    std::string config = options.ocio;
    if (config.empty())
        if (const char *fromEnvironment = std::getenv("OCIO"))
            config = fromEnvironment;
    // Tested before the early return for the demo and raw display, so a colour space or view
    // without a configuration fails there too.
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
    // The loaded files are known only once the transform is open, so the check that the output is
    // none of them comes after it.
    std::vector<ZR_ReadFile> read = {
        {transform->configPath(), "the OpenColorIO configuration the render reads"}};
    for (const std::string &file : transform->loadedFiles())
        read.push_back({file, "a file the OpenColorIO configuration loads"});
    message = ZR_outputReadProblem(options.output, read);
    if (!message.empty())
        return nullptr;
    return std::make_unique<ZR_OcioSource>(std::move(source),
                                           std::move(transform));
}
