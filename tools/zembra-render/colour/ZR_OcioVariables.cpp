/*
 * Expands the variables named in configuration texts by repeated passes over the whole text,
 * capped in number and in size, and names the variable to blame when a cap is hit. One entry point
 * expands a single text; the other gathers the search paths and then the texts of each
 * definition's transforms, and runs the same expansion on them until one fails. Both work from a
 * list of the context's variables sorted beforehand, because the order of replacement decides the
 * result. The search for a culprit runs only after a failure and starts from the text as written,
 * not the half-expanded one.
 */
#include "ZR_OcioVariables.h"

#include "ZR_PrintableText.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

namespace {

// Null becomes empty, since building a std::string from a null pointer is undefined.
std::string text(const char *given) { return given ? given : ""; }

struct Variable {
    std::string name;
    std::string value;
    // The three ways text names it, in the order the library replaces them.
    std::string forms[3];
};

// The context's variables in the order a pass replaces them.
std::vector<Variable> variablesOf(const OCIO::ConstContextRcPtr &context)
{
    std::vector<Variable> variables;
    for (int i = 0; i < context->getNumStringVars(); ++i) {
        const std::string name = text(context->getStringVarNameByIndex(i));
        variables.push_back({name,
                             text(context->getStringVarByIndex(i)),
                             {"${" + name + "}", "$" + name, "%" + name + "%"}});
    }
    // Longer names go first so that "$ZAB" is replaced as ZAB before ZA can take its first three
    // characters and leave a stray "B". The tie on equal lengths keeps the order, and so the
    // result, independent of how the context lists them.
    std::sort(variables.begin(), variables.end(), [](const Variable &a, const Variable &b) {
        return a.name.size() != b.name.size() ? a.name.size() > b.name.size() : a.name < b.name;
    });
    return variables;
}

bool names(const std::string &written, const Variable &variable)
{
    for (const std::string &form : variable.forms)
        if (written.find(form) != std::string::npos)
            return true;
    return false;
}

// One pass over text; false when it would grow past the limit.
bool pass(const std::vector<Variable> &variables, std::string &current)
{
    for (const Variable &variable : variables)
        for (const std::string &form : variable.forms)
            for (size_t at = 0; (at = current.find(form, at)) != std::string::npos;) {
                // Checked before the replacement, so current never exceeds the limit. The form was
                // just found in current, so subtracting its size first cannot wrap below zero.
                if (current.size() - form.size() + variable.value.size() > ZR_maxOcioExpandedBytes)
                    return false;
                current.replace(at, form.size(), variable.value);
                // The search resumes behind the inserted value, so a value that holds the same
                // form waits for the next pass instead of looping here. An empty value leaves at
                // where it is, but the text has become shorter, so the loop still ends.
                at += variable.value.size();
            }
    return true;
}

// Why the expansion of text failed, for the message: the first ring of
// variables through themselves that text reaches, else the first variable
// it names.
std::string culprit(const std::vector<Variable> &variables, const std::string &written,
                    const std::string &otherwise)
{
    const size_t count = variables.size();
    std::vector<std::vector<size_t>> named(count);
    // Builds a graph with an edge from v to each variable its value names. Comparing every pair is
    // affordable because this runs only once an expansion has failed.
    for (size_t v = 0; v < count; ++v)
        for (size_t w = 0; w < count; ++w)
            if (names(variables[v].value, variables[w]))
                named[v].push_back(w);

    // Depth first without recursion: the variables may chain thousands.
    enum State { Unseen, OnPath, Done };
    // OnPath marks variables on the chain being followed, so meeting one again closes a ring. Done
    // marks those from which no ring was found, so that shared links are not walked twice.
    std::vector<State> state(count, Unseen);
    std::vector<std::pair<size_t, size_t>> path;
    std::string first;
    for (size_t start = 0; start < count; ++start) {
        // Only variables the text itself names start a walk, so a ring elsewhere in the context
        // that this text never reaches is not blamed.
        if (!names(written, variables[start]))
            continue;
        if (first.empty())
            first = variables[start].name;
        if (state[start] != Unseen)
            continue;
        state[start] = OnPath;
        path.push_back({start, 0});
        while (!path.empty()) {
            // These refer into path's last element, which the push_back below may move. That is
            // why next is advanced when w is read, and why neither is used after the push.
            auto &[v, next] = path.back();
            if (next == named[v].size()) {
                state[v] = Done;
                path.pop_back();
                continue;
            }
            const size_t w = named[v][next++];
            if (state[w] == OnPath) {
                std::string ring;
                // The ring begins where w stands on the path, which leaves out the variables that
                // merely lead to it. With ZA as "$ZB", ZB as "$ZC" and ZC as "$ZB", the text "$ZA"
                // reports "ZB" -> "ZC" -> "ZB".
                auto from =
                    std::find_if(path.begin(), path.end(),
                                 [w](const std::pair<size_t, size_t> &p) { return p.first == w; });
                for (; from != path.end(); ++from)
                    ring += ZR_quoted(variables[from->first].name) + " -> ";
                return "environment variable " + ZR_quoted(variables[w].name) +
                       " is defined through itself (" + ring + ZR_quoted(variables[w].name) + ")";
            }
            if (state[w] == Unseen) {
                state[w] = OnPath;
                path.push_back({w, 0});
            }
        }
    }
    // No ring was reached, so the cause is plain size or depth. The variable named is the first in
    // replacement order, not the first by position in the text.
    return "environment variable " + ZR_quoted(first) + otherwise;
}

bool expand(const std::vector<Variable> &variables, const std::string &written,
            std::string &expanded, std::string &problem)
{
    std::string current = written;
    // passes counts the passes that changed the text. With ZC as "$ZB", ZB as "$ZA" and ZA as
    // "end", "$ZC" takes three, because ZA and ZB have had their turn before ZC brings them in;
    // named the other way round, the chain resolves in one.
    for (int passes = 0;; ++passes) {
        // Each form starts with one of these two characters, so without them no further pass can
        // change anything.
        if (current.find_first_of("$%") == std::string::npos)
            break;
        std::string next = current;
        // With ZA as "$ZA$ZA", the text "$ZA" grows from 3 bytes to 49152 in fourteen passes, and
        // the fifteenth is refused.
        if (!pass(variables, next)) {
            problem = culprit(variables, written,
                              " expands to more than " + std::to_string(ZR_maxOcioExpandedBytes) +
                                  " bytes");
            return false;
        }
        // A name the context does not know stays in the text as it is and counts as success. So
        // does a variable whose value is just the form being replaced, such as ZA as "$ZA".
        if (next == current)
            break;
        // Tested after the comparison, so a text that settles after exactly the permitted number
        // of changing passes is still accepted.
        if (passes == ZR_maxOcioVariablePasses) {
            problem = culprit(variables, written,
                              " nests more than " + std::to_string(ZR_maxOcioVariablePasses) +
                                  " variables deep");
            return false;
        }
        current = std::move(next);
    }
    expanded = std::move(current);
    return true;
}

// Every text the library expands in a definition's transforms, with where
// it is for the message.
class Texts {
public:
    explicit Texts(const OCIO::ConstConfigRcPtr &given) : config(given) {}

