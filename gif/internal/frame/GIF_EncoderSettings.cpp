#include "frame/GIF_EncoderSettings.h"

#include "format/GIF_Format.h"
#include "frame/GIF_FrameCoding.h"

bool GIF_EncoderSettings::setThreadCount(int32_t threads)
{
    if (threads < 0)
        return false;
    threadsAsked = threads;
    return true;
}

bool GIF_EncoderSettings::setTolerance(int32_t tolerance)
{
    if (tolerance < 0 || tolerance > GIF_Format::largestTolerance)
        return false;
    pixelTolerance = tolerance;
    return true;
}

GIF_FrameCoding::Options GIF_EncoderSettings::codingFor(int32_t depth, bool diffusion) const
{
    return {depth, diffusion, pixelTolerance, cropFrames, alphaTransparent};
}
