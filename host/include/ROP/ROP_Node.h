#pragma once

#include <OP/OP_Node.h>
#include <ROP/ROP_ScriptRun.h>
#include <SYS/SYS_Types.h>

#include <functional>
#include <vector>

struct CH_LocalVariable;
class PRM_Template;
class UT_Interrupt;

// The base of output drivers. The host renders a driver by calling
// onRenderStart, then onRenderFrame once per frame time, then onRenderEnd,
// each answering 1 to go on or 0 to stop (see HOST_RenderDriver).
//
// The user scripts are hooks: a test or a tool sets a function per script;
// an unset script succeeds. Every run is recorded, hook or not.
//
// The class's public part lists the kit's declarations first, then the
// stand-in's own controls, which a driver never calls.
class SYS_API ROP_Node : public OP_Node {
public:
    ROP_Node(OP_Network *parent, const char *name, OP_Operator *op);
    ~ROP_Node() override;

    OP_OpTypeId getOpTypeID() const override;
    // Gives the result set with setParmsFlagsResult, false by default.
    bool updateParmsFlags() override;

    virtual bool isRenderDependentOnNode(OP_Node *node, fpreal time);
    // The base starts, renders and ends without doing anything, answering 1.
    virtual int onRenderStart(int nframes, fpreal tstart, fpreal tend);
    virtual int onRenderFrame(fpreal time, UT_Interrupt *boss);
    virtual int onRenderEnd();
    virtual void doInitRenderDependencyVars(fpreal time);

    // Attaches the message at severity UT_ERROR_ABORT.
    void addError(int code, const char *message);

    bool executePreRenderScript(fpreal time);
    bool executePreFrameScript(fpreal time);
    bool executePostFrameScript(fpreal time);
    bool executePostRenderScript(fpreal time);

    // The host's standard driver parameters: "f" (first frame, last frame,
    // increment; 1, 240, 1) and the four script texts "prerender",
    // "preframe", "postframe", "postrender".
    static PRM_Template *getROPbaseTemplate();
    // The host's standard driver local variables.
    static CH_LocalVariable myVariableList[];

    // --- Stand-in controls: not in the kit --------------------------------

    using ScriptHook = std::function<bool(fpreal time)>;

    void setScriptHook(ROP_ScriptKind kind, ScriptHook hook);
    const std::vector<ROP_ScriptRun> &getScriptRuns() const { return myScriptRuns; }
    void clearScriptRuns() { myScriptRuns.clear(); }

    void setParmsFlagsResult(bool result) { myParmsFlagsResult = result; }
    int getParmsFlagsCalls() const { return myParmsFlagsCalls; }

private:
    bool runScript(ROP_ScriptKind kind, fpreal time);

    ScriptHook myHooks[4];
    std::vector<ROP_ScriptRun> myScriptRuns;
    bool myParmsFlagsResult = false;
    int myParmsFlagsCalls = 0;
};
