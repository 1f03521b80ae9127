#ifndef ZR_OCIOTRANSFORM_H
#define ZR_OCIOTRANSFORM_H

#include <cstddef>
#include <memory>
#include <string>

// A colour transform of an OpenColorIO configuration: from an input colour
// space to a display and view, as an artist's viewer shows pictures, run on
// the CPU in float.
class ZR_OcioTransform
{
public:
    // Reads the configuration at configPath and makes its processor from
    // colourSpace (empty: the config's scene_linear role) to view, which is
    // "DISPLAY/VIEW", "DISPLAY" for that display's default view, or empty for
    // the config's default display and its default view. Null, with one
    // line naming what is wrong and the config, when the file cannot be read
    // or the colour space, display or view is not in it. Never throws.
    static std::unique_ptr<ZR_OcioTransform>
    open(const std::string &configPath, const std::string &colourSpace,
         const std::string &view, std::string &message);

    // Transforms count RGB triples in place.
    void apply(float *rgb, size_t count) const;

    ~ZR_OcioTransform();

private:
    struct Processor;
    explicit ZR_OcioTransform(std::unique_ptr<Processor> processor);

    std::unique_ptr<Processor> processor;
};

#endif
