/*
 * Walks the references between a source colour space and a display view, counting steps and
 * collecting the files that file transforms name, before a processor is made. Names are expanded,
 * looked up in the config and handed to definition(), which remembers finished counts, detects
 * rings and runs the walk of the body; transform() then leads from the body to further names.
 * Where a definition has two directions, both are walked and the larger count is kept, so the
 * total is an upper estimate. A limit or ring throws Refused from any depth, and the entry
 * function turns it into the problem text.
 */
#include "ZR_OcioReferenceWalk.h"

#include "ZR_OcioVariables.h"
#include "ZR_PrintableText.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <set>

namespace OCIO = OCIO_NAMESPACE;

namespace {

// The library hands out C strings; a null one becomes empty here, as std::string cannot be built
// from null.
std::string text(const char *given) { return given ? given : ""; }

// Why the walk stopped, thrown from any depth to the top.
struct Refused {
    std::string why;
};

// Serves one question and is then dropped: a Refused leaves path and depth as they were at the
// throw, so a walk that has thrown must not be used again.
class Walk {
public:
    Walk(const OCIO::ConstConfigRcPtr &given, const std::string &source, const std::string &shown)
        : config(given), context(given->getCurrentContext()), from(source), to(shown)
    {
    }

    // The steps of what a name means where a colour space is expected.
    uint64_t space(const char *name)
    {
        const std::string resolved = expanded(name);
        if (resolved.empty())
            return 0;
        // The key is the name the library gives back, not the one asked for, so a role and the
        // colour space it stands for share one count and are recognised as the same link of a
        // ring.
        if (OCIO::ConstColorSpaceRcPtr colourSpace = config->getColorSpace(resolved.c_str()))
            return definition("colour space ", colourSpace->getName(), [&] {
                const auto toReference = OCIO::COLORSPACE_DIR_TO_REFERENCE;
                const auto fromReference = OCIO::COLORSPACE_DIR_FROM_REFERENCE;
                // The walk does not know which direction the processor will take, so it follows
                // both: 3 steps one way and 5 the other count as 5.
                uint64_t steps = std::max(transform(colourSpace->getTransform(toReference)),
                                          transform(colourSpace->getTransform(fromReference)));
                // Between the scene and the display references the library
                // goes through the default view transform.
                if (colourSpace->getReferenceSpaceType() == OCIO::REFERENCE_SPACE_DISPLAY)
                    if (OCIO::ConstViewTransformRcPtr between =
                            config->getDefaultSceneToDisplayViewTransform())
                        steps = add(steps, viewTransform(between->getName()));
                return steps;
            });
        if (OCIO::ConstNamedTransformRcPtr named = config->getNamedTransform(resolved.c_str()))
            return definition("named transform ", named->getName(), [&] {
                return std::max(transform(named->getTransform(OCIO::TRANSFORM_DIR_FORWARD)),
                                transform(named->getTransform(OCIO::TRANSFORM_DIR_INVERSE)));
            });
        // A name that is neither adds nothing here; the walk refuses loops and size, not unknown
        // names.
        return 0;
    }

    uint64_t displayView(const std::string &display, const std::string &view)
    {
        return definition("view ", display + "/" + view, [&] {
            const std::string shown =
                text(config->getDisplayViewColorSpaceName(display.c_str(), view.c_str()));
            // A view may carry a token instead of a colour space, meaning the one named like the
            // display; it is replaced before the lookup.
            uint64_t steps =
                space(shown == OCIO::OCIO_VIEW_USE_DISPLAY_NAME ? display.c_str() : shown.c_str());
            const char *d = display.c_str(), *v = view.c_str();
            steps = add(steps, viewTransform(config->getDisplayViewTransformName(d, v)));
            return add(steps, looks(config->getDisplayViewLooks(d, v)));
        });
    }

    // Every sum goes through here, so the count is stopped at the first excess. Both operands are
    // at most the limit already, which keeps a + b far from overflow; a total of exactly 4096
    // passes.
    uint64_t add(uint64_t a, uint64_t b) const
    {
        if (a + b > ZR_maxOcioSteps)
            throw Refused{"the transform from " + ZR_quoted(from) + " to " + ZR_quoted(to) +
                          " takes more than " + std::to_string(ZR_maxOcioSteps) + " steps"};
        return a + b;
    }

