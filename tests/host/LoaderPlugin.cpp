// A driver plug-in for the loader's tests. The build picks its kit version and
// whether it has all four entry points.
#include <HOST/HOST_PluginEntryPoints.h>
#include <OP/OP_Operator.h>
#include <OP/OP_OperatorTable.h>
#include <OP/OP_TemplatePair.h>
#include <PRM/PRM_Default.h>
#include <PRM/PRM_Name.h>
#include <PRM/PRM_Template.h>
#include <ROP/ROP_Node.h>

namespace {

// Captures nothing; counts its frames into an integer parameter, so a test
// can see that the host's calls reach code inside the library.
class TestDriver : public ROP_Node {
public:
    TestDriver(OP_Network *parent, const char *name, OP_Operator *op) : ROP_Node(parent, name, op)
    {
    }

    int onRenderFrame(fpreal time, UT_Interrupt *) override
    {
        setInt("frames_seen", 0, time, evalInt("frames_seen", 0, time) + 1);
        return 1;
    }
};

OP_Node *constructTestDriver(OP_Network *parent, const char *name, OP_Operator *op)
{
    return new TestDriver(parent, name, op);
}

PRM_Name framesSeenName("frames_seen", "Frames Seen");
PRM_Default framesSeenDefault(0);
PRM_Template ownTemplates[] = {
    PRM_Template(PRM_INT, 1, &framesSeenName, &framesSeenDefault),
    PRM_Template(),
};

OP_TemplatePair ownPair(ownTemplates);
OP_TemplatePair basePair(ROP_Node::getROPbaseTemplate(), &ownPair);
OP_VariablePair variables(ROP_Node::myVariableList);

}  // namespace

void HoudiniDSOVersion(const char **version) { *version = TEST_PLUGIN_VERSION; }

#ifndef TEST_PLUGIN_NO_TAG_INFO
void HoudiniGetTagInfo(const char **tag) { *tag = "test plugin tag"; }
#endif

int HoudiniCompilerVersion() { return 1900; }

void newDriverOperator(OP_OperatorTable *table)
{
    table->addOperator(new OP_Operator("test_driver", "Test Driver", constructTestDriver, &basePair,
                                       0, 0, &variables, 0, nullptr, 1, nullptr));
}
