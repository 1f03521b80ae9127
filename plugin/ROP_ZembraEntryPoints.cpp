// The library's face to the host's plug-in loader: the only symbols it
// exports.

#include "ROP_ZembraBuildTag.h"
#include "ROP_ZembraOperator.h"

#include <HOST/HOST_PluginEntryPoints.h>
#include <OP/OP_Operator.h>
#include <OP/OP_OperatorTable.h>

namespace {

const char kitVersion[] = "15.5";
const char buildTag[] = ROP_ZEMBRA_BUILD_TAG;
const int compilerVersion = 1900;

// The host's flag for an operator that is a plain node type.
const unsigned operatorFlags = 2;

} // namespace

extern "C" {

void HoudiniDSOVersion(const char **version)
{
    *version = kitVersion;
}

void HoudiniGetTagInfo(const char **tag)
{
    *tag = buildTag;
}

int HoudiniCompilerVersion()
{
    return compilerVersion;
}

void newDriverOperator(OP_OperatorTable *table)
{
    OP_VariablePair *variables = getOperatorVariablePair();
    OP_TemplatePair *templates = getOperatorTemplatePair();
    // The table takes the operator whatever it answers; the library keeps no
    // reference to it.
    table->addOperator(new OP_Operator("zembra", "Zembra", constructNode,
                                       templates, 0, 0, variables,
                                       operatorFlags, nullptr, 1, nullptr),
                       nullptr);
}

}
