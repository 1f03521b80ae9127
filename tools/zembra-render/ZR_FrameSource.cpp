#include "ZR_FrameSource.h"

#include "ZR_DemoSource.h"
#include "ZR_ExrSequenceSource.h"

std::unique_ptr<ZR_FrameSource>
ZR_FrameSource::create(const std::string &source, ZR_Display display,
                       std::string &message)
{
    if (source == "demo")
        return std::make_unique<ZR_DemoSource>();

    ZR_FramePattern pattern;
    if (!ZR_FramePattern::parse(source, pattern, message))
        return nullptr;
    return std::make_unique<ZR_ExrSequenceSource>(pattern, display);
}
