/*
 * Opens an OpenColorIO config and makes from it a CPU processor that turns rows of RGB floats into
 * values for one display and view. open() works in stages, each ending with a null result and a
 * message on failure: load and validate the config, choose the input colour space, settle display
 * and view, walk the references, check the files, build the processor. The order matters:
 * variables, file rules, references and files are each examined before the library call that would
 * act on them. apply() then uses the finished processor.
 */
#include "ZR_OcioTransform.h"

#include "ZR_LutFile.h"
#include "ZR_OcioFileRuleTrial.h"
#include "ZR_OcioReferenceWalk.h"
#include "ZR_OcioVariables.h"
#include "ZR_PrintableText.h"

#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

struct ZR_OcioTransform::Processor {
    OCIO::ConstCPUProcessorRcPtr cpu;
};

namespace {

// Adds quotes but escapes nothing, so text from a user or a config goes through ZR_printable
// first.
std::string quoted(const std::string &text) { return "\"" + text + "\""; }

bool contains(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The input colour space as ZR_OcioTransform::open chooses it, and the
// name the processor starts from; null, with the message, when there is
// none. config is the configuration as messages name it.
std::unique_ptr<ZR_InputSpace> chooseInput(const OCIO::ConstConfigRcPtr &loaded,
                                           const std::string &colourSpace,
                                           const std::string &firstFile, const std::string &config,
                                           std::string &source, std::string &message)
{
    using Choice = ZR_InputSpace::Choice;
    // A colour space that was asked for wins outright: the file rules are neither tried nor
    // matched.
    if (!colourSpace.empty()) {
        // The library's lookup accepts roles and aliases besides plain names, while the list in
        // the message holds the colour space names.
        if (!loaded->getColorSpace(colourSpace.c_str())) {
            std::vector<std::string> spaces;
            for (int i = 0; i < loaded->getNumColorSpaces(); ++i)
                spaces.push_back(loaded->getColorSpaceNameByIndex(i));
            message = "--colorspace " + quoted(ZR_printable(colourSpace)) +
                      ": no such colour space in " + config +
                      " (colour spaces: " + ZR_printableList(spaces) + ")";
            return nullptr;
        }
        // Kept as given, not as the library resolved it; the walk and the processor look it up
        // again.
        source = colourSpace;
        return std::make_unique<ZR_InputSpace>(Choice::Option, source);
    }

    // The default rule is always the last; validate has checked that every
    // rule names a colour space or a named transform of the config, which
    // the walk then follows like any other.
    if (!ZR_tryOcioFileRules(loaded, firstFile, message)) {
        message = config + ": " + message;
        return nullptr;
    }
    try {
        size_t index = 0;
        // Runs in this process with no time limit, hence after the trial above has shown that the
        // match ends.
        const char *ruled = loaded->getColorSpaceFromFilepath(firstFile.c_str(), index);
        OCIO::ConstFileRulesRcPtr rules = loaded->getFileRules();
        // With 3 entries, index 0 or 1 is a rule that matched and decides the input; index 2 is
        // the default rule, which is passed over in favour of the scene_linear role below.
        if (index + 1 < rules->getNumEntries()) {
            source = ruled;
            return std::make_unique<ZR_InputSpace>(Choice::FileRule, source, rules->getName(index));
        }
    } catch (const std::exception &e) {
        message = config + ": its file rules cannot be matched against " +
                  quoted(ZR_printable(firstFile)) + ": " + ZR_printable(e.what());
        return nullptr;
    }

    OCIO::ConstColorSpaceRcPtr sceneLinear = loaded->getColorSpace(OCIO::ROLE_SCENE_LINEAR);
    if (!sceneLinear) {
        message = config + " has no scene_linear role: name the input "
                           "colour space with --colorspace";
        return nullptr;
    }
    // The processor starts from the role, while the ZR_InputSpace gets the name of the colour
    // space behind it.
    source = OCIO::ROLE_SCENE_LINEAR;
    return std::make_unique<ZR_InputSpace>(Choice::ByValues, sceneLinear->getName());
}

}  // namespace

ZR_OcioTransform::ZR_OcioTransform(std::unique_ptr<Processor> made, std::string path,
                                   std::vector<std::string> loaded,
                                   std::shared_ptr<const ZR_InputSpace> chosen)
    : processor(std::move(made)), config(std::move(path)), files(std::move(loaded)),
      input(std::move(chosen))
{
}

// Defined here because the unique_ptr member needs the complete Processor to delete it.
ZR_OcioTransform::~ZR_OcioTransform() = default;

std::unique_ptr<ZR_OcioTransform>
ZR_OcioTransform::open(const std::string &configPath, const std::string &colourSpace,
                       const std::string &view, const std::string &firstFile, std::string &message)
{
    const std::string config = "the OpenColorIO config " + quoted(ZR_printable(configPath));
    // Warnings would print lines of their own; what matters ends up in the
    // message.
    OCIO::SetLoggingLevel(OCIO::LOGGING_LEVEL_NONE);

    // The library would read a device or a FIFO until it ends.
    struct stat status;
    // A path that stat cannot look at goes on to the library, whose exception then gives the
    // reason.
    if (stat(configPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        message = config + " is not a regular file";
        return nullptr;
    }
    OCIO::ConstConfigRcPtr loaded;
    try {
        loaded = OCIO::Config::CreateFromFile(configPath.c_str());
    } catch (const std::exception &e) {
        message = config + " cannot be read: " + ZR_printable(e.what());
        return nullptr;
    }
    // The library's check expands variables already.
    std::string problem;
    if (!ZR_checkOcioVariables(loaded, problem)) {
        message = config + ": " + problem;
        return nullptr;
    }
    try {
        // Reading the file does not check the config as a whole; chooseInput relies on this having
        // passed for the names its file rules give.
        loaded->validate();
    } catch (const std::exception &e) {
        message = config + " cannot be read: " + ZR_printable(e.what());
        return nullptr;
    }

    std::string source;
    std::shared_ptr<const ZR_InputSpace> input =
        chooseInput(loaded, colourSpace, firstFile, config, source, message);
    if (!input)
        return nullptr;

    // The first slash divides: "a/b/c" is display "a" and view "b/c", "a" has no view, and "/b"
    // has no display. An empty half is filled with the config's default below.
    const size_t slash = view.find('/');
    std::string display = view.substr(0, slash);
    std::string viewName = slash == std::string::npos ? std::string() : view.substr(slash + 1);
    std::vector<std::string> displays;
    for (int i = 0; i < loaded->getNumDisplays(); ++i)
        displays.push_back(loaded->getDisplay(i));
    if (display.empty())
        display = loaded->getDefaultDisplay();
    const std::string asked =
        view.empty() ? "the default display" : "--view " + quoted(ZR_printable(view));
    // Defaults are checked like names that were given, so a config without displays is refused
    // here too.
    if (!contains(displays, display)) {
        message = asked + ": no display " + quoted(ZR_printable(display)) + " in " + config +
                  " (displays: " + ZR_printableList(displays) + ")";
        return nullptr;
    }
    std::vector<std::string> views;
    for (int i = 0; i < loaded->getNumViews(display.c_str()); ++i)
        views.push_back(loaded->getView(display.c_str(), i));
    // Must follow the display check, as the default view depends on the display.
    if (viewName.empty())
        viewName = loaded->getDefaultView(display.c_str());
    if (!contains(views, viewName)) {
        message = asked + ": display " + quoted(ZR_printable(display)) + " has no view " +
                  quoted(ZR_printable(viewName)) + " in " + config +
                  " (views: " + ZR_printableList(views) + ")";
        return nullptr;
    }

    std::vector<std::string> files;
    // Must come before getProcessor, which follows the same references by recursing without a
    // bound.
    if (!ZR_walkOcioReferences(loaded, source, display, viewName, files, problem)) {
        message = config + ": " + problem;
        return nullptr;
    }
    // The files are checked while still unread; getProcessor below is what loads them.
    for (const std::string &file : files) {
        if (!ZR_checkLutFile(file, problem)) {
            message = config + " loads " + quoted(ZR_printable(file)) + ", " + problem;
            return nullptr;
        }
    }

    try {
        OCIO::DisplayViewTransformRcPtr transform = OCIO::DisplayViewTransform::Create();
        transform->setSrc(source.c_str());
        transform->setDisplay(display.c_str());
        transform->setView(viewName.c_str());
        auto made = std::make_unique<Processor>();
        // Building happens once, here; the library reports what it cannot build by throwing, and
        // the message then names source, display and view.
        made->cpu = loaded->getProcessor(transform)->getDefaultCPUProcessor();
        return std::unique_ptr<ZR_OcioTransform>(
            new ZR_OcioTransform(std::move(made), configPath, std::move(files), std::move(input)));
    } catch (const std::exception &e) {
        message = config + ": cannot transform " + quoted(ZR_printable(source)) + " to " +
                  quoted(ZR_printable(display + "/" + viewName)) + ": " + ZR_printable(e.what());
        return nullptr;
    }
}

// Works in place: rgb holds count pixels of three packed floats, 3 * count values in all, and is
// overwritten with the result.
void ZR_OcioTransform::apply(float *rgb, size_t count) const
{
    // One row of count pixels; the library works in long.
    OCIO::PackedImageDesc image(rgb, long(count), 1, 3);
    processor->cpu->apply(image);
}
