// The library's face to the host's plug-in loader: the only symbols it
// exports.

#include "ROP_ZembraBuildTag.h"
#include "ROP_ZembraOperator.h"

#include <OP/OP_Operator.h>
#include <OP/OP_OperatorTable.h>

namespace {

const char kitVersion[] = "15.5";
const char buildTag[] = ROP_ZEMBRA_BUILD_TAG;
const int compilerVersion = 1900;

// The host's flag for an operator that is a plain node type.
const unsigned operatorFlags = 2;

}  // namespace

// The loader looks the entry points up by their undecorated names; they are
// the module's only symbols of default visibility, and the version script
// exports them alone.
#define ROP_ZEMBRA_ENTRY_POINT __attribute__((visibility("default")))

extern "C" {

ROP_ZEMBRA_ENTRY_POINT void HoudiniDSOVersion(const char **version) { *version = kitVersion; }

ROP_ZEMBRA_ENTRY_POINT void HoudiniGetTagInfo(const char **tag) { *tag = buildTag; }

ROP_ZEMBRA_ENTRY_POINT int HoudiniCompilerVersion() { return compilerVersion; }

ROP_ZEMBRA_ENTRY_POINT void newDriverOperator(OP_OperatorTable *table)
{
    OP_VariablePair *variables = getOperatorVariablePair();
    OP_TemplatePair *templates = getOperatorTemplatePair();
    // The table takes the operator whatever it answers; the library keeps no
    // reference to it.
    table->addOperator(new OP_Operator("zembra", "Zembra", constructNode, templates, 0, 0,
                                       variables, operatorFlags, nullptr, 1, nullptr),
                       nullptr);
}
}