    void definitions()
    {
        // Includes inactive and display-referred colour spaces, as other transforms can still
        // refer to them by name. Count and index lookup must use the same two filters, or the
        // indices would not match.
        const auto all = OCIO::SEARCH_REFERENCE_SPACE_ALL;
        for (int i = 0; i < config->getNumColorSpaces(all, OCIO::COLORSPACE_ALL); ++i) {
            const char *name = config->getColorSpaceNameByIndex(all, OCIO::COLORSPACE_ALL, i);
            if (OCIO::ConstColorSpaceRcPtr space = config->getColorSpace(name)) {
                const std::string owner = "colour space " + ZR_quoted(text(name));
                transform(space->getTransform(OCIO::COLORSPACE_DIR_TO_REFERENCE), owner);
                transform(space->getTransform(OCIO::COLORSPACE_DIR_FROM_REFERENCE), owner);
            }
        }
        for (int i = 0; i < config->getNumNamedTransforms(OCIO::NAMEDTRANSFORM_ALL); ++i) {
            const char *name = config->getNamedTransformNameByIndex(OCIO::NAMEDTRANSFORM_ALL, i);
            if (OCIO::ConstNamedTransformRcPtr named = config->getNamedTransform(name)) {
                const std::string owner = "named transform " + ZR_quoted(text(name));
                transform(named->getTransform(OCIO::TRANSFORM_DIR_FORWARD), owner);
                transform(named->getTransform(OCIO::TRANSFORM_DIR_INVERSE), owner);
            }
        }
        for (int i = 0; i < config->getNumLooks(); ++i) {
            const char *name = config->getLookNameByIndex(i);
            if (OCIO::ConstLookRcPtr look = config->getLook(name)) {
                const std::string owner = "look " + ZR_quoted(text(name));
                transform(look->getTransform(), owner);
                transform(look->getInverseTransform(), owner);
            }
        }
        for (int i = 0; i < config->getNumViewTransforms(); ++i) {
            const char *name = config->getViewTransformNameByIndex(i);
            if (OCIO::ConstViewTransformRcPtr view = config->getViewTransform(name)) {
                const std::string owner = "view transform " + ZR_quoted(text(name));
                transform(view->getTransform(OCIO::VIEWTRANSFORM_DIR_TO_REFERENCE), owner);
                transform(view->getTransform(OCIO::VIEWTRANSFORM_DIR_FROM_REFERENCE), owner);
            }
        }
    }

