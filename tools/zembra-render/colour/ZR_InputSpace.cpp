/*
 * Answers whether a plane needs the colour transform and describes the input space for the
 * summary. Under ByValues that description depends on the planes noted through taken, so it is
 * complete only after the last one.
 */
#include "ZR_InputSpace.h"

#include "ZR_PrintableText.h"

#include <utility>

namespace {

std::string quoted(const std::string &name) { return "\"" + ZR_printable(name) + "\""; }

}  // namespace

ZR_InputSpace::ZR_InputSpace(Choice choice, std::string space, std::string rule)
    : chosen(choice), spaceName(std::move(space)), ruleName(std::move(rule))
{
}

bool ZR_InputSpace::transforms(bool sceneLinear) const
{
    return chosen != Choice::ByValues || sceneLinear;
}

// Relaxed order is enough: the flags only go from false to true, and no other data is published
// through them.
void ZR_InputSpace::taken(bool sceneLinear) const
{
    (sceneLinear ? sceneLinearTaken : displayTaken).store(true, std::memory_order_relaxed);
}

std::string ZR_InputSpace::summary() const
{
    const std::string named = "input " + quoted(spaceName);
    switch (chosen) {
    case Choice::Option:
        return named + " (--colorspace)";
    case Choice::FileRule:
        return named + " (file rule " + quoted(ruleName) + ")";
    case Choice::ByValues:
        break;
    }
    const std::string role = named + " (scene_linear role)";
    const bool display = displayTaken.load(std::memory_order_relaxed);
    // Also the answer when no plane has been noted yet.
    if (!display)
        return role;
    if (!sceneLinearTaken.load(std::memory_order_relaxed))
        return "input display values (integer values)";
    return role + " for float values, display values for integer values";
}
