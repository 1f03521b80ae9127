#pragma once

#include "ZR_FrameSource.h"
#include "ZR_InputSpace.h"
#include "ZR_Options.h"

#include <cstdint>
#include <memory>
#include <string>

// The source that the options ask for. --source "demo" is the built-in
// animation; anything else a file pattern, read by the reader of its kind
// (ZR_fileKindOf). Then, in this order: --scale or --max-size; for files,
// unless --display raw, the OpenColorIO transform when --ocio or the OCIO
// environment variable names a configuration, or else the built-in sRGB
// transfer for scene-linear planes. The demo's values are display values and
// see no colour transform. Without --colorspace, the configuration's file
// rules are matched once, against the absolute path of the file of
// options.frameStart: the frames of one sequence share a rule. input, when
// given, is set to the transform's ZR_InputSpace, or null when no
// configuration applies. Null, with a one-line message, when the pattern is
// not valid or names a kind of file the renderer does not read, the
// configuration cannot be used, a colour option is given without one, or
// --output names the configuration or a file its transform loads
// (ZR_checkOutputNotRead), which the GIF must not replace.
std::unique_ptr<ZR_FrameSource>
ZR_makeSource(const ZR_Options &options, std::string &message,
              std::shared_ptr<const ZR_InputSpace> *input = nullptr);

// The stages a render puts after that source: with --alpha the transparency
// (ZR_AlphaSource); then, with readers above 0, that many threads reading
// the options' frames of their plane ahead within memory bytes
// (ZR_ReadAheadSource).
std::unique_ptr<ZR_FrameSource> ZR_addRenderStages(std::unique_ptr<ZR_FrameSource> source,
                                                   const ZR_Options &options, int readers,
                                                   uint64_t memory);
