/*
 * Describes operators for registration and collects them in a table. Template and variable pairs
 * are links of singly linked chains that an OP_Operator points to. The table checks an operator's
 * name when it is added and later finds it by that name with a linear search. Refused operators
 * are kept as well, apart from those that can be looked up.
 */
#include <OP/OP_Operator.h>
#include <OP/OP_OperatorTable.h>
#include <OP/OP_TemplatePair.h>

#include <ostream>

OP_TemplatePair::OP_TemplatePair(PRM_Template *templates, OP_TemplatePair *next)
    : myTemplates(templates), myNext(next)
{
}

OP_VariablePair::OP_VariablePair(CH_LocalVariable *variables, OP_VariablePair *next)
    : myVariables(variables), myNext(next)
{
}

OP_Operator::OP_Operator(const char *name, const char *label, OP_Constructor construct,
                         OP_TemplatePair *templatePair, unsigned minInputs, unsigned maxInputs,
                         OP_VariablePair *variablePair, unsigned flags, const char **inputLabels,
                         int maxOutputs, const char *tabSubmenuPath)
    : myName(name ? name : ""), myLabel(label ? label : ""), myConstructor(construct),
      myTemplatePair(templatePair), myMinInputs(minInputs), myMaxInputs(maxInputs),
      myVariablePair(variablePair), myFlags(flags), myInputLabels(inputLabels),
      myMaxOutputs(maxOutputs), myHasTabSubmenuPath(tabSubmenuPath != nullptr),
      myTabSubmenuPath(tabSubmenuPath ? tabSubmenuPath : "")
{
}

OP_Operator::~OP_Operator() = default;

// Null means that no path was given, which callers can tell from an empty path.
const char *OP_Operator::getTabSubmenuPath() const
{
    return myHasTabSubmenuPath ? myTabSubmenuPath.c_str() : nullptr;
}

OP_OperatorTable::OP_OperatorTable(const char *name) : myName(name ? name : "") {}

OP_OperatorTable::~OP_OperatorTable() = default;

// Takes ownership of a non-null operator whether it is accepted or refused, so the caller must not
// delete it after a false result.
bool OP_OperatorTable::addOperator(OP_Operator *op, std::ostream *err)
{
    if (!op) {
        if (err)
            *err << "Table " << myName << ": no operator given\n";
        return false;
    }
    // Records every non-null offer in order, refusals included. These raw pointers stay valid
    // because the operator ends up in myOperators or myRefused.
    myOffered.push_back(op);
    std::unique_ptr<OP_Operator> owned(op);
    const char *problem = nullptr;
    // The name test comes first, so an empty name is never reported as a duplicate.
    if (op->getName().empty())
        problem = "has no name";
    else if (getOperator(op->getName().c_str()))
        problem = "is already defined";
    if (problem) {
        if (err)
            *err << "Table " << myName << ": operator \"" << op->getName() << "\" " << problem
                 << "\n";
        myRefused.push_back(std::move(owned));
        return false;
    }
    myOperators.push_back(std::move(owned));
    return true;
}

OP_Operator *OP_OperatorTable::getOperator(const char *name) const
{
    if (!name)
        return nullptr;
    for (const auto &op : myOperators) {
        if (op->getName() == name)
            return op.get();
    }
    return nullptr;
}
