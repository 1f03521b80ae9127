/*
 * Keeps a node's parameter values by token, together with the messages attached to the node.
 * createParms fills the map from a chain of template lists; the setters then replace one component
 * at a time, and evalString and evalInt convert between text and number as the caller asks. A
 * component holds a constant or a function of time, and the function wins. Reading an unknown
 * token or index yields an empty string or zero, whereas setting one creates it.
 */
#include <OP/OP_Parameters.h>
#include <OP/OP_TemplatePair.h>
#include <PRM/PRM_Default.h>
#include <PRM/PRM_Template.h>

#include <algorithm>
#include <cstdlib>

PRM_ParmOwner::~PRM_ParmOwner() = default;

OP_Parameters::OP_Parameters() = default;

OP_Parameters::~OP_Parameters() = default;

// Folds a null token, a negative index, an unknown token and an index past the last component into
// one null result. The pointer leads into the component vector, so a write that grows the vector
// can invalidate it.
const OP_Parameters::Value *OP_Parameters::findValue(const char *token, int index) const
{
    if (!token || index < 0)
        return nullptr;
    const auto parm = myParms.find(token);
    if (parm == myParms.end() || index >= static_cast<int>(parm->second.values.size()))
        return nullptr;
    return &parm->second.values[index];
}

// Callers must have ruled out a null token and a negative index. Writing index 2 of a new token
// creates three components, with 0 and 1 left at their defaults.
OP_Parameters::Value &OP_Parameters::valueForWriting(const char *token, int index, bool isText)
{
    auto parm = myParms.find(token);
    if (parm == myParms.end()) {
        parm = myParms.emplace(token, Parm()).first;
        myOrder.emplace_back(token);
    }
    auto &values = parm->second.values;
    if (static_cast<int>(values.size()) <= index)
        values.resize(index + 1);
    Value &value = values[index];
    // Starting from a fresh Value drops any earlier function, which would otherwise keep hiding a
    // constant set after it.
    value = Value();
    value.isText = isText;
    return value;
}

void OP_Parameters::evalString(UT_String &result, const char *token, int index, fpreal time) const
{
    const Value *value = findValue(token, index);
    if (!value) {
        result.clear();
    } else if (!value->isText) {
        const exint number = value->numberFunction ? value->numberFunction(time) : value->number;
        result = UT_String(std::to_string(number));
    } else if (value->textFunction) {
        result = UT_String(value->textFunction(time));
    } else if (value->hasText) {
        result = UT_String(value->text);
    } else {
        result.clear();
    }
}

exint OP_Parameters::evalInt(const char *token, int index, fpreal time) const
{
    const Value *value = findValue(token, index);
    if (!value)
        return 0;
    if (!value->isText)
        return value->numberFunction ? value->numberFunction(time) : value->number;
    const std::string text = value->textFunction ? value->textFunction(time) : value->text;
    // Parsing stops at the first character that is no decimal digit: "12abc" gives 12, and text
    // without a leading number gives 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}

void OP_Parameters::setString(const UT_String &value, CH_StringMeaning, const char *token,
                              int index, fpreal)
{
    if (!token || index < 0)
        return;
    Value &stored = valueForWriting(token, index, true);
    // The flag is kept beside the text because a null string and an empty one both store "", and
    // evalString clears its result only for the former.
    stored.hasText = value.hasText();
    stored.text = value.toStdString();
}

void OP_Parameters::setInt(const char *token, int index, fpreal, exint value)
{
    if (!token || index < 0)
        return;
    valueForWriting(token, index, false).number = value;
}

void OP_Parameters::setStringFunction(const char *token, StringFunction value)
{
    if (token)
        valueForWriting(token, 0, true).textFunction = std::move(value);
}

void OP_Parameters::setIntFunction(const char *token, IntFunction value)
{
    if (token)
        valueForWriting(token, 0, false).numberFunction = std::move(value);
}

bool OP_Parameters::hasParm(const char *token) const { return token && myParms.count(token) != 0; }

const PRM_Template *OP_Parameters::getParmTemplate(const char *token) const
{
    if (!token)
        return nullptr;
    const auto parm = myParms.find(token);
    return parm == myParms.end() ? nullptr : parm->second.tmpl;
}

// The first template to use a token wins, within a list and along the chain. A repeated call adds
// new tokens only and leaves values already set alone.
void OP_Parameters::createParms(const OP_TemplatePair *templates)
{
    for (; templates; templates = templates->getNext()) {
        const PRM_Template *list = templates->getTemplates();
        for (int i = 0; list && !list[i].isTerminator(); ++i) {
            const PRM_Template &tmpl = list[i];
            const char *token = tmpl.getToken();
            if (!token || myParms.count(token))
                continue;
            Parm parm;
            // Only the address is kept, and getParmTemplate hands it out later, so the template
            // lists must outlive this object.
            parm.tmpl = &tmpl;
            const bool isText = PRM_isStringType(tmpl.getType());
            const PRM_Default *defaults = tmpl.getFactoryDefaults();
            parm.values.resize(std::max(tmpl.getVectorSize(), 1));
            for (std::size_t v = 0; v < parm.values.size(); ++v) {
                Value &value = parm.values[v];
                value.isText = isText;
                if (!defaults)
                    continue;
                // The defaults are indexed by component, so a template of vector size 3 needs an
                // array of three defaults.
                const PRM_Default &dflt = defaults[v];
                if (isText) {
                    value.hasText = dflt.getString() != nullptr;
                    value.text = dflt.getString() ? dflt.getString() : "";
                } else {
                    // The fraction is cut off: a default of 2.7 is stored as 2.
                    value.number = static_cast<exint>(dflt.getFloat());
                }
            }
            myParms.emplace(token, std::move(parm));
            myOrder.emplace_back(token);
        }
    }
}

UT_ErrorSeverity OP_Parameters::error()
{
    // Taking the maximum relies on the severities being declared in rising order; with no messages
    // the result is UT_ERROR_NONE.
    UT_ErrorSeverity worst = UT_ERROR_NONE;
    for (const auto &record : myErrors)
        worst = std::max(worst, record.severity);
    return worst;
}

void OP_Parameters::appendError(UT_ErrorSeverity severity, int code, const char *message)
{
    myErrors.push_back({severity, code, message ? message : ""});
}

void OP_Parameters::clearErrors() { myErrors.clear(); }
