#pragma once

#include <CH/CH_StringMeaning.h>
#include <OP/OP_ErrorRecord.h>
#include <PRM/PRM_ParmOwner.h>
#include <SYS/SYS_Types.h>
#include <UT/UT_ErrorSeverity.h>
#include <UT/UT_String.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class OP_TemplatePair;
class PRM_Template;

// A node's parameters, by token, and its error list.
//
// Each parameter holds one value per index. A value is either a text or an
// integer, and is either constant or a function of the host time. Reading a
// text parameter as an integer parses the text; reading an integer parameter
// as a text writes it in decimal. Reading a token or an index the node does
// not have gives a string with no text, or 0.
class SYS_API OP_Parameters : public PRM_ParmOwner {
public:
    using StringFunction = std::function<std::string(fpreal time)>;
    using IntFunction = std::function<exint(fpreal time)>;

    ~OP_Parameters() override;

    // --- What node code calls --------------------------------------------

    void evalString(UT_String &value, const char *token, int index, fpreal time) const;
    exint evalInt(const char *token, int index, fpreal time) const;
    // Stores the value as a constant, as a script would: no callback runs.
    void setString(const UT_String &value, CH_StringMeaning meaning, const char *token, int index,
                   fpreal time);
    void setInt(const char *token, int index, fpreal time, exint value);

    // The highest severity attached, UT_ERROR_NONE when the list is empty.
    virtual UT_ErrorSeverity error();

    // --- What the stand-in host and tests call ---------------------------

    bool hasParm(const char *token) const;
    // The template the parameter was made from, or null for a parameter a
    // test created by setting it.
    const PRM_Template *getParmTemplate(const char *token) const;
    // Number of parameters, and their tokens in the order they were made.
    int getNumParms() const { return static_cast<int>(myOrder.size()); }
    const char *getParmToken(int i) const { return myOrder[i].c_str(); }

    // Functions of time for index 0, creating the parameter if needed.
    void setStringFunction(const char *token, StringFunction value);
    void setIntFunction(const char *token, IntFunction value);

    // Attaches a message at any severity.
    void appendError(UT_ErrorSeverity severity, int code, const char *message);
    const std::vector<OP_ErrorRecord> &getErrors() const { return myErrors; }
    void clearErrors();

protected:
    OP_Parameters();

    // Makes one parameter per named template of the chained lists, each value
    // set to its default. A token seen earlier in the chain wins.
    void createParms(const OP_TemplatePair *templates);

private:
    struct Value {
        bool isText = true;
        bool hasText = false;
        std::string text;
        exint number = 0;
        StringFunction textFunction;
        IntFunction numberFunction;
    };
    struct Parm {
        const PRM_Template *tmpl = nullptr;
        std::vector<Value> values;
    };

    const Value *findValue(const char *token, int index) const;
    Value &valueForWriting(const char *token, int index, bool isText);

    std::map<std::string, Parm> myParms;
    std::vector<std::string> myOrder;
    std::vector<OP_ErrorRecord> myErrors;
};