    // The resolved files, each once, in the order the walk first meets them.
    std::vector<std::string> files;

private:
    // A definition of one kind ("look ") and name, and how messages name it.
    struct Named {
        std::string key;
        std::string label;
    };

    // The steps of a named definition, walked once however often it is used.
    uint64_t definition(const char *kind, const std::string &name,
                        const std::function<uint64_t()> &walk)
    {
        // The NUL keeps kind and name apart: without it, the view "transform x" and the view
        // transform "x" would both have the key "view transform x".
        const Named here{kind + std::string(1, '\0') + name, kind + ZR_quoted(name)};
        const auto known = walked.find(here.key);
        // A definition enters walked when its walk has ended, so one that is still open is not
        // found here and falls through to the ring check.
        if (known != walked.end())
            return known->second;
        const auto again = std::find_if(path.begin(), path.end(),
                                        [&](const Named &n) { return n.key == here.key; });
        if (again != path.end()) {
            // A ring of hundreds would not fit a line: its middle is counted.
            const size_t length = size_t(path.end() - again), shown = 8;
            std::string ring;
            for (size_t i = 0; i < length; ++i) {
                // With 10 links, labels 0 to 3 are written, then "... 2 more", then i jumps to 6
                // and labels 6 to 9 follow.
                if (length > shown && i == shown / 2) {
                    ring += "... " + std::to_string(length - shown) + " more -> ";
                    i = length - shown / 2;
                }
                ring += again[std::ptrdiff_t(i)].label + " -> ";
            }
            throw Refused{here.label + " is defined through itself (" + ring + here.label + ")"};
        }
        // Pushed before the body is walked, so that a reference back to this definition from any
        // depth finds it in path.
        path.push_back(here);
        const uint64_t steps = nested(walk);
        path.pop_back();
        walked[here.key] = steps;
        return steps;
    }

    uint64_t nested(const std::function<uint64_t()> &walk)
    {
        // path cannot be empty here: definition() pushes before it calls this, and groups are
        // reached from inside a definition. Level 256 is still entered, the next is refused.
        if (depth == ZR_maxOcioNesting)
            throw Refused{path.front().label + " nests more than " +
                          std::to_string(ZR_maxOcioNesting) + " definitions and groups deep"};
        ++depth;
        const uint64_t steps = walk();
        --depth;
        return steps;
    }

    // Counts one transform, with what it refers to. Null, a direction the definition does not
    // give, counts 0; a group counts the sum of its members and no step of its own, but does take
    // a level of nesting.
    uint64_t transform(const OCIO::ConstTransformRcPtr &given)
    {
        if (!given)
            return 0;
        if (auto group = OCIO::DynamicPtrCast<const OCIO::GroupTransform>(given))
            return nested([&] {
                uint64_t steps = 0;
                for (int i = 0; i < group->getNumTransforms(); ++i)
                    steps = add(steps, transform(group->getTransform(i)));
                return steps;
            });
        // A reference is a step of its own even where what it names has
        // none: the library makes one for it.
        if (auto between = OCIO::DynamicPtrCast<const OCIO::ColorSpaceTransform>(given))
            return add(1, add(space(between->getSrc()), space(between->getDst())));
        if (auto shown = OCIO::DynamicPtrCast<const OCIO::DisplayViewTransform>(given))
            return add(
                1, add(space(shown->getSrc()), displayView(shown->getDisplay(), shown->getView())));
        if (auto look = OCIO::DynamicPtrCast<const OCIO::LookTransform>(given))
            return add(
                1, add(add(space(look->getSrc()), space(look->getDst())), looks(look->getLooks())));
        // A file transform is one step whatever the file holds; its file is noted for the caller
        // to check.
        if (auto file = OCIO::DynamicPtrCast<const OCIO::FileTransform>(given))
            load(file->getSrc());
        return 1;
    }

