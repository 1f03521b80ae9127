#pragma once

#include "ZR_InputSpace.h"
#include "ZR_Options.h"
#include "ZR_Plane.h"

#include <memory>
#include <string>

// Where the command-line renderer's compositing node takes its pictures
// from: for a frame number as rendered and a plane name, the plane's pixels.
class ZR_FrameSource {
public:
    virtual ~ZR_FrameSource() = default;

    // Fills image with the named plane of the frame, in the storage image
    // already has where the source can, so that a caller passing the same
    // image for every frame does not take fresh memory for each. False,
    // with a one-line message (no program name in front), when the frame
    // cannot be read or has no such plane; image then holds either what it
    // held or pixels of no use. The file readers give every failure of
    // their own, running out of memory included, as such a message; the
    // demo, and a source that makes a plane of its own from another's
    // (scaling, the colour transform), throw std::bad_alloc when that
    // plane's memory cannot be had, and the read-ahead passes on what its
    // source throws. Safe to call from several threads at once, each with
    // an image of its own.
    virtual bool plane(int frame, const std::string &name,
                       ZR_Plane &image, std::string &message) const = 0;

    // The source that the options ask for. --source "demo" is the built-in
    // animation; anything else a file pattern, read by the reader of its
    // kind (ZR_fileKindOf). Then, in this order: --scale or --max-size; for
    // files, unless --display raw, the OpenColorIO transform when --ocio or
    // the OCIO environment variable names a configuration, or else the
    // built-in sRGB transfer for scene-linear planes. The demo's values are
    // display values and see no colour transform. Without --colorspace, the
    // configuration's file rules are matched once, against the absolute path
    // of the file of options.frameStart: the frames of one sequence share a
    // rule. input, when given, is set to the transform's ZR_InputSpace, or
    // null when no configuration applies. Null, with a one-line message,
    // when the pattern is not valid or names a kind of file the renderer
    // does not read, the configuration cannot be used, a colour option is
    // given without one, or --output names the configuration or a file its
    // transform loads (ZR_checkOutputNotRead), which the GIF must not replace.
    static std::unique_ptr<ZR_FrameSource>
    create(const ZR_Options &options, std::string &message,
           std::shared_ptr<const ZR_InputSpace> *input = nullptr);
};
