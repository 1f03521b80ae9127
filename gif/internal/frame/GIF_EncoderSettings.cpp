/*
 * Range checks come before any store, so a refused value leaves the earlier setting standing.
 */
#include "frame/GIF_EncoderSettings.h"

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
    if (!GIF_CodingOptions::isTolerance(tolerance))
        return false;
    pixelTolerance = tolerance;
    return true;
}

GIF_FrameCoding::Options GIF_EncoderSettings::codingFor(int32_t depth, bool diffusion) const
{
    // Filled by position: cropping and alpha are both bool, so swapped they would still compile.
    return {depth, diffusion, pixelTolerance, cropFrames, alphaTransparent};
}
