/*
 * Supplies the base behaviour of render nodes: shared parameter templates, default render steps
 * that succeed without doing anything, and the four script events. A derived node overrides the
 * steps and calls the execute methods itself; each of these goes through runScript, which logs the
 * run and calls the hook set for that kind.
 */
#include <CH/CH_LocalVariable.h>
#include <PRM/PRM_Default.h>
#include <PRM/PRM_Name.h>
#include <PRM/PRM_Template.h>
#include <ROP/ROP_Node.h>

#include <utility>

namespace {

PRM_Name frameRangeName("f", "Start/End/Inc");
// One entry for each component of "f", because createParms indexes the defaults by component.
PRM_Default frameRangeDefaults[] = {PRM_Default(1), PRM_Default(240), PRM_Default(1)};
PRM_Name preRenderName("prerender", "Pre-Render Script");
PRM_Name preFrameName("preframe", "Pre-Frame Script");
PRM_Name postFrameName("postframe", "Post-Frame Script");
PRM_Name postRenderName("postrender", "Post-Render Script");
PRM_Default emptyScript(0, "");

// The entries store the addresses of the objects above, which therefore need static storage. The
// empty template at the end stops the loops that walk the list.
PRM_Template baseTemplates[] = {
    PRM_Template(PRM_INT, 3, &frameRangeName, frameRangeDefaults),
    PRM_Template(PRM_STRING, 1, &preRenderName, &emptyScript),
    PRM_Template(PRM_STRING, 1, &preFrameName, &emptyScript),
    PRM_Template(PRM_STRING, 1, &postFrameName, &emptyScript),
    PRM_Template(PRM_STRING, 1, &postRenderName, &emptyScript),
    PRM_Template(),
};

}  // namespace

CH_LocalVariable ROP_Node::myVariableList[] = {
    {"N", 1, 0},
    {"NRENDER", 2, 0},
    {nullptr, 0, 0},
};

ROP_Node::ROP_Node(OP_Network *parent, const char *name, OP_Operator *op)
    : OP_Node(parent, name, op)
{
}

ROP_Node::~ROP_Node() = default;

OP_OpTypeId ROP_Node::getOpTypeID() const { return ROP_OPTYPE_ID; }

// Counts its calls and returns a stored result, so an override that forwards here, as ROP_Zembra
// does, is counted too.
bool ROP_Node::updateParmsFlags()
{
    ++myParmsFlagsCalls;
    return myParmsFlagsResult;
}

bool ROP_Node::isRenderDependentOnNode(OP_Node *, fpreal) { return false; }

int ROP_Node::onRenderStart(int, fpreal, fpreal) { return 1; }

int ROP_Node::onRenderFrame(fpreal, UT_Interrupt *) { return 1; }

int ROP_Node::onRenderEnd() { return 1; }

void ROP_Node::doInitRenderDependencyVars(fpreal) {}

// Raises error() to at least UT_ERROR_ABORT, the level from which ROP_Zembra skips its pre-render
// and post-frame scripts.
void ROP_Node::addError(int code, const char *message)
{
    appendError(UT_ERROR_ABORT, code, message);
}

// The run is logged before the hook is called, so it stays on record even if the hook throws.
// Without a hook the script counts as successful.
bool ROP_Node::runScript(ROP_ScriptKind kind, fpreal time)
{
    myScriptRuns.push_back({kind, time});
    const ScriptHook &hook = myHooks[kind];
    return hook ? hook(time) : true;
}

bool ROP_Node::executePreRenderScript(fpreal time)
{
    return runScript(ROP_PRE_RENDER_SCRIPT, time);
}

bool ROP_Node::executePreFrameScript(fpreal time) { return runScript(ROP_PRE_FRAME_SCRIPT, time); }

bool ROP_Node::executePostFrameScript(fpreal time)
{
    return runScript(ROP_POST_FRAME_SCRIPT, time);
}

bool ROP_Node::executePostRenderScript(fpreal time)
{
    return runScript(ROP_POST_RENDER_SCRIPT, time);
}

// Every caller gets the same array, so a change made through the pointer affects all of them.
PRM_Template *ROP_Node::getROPbaseTemplate() { return baseTemplates; }

// Replaces the earlier hook of that kind; an empty one brings back the default success.
void ROP_Node::setScriptHook(ROP_ScriptKind kind, ScriptHook hook)
{
    myHooks[kind] = std::move(hook);
}
