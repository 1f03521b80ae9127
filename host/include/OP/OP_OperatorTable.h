#pragma once

#include <SYS/SYS_Visibility.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class OP_Operator;

// The node types of one network kind, such as drivers. The table owns every
// operator offered to it, taken or refused, until it is destroyed.
class SYS_API OP_OperatorTable {
public:
    explicit OP_OperatorTable(const char *name);
    ~OP_OperatorTable();

    OP_OperatorTable(const OP_OperatorTable &) = delete;
    OP_OperatorTable &operator=(const OP_OperatorTable &) = delete;

    // Takes the operator. Refuses (false, and a line on err when given) a
    // null operator, an empty name or a name the table already has; a
    // refused operator is kept but not listed.
    bool addOperator(OP_Operator *op, std::ostream *err = nullptr);

    const std::string &getName() const { return myName; }
    OP_Operator *getOperator(const char *name) const;
    int getNumOperators() const { return static_cast<int>(myOperators.size()); }
    OP_Operator *getOperator(int i) const { return myOperators[i].get(); }
    // Every operator offered, taken or refused, in the order offered.
    const std::vector<OP_Operator *> &getOffered() const { return myOffered; }

private:
    std::string myName;
    std::vector<std::unique_ptr<OP_Operator>> myOperators;
    std::vector<std::unique_ptr<OP_Operator>> myRefused;
    std::vector<OP_Operator *> myOffered;
};