    // Each text and where it is: "its search path \"$ZA\"", "\"$ZA/a.cube\",
    // the file of colour space \"a\"".
    std::vector<std::pair<std::string, std::string>> found;

private:
    // Texts without either character are dropped here, as there is nothing in them to expand.
    void add(const char *given, const std::string &where)
    {
        const std::string written = text(given);
        if (written.find_first_of("$%") != std::string::npos)
            found.push_back({written, ZR_quoted(written) + ", " + where});
    }

    // Groups hold groups as deep as the file nests them: followed without
    // recursion.
    void transform(const OCIO::ConstTransformRcPtr &given, const std::string &owner)
    {
        // A definition may lack a transform for one direction, which arrives here as null and is
        // skipped below. Taking from the back visits a group's members last to first, which
        // affects only which failing text is reported first.
        std::vector<OCIO::ConstTransformRcPtr> pending{given};
        while (!pending.empty()) {
            const OCIO::ConstTransformRcPtr next = pending.back();
            pending.pop_back();
            if (!next)
                continue;
            if (auto group = OCIO::DynamicPtrCast<const OCIO::GroupTransform>(next)) {
                for (int i = 0; i < group->getNumTransforms(); ++i)
                    pending.push_back(group->getTransform(i));
            } else if (auto file = OCIO::DynamicPtrCast<const OCIO::FileTransform>(next)) {
                add(file->getSrc(), "the file of " + owner);
                add(file->getCCCId(), "the CCC id of " + owner);
            } else if (auto between = OCIO::DynamicPtrCast<const OCIO::ColorSpaceTransform>(next)) {
                add(between->getSrc(), "a colour space of " + owner);
                add(between->getDst(), "a colour space of " + owner);
            } else if (auto shown = OCIO::DynamicPtrCast<const OCIO::DisplayViewTransform>(next)) {
                add(shown->getSrc(), "a colour space of " + owner);
                add(shown->getDisplay(), "the display of " + owner);
                add(shown->getView(), "the view of " + owner);
            } else if (auto look = OCIO::DynamicPtrCast<const OCIO::LookTransform>(next)) {
                add(look->getSrc(), "a colour space of " + owner);
                add(look->getDst(), "a colour space of " + owner);
                add(look->getLooks(), "the looks of " + owner);
            }
        }
    }

    OCIO::ConstConfigRcPtr config;
};

}  // namespace

bool ZR_expandOcioVariables(const OCIO::ConstContextRcPtr &context, const std::string &written,
                            std::string &expanded, std::string &problem)
{
    // Spares listing and sorting the whole context, possibly the entire environment, for the
    // common text without variables.
    if (written.find_first_of("$%") == std::string::npos) {
        expanded = written;
        return true;
    }
    try {
        return expand(variablesOf(context), written, expanded, problem);
    } catch (const std::exception &e) {
        problem = "cannot expand its variables: " + ZR_printable(e.what());
    }
    return false;
}

bool ZR_checkOcioVariables(const OCIO::ConstConfigRcPtr &config, std::string &problem)
{
    try {
        const OCIO::ConstContextRcPtr context = config->getCurrentContext();
        const std::vector<Variable> variables = variablesOf(context);
        Texts texts(config);
        for (int i = 0; i < context->getNumSearchPaths(); ++i) {
            const std::string folder = text(context->getSearchPath(i));
            // Search paths are added before the definitions, so a failure in one of them is the
            // one reported.
            texts.found.push_back({folder, "its search path " + ZR_quoted(folder)});
        }
        texts.definitions();
        // The expanded text is discarded; only whether the expansion finishes matters here.
        std::string expanded;
        for (const auto &[written, where] : texts.found)
            if (!expand(variables, written, expanded, problem)) {
                problem += ", in " + where;
                return false;
            }
        return true;
    } catch (const std::exception &e) {
        problem = "cannot expand its variables: " + ZR_printable(e.what());
    }
    return false;
}