    // Looks as a view or a look transform lists them: "+a, -b | c", the
    // names apart by commas, colons or bars, each with an optional sign.
    uint64_t looks(const char *list)
    {
        // For "+a, -b | c" the pieces are "+a", " -b " and " c", trimmed to a, b and c. The three
        // separators are treated alike, so alternatives set apart by a bar are added together. An
        // empty list gives one empty name and ends.
        const std::string resolved = expanded(list);
        uint64_t steps = 0;
        size_t start = 0;
        while (start <= resolved.size()) {
            const size_t end = std::min(resolved.find_first_of(",:|", start), resolved.size());
            std::string name = resolved.substr(start, end - start);
            const size_t first = name.find_first_not_of(" \t+-");
            const size_t last = name.find_last_not_of(" \t");
            name =
                first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
            if (OCIO::ConstLookRcPtr look = name.empty() ? nullptr : config->getLook(name.c_str()))
                steps = add(steps, definition("look ", look->getName(), [&] {
                                const uint64_t own =
                                    std::max(transform(look->getTransform()),
                                             transform(look->getInverseTransform()));
                                // In and out of its process space.
                                const uint64_t around = space(look->getProcessSpace());
                                // The process space is counted twice, once to enter and once to
                                // leave: a look of 2 steps in a space of 3 counts 8.
                                return add(own, add(around, around));
                            }));
            start = end + 1;
        }
        return steps;
    }

    // Null, empty or unknown names count 0, since a view need not have a view transform.
    uint64_t viewTransform(const char *name)
    {
        OCIO::ConstViewTransformRcPtr found =
            name && *name ? config->getViewTransform(name) : nullptr;
        if (!found)
            return 0;
        return definition("view transform ", found->getName(), [&] {
            return std::max(transform(found->getTransform(OCIO::VIEWTRANSFORM_DIR_TO_REFERENCE)),
                            transform(found->getTransform(OCIO::VIEWTRANSFORM_DIR_FROM_REFERENCE)));
        });
    }

    // A name as the library expands it, once ZR_expandOcioVariables has
    // found that its expansion ends.
    std::string expanded(const char *given)
    {
        // The expansion returned in ends is not used: the call is made for its verdict, and the
        // name then comes from the library's own expansion, so that both look up the same thing.
        std::string ends, why;
        if (!ZR_expandOcioVariables(context, text(given), ends, why))
            throw Refused{why + ", in " + ZR_quoted(text(given))};
        return text(context->resolveStringVar(text(given).c_str()));
    }

    void load(const char *source)
    {
        std::string file;
        try {
            file = text(context->resolveFileLocation(source ? source : ""));
        } catch (const std::exception &) {
            return;
        }
        // Different references may resolve to one file; the set lets the first of them through.
        if (!file.empty() && loaded.insert(file).second)
            files.push_back(file);
    }

    OCIO::ConstConfigRcPtr config;
    OCIO::ConstContextRcPtr context;
    const std::string from, to;
    // Step counts of finished definitions, by key. This is what keeps the walk short when
    // definitions use each other twice at each level.
    std::map<std::string, uint64_t> walked;
    // The definitions being walked now, outermost first.
    std::vector<Named> path;
    // Counts open groups as well as definitions, so it can exceed the size of path.
    int depth = 0;
    std::set<std::string> loaded;
};

}  // namespace

bool ZR_walkOcioReferences(const OCIO::ConstConfigRcPtr &config, const std::string &source,
                           const std::string &display, const std::string &view,
                           std::vector<std::string> &files, std::string &problem)
{
    try {
        Walk walk(config, source, display + "/" + view);
        // The sum is made for its limit check alone; its value is dropped. files is assigned after
        // it, so a refused walk leaves the caller's list untouched.
        walk.add(walk.space(source.c_str()), walk.displayView(display, view));
        files = walk.files;
        return true;
    } catch (const Refused &refused) {
        problem = refused.why;
    } catch (const std::exception &e) {
        problem = "cannot follow its references: " + ZR_printable(e.what());
    }
    return false;
}
