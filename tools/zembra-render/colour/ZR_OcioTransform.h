#pragma once

#include "ZR_InputSpace.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A colour transform of an OpenColorIO configuration: from an input colour
// space to a display and view, as an artist's viewer shows pictures, run on
// the CPU in float.
class ZR_OcioTransform {
public:
    // Reads the configuration at configPath and makes its processor from
    // the input colour space to view, which is "DISPLAY/VIEW", "DISPLAY" for
    // that display's default view, or empty for the config's default display
    // and its default view. The input colour space is colourSpace; when that
    // is empty, the colour space of the config's first file rule that
    // matches firstFile, unless that is the default rule; else the
    // scene_linear role, for scene-linear planes only (ZR_InputSpace). Null,
    // with one line naming what is wrong and the config, when the file
    // cannot be read or the colour space, display or view is not in it,
    // when a variable it expands would not end (ZR_checkOcioVariables,
    // found before the library expands any), when its file rules would not
    // end their match against firstFile (ZR_tryOcioFileRules), when the
    // library could not follow its references (ZR_walkOcioReferences), or
    // when a file it would load is no LUT (ZR_checkLutFile): all found
    // before the library is asked for the processor. Never throws.
    static std::unique_ptr<ZR_OcioTransform>
    open(const std::string &configPath, const std::string &colourSpace, const std::string &view,
         const std::string &firstFile, std::string &message);

    // Transforms count RGB triples in place.
    void apply(float *rgb, size_t count) const;

    // The configuration file, as given.
    const std::string &configPath() const { return config; }

    // The files its processor may load: those of every file transform on
    // the way from the colour space to the view, either direction, resolved
    // as the library resolves them.
    const std::vector<std::string> &loadedFiles() const { return files; }

    // The input colour space and what chose it; the source that applies
    // the transform notes in it what it took, for the summary.
    const std::shared_ptr<const ZR_InputSpace> &inputSpace() const { return input; }

    ~ZR_OcioTransform();

private:
    struct Processor;
    ZR_OcioTransform(std::unique_ptr<Processor> processor, std::string config,
                     std::vector<std::string> files, std::shared_ptr<const ZR_InputSpace> input);

    std::unique_ptr<Processor> processor;
    std::string config;
    std::vector<std::string> files;
    std::shared_ptr<const ZR_InputSpace> input;
};
