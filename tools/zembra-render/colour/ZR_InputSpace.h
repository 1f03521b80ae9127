#pragma once

#include <atomic>
#include <string>

// The colour space an OpenColorIO render takes its files in, and what chose
// it, as the summary names it. Without --colorspace the configuration's file
// rules choose; when only its default rule matches, the files' own values
// do: float planes are scene-linear and go through the view from the
// scene_linear role, integer planes are display values and are shown as
// they are, as without a configuration. A TIFF sequence may hold both, so
// what was taken is noted plane by plane, from any thread.
class ZR_InputSpace {
public:
    enum class Choice {
        // --colorspace named it.
        Option,
        // A file rule other than the default matched the first frame's file.
        FileRule,
        // Only the default rule matched: scene_linear or display values.
        ByValues
    };

    // space is the name the processor starts from (for ByValues, the colour
    // space of the scene_linear role); rule the matching rule's name.
    ZR_InputSpace(Choice choice, std::string space, std::string rule = "");

    // True when a plane with these values goes through the processor.
    bool transforms(bool sceneLinear) const;

    // Notes a plane taken, scene-linear or not.
    void taken(bool sceneLinear) const;

    // "input \"srgb_texture\" (file rule \"pngs\")", "input \"linear\"
    // (--colorspace)", "input \"ACEScg\" (scene_linear role)", "input display
    // values (integer values)", or for a sequence of both kinds "input
    // \"ACEScg\" (scene_linear role) for float values, display values for
    // integer values". Names are escaped as ZR_printable escapes them.
    std::string summary() const;

private:
    Choice chosen;
    std::string spaceName;
    std::string ruleName;
    mutable std::atomic<bool> sceneLinearTaken{false};
    mutable std::atomic<bool> displayTaken{false};
};
