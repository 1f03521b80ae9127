/*
 * Holds the built plug-in to the interface the host relies on, in two ways. The fixture tests load
 * it into a fresh scene and inspect the entry points and the operator that loading put in the
 * driver table, often by comparing addresses, since texts and parameter pairs handed out more than
 * once must be the same objects. The Library tests load nothing and look only at the file: its
 * exported symbols and its name.
 */
#include "LoadedPlugin.h"

#include <OP/OP_TemplatePair.h>
#include <PRM/PRM_Template.h>
#include <ROP/ROP_Node.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace {

using EntryPoints = LoadedPlugin;

TEST_F(EntryPoints, DescribeTheBuildTheSameOnEveryCall)
{
    EXPECT_EQ(plugin->kitVersion, "15.5");
    EXPECT_EQ(plugin->compiler, 1900);

    // Null at the start, so an entry point that leaves its argument unset fails the checks below.
    const char *version[2] = {nullptr, nullptr};
    const char *tag[2] = {nullptr, nullptr};
    for (int call = 0; call < 2; ++call) {
        plugin->dsoVersion(&version[call]);
        plugin->tagInfo(&tag[call]);
        EXPECT_EQ(plugin->compilerVersion(), 1900) << "call " << call;
    }
    ASSERT_NE(version[0], nullptr);
    EXPECT_STREQ(version[0], "15.5");
    // EXPECT_EQ on two char pointers compares addresses, whereas EXPECT_STREQ above compares the
    // text.
    EXPECT_EQ(version[1], version[0]) << "the same text, not a copy";
    ASSERT_NE(tag[0], nullptr);
    EXPECT_STRNE(tag[0], "");
    EXPECT_EQ(tag[1], tag[0]) << "the same text, not a copy";
    EXPECT_EQ(plugin->buildTag, tag[0]);
}

TEST_F(EntryPoints, OperatorIsAPlainDriverTypeWithoutInputs)
{
    EXPECT_EQ(op->getName(), "zembra");
    EXPECT_EQ(op->getLabel(), "Zembra");
    EXPECT_NE(op->getConstructor(), nullptr);
    EXPECT_EQ(op->getMinInputs(), 0u);
    EXPECT_EQ(op->getMaxInputs(), 0u);
    EXPECT_EQ(op->getFlags(), 2u);
    EXPECT_EQ(op->getInputLabels(), nullptr);
    EXPECT_EQ(op->getMaxOutputs(), 1);
    EXPECT_EQ(op->getTabSubmenuPath(), nullptr);
    EXPECT_EQ(scene.getDriverTable()->getNumOperators(), 1);
}

TEST_F(EntryPoints, HostParametersComeFirstThenTheNodesOwn)
{
    const OP_TemplatePair *outer = op->getTemplatePair();
    ASSERT_NE(outer, nullptr);
    // Compared by address: the first pair must point at the host's own table rather than at a
    // copy. The chain then has exactly one more pair, which holds the node's parameters.
    EXPECT_EQ(outer->getTemplates(), ROP_Node::getROPbaseTemplate());
    const OP_TemplatePair *inner = outer->getNext();
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->getTemplates(), nullptr);
    EXPECT_EQ(PRM_Template::countTemplates(inner->getTemplates()), 13)
        << "thirteen entries before the terminator";
    EXPECT_EQ(inner->getNext(), nullptr);

    const OP_VariablePair *variables = op->getVariablePair();
    ASSERT_NE(variables, nullptr);
    EXPECT_EQ(variables->getVariables(), ROP_Node::myVariableList);
    EXPECT_EQ(variables->getNext(), nullptr);
}

struct TableCase {
    const char *name;
    bool sameTable;
};

void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

class EntryPointsAgain : public LoadedPlugin, public ::testing::WithParamInterface<TableCase> {};

TEST_P(EntryPointsAgain, SecondOperatorSharesPairsAndList)
{
    OP_OperatorTable other("Driver");
    OP_OperatorTable *table = GetParam().sameTable ? scene.getDriverTable() : &other;
    // Loading already offered one operator to the scene's table, so this call makes two there and
    // one in the fresh table.
    plugin->newDriverOperator(table);
    ASSERT_EQ(table->getOffered().size(), GetParam().sameTable ? 2u : 1u);
    const OP_Operator *second = table->getOffered().back();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, op) << "a new operator";
    EXPECT_EQ(second->getName(), "zembra");
    // Equal pointers show that the second call reuses the pairs handed out by the first rather
    // than making new ones.
    EXPECT_EQ(second->getTemplatePair(), op->getTemplatePair());
    ASSERT_NE(second->getTemplatePair(), nullptr);
    EXPECT_EQ(second->getTemplatePair()->getNext(), op->getTemplatePair()->getNext());
    EXPECT_EQ(second->getTemplatePair()->getNext()->getTemplates(),
              op->getTemplatePair()->getNext()->getTemplates());
    EXPECT_EQ(second->getVariablePair(), op->getVariablePair());
}

INSTANTIATE_TEST_SUITE_P(Tables, EntryPointsAgain,
                         ::testing::Values(TableCase{"SameTable", true},
                                           TableCase{"AnotherTable", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// What the dynamic symbol table of the library defines, as nm lists it.
std::set<std::string> definedDynamicSymbols(const char *library, std::string &problem)
{
    std::set<std::string> names;
    // Errors join the output through 2>&1, so a failing nm can be quoted in problem. The single
    // quotes keep a path with spaces in one piece.
    const std::string command = std::string("nm -D --defined-only '") + library + "' 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        problem = "cannot run nm";
        return names;
    }
    char line[4096];
    std::string all;
    while (std::fgets(line, sizeof line, pipe)) {
        all += line;
        std::istringstream fields(line);
        // The name is the last column: from "0000000000001139 T newDriverOperator" only
        // newDriverOperator is kept.
        std::string field, last;
        while (fields >> field)
            last = field;
        if (!last.empty())
            names.insert(last);
    }
    // Error text has been parsed into names as well by now, so the caller must check problem
    // before using the set. On success problem is left as it was passed in.
    if (pclose(pipe) != 0)
        problem = "nm failed: " + all;
    return names;
}

TEST(Library, ExportsTheFourEntryPointsAndNothingElse)
{
    std::string problem;
    const std::set<std::string> have = definedDynamicSymbols(ZEMBRA_PLUGIN, problem);
    ASSERT_EQ(problem, "");
    const std::set<std::string> want = {"HoudiniCompilerVersion", "HoudiniDSOVersion",
                                        "HoudiniGetTagInfo", "newDriverOperator"};
    auto list = [](const std::set<std::string> &names) {
        std::string text;
        for (const std::string &name : names)
            text += (text.empty() ? "" : " ") + name;
        return text;
    };
    EXPECT_EQ(have, want) << "have " << list(have) << ", want " << list(want);
}

TEST(Library, FileIsNamedWithoutPrefix)
{
    // Null when the path has no slash, and the whole path is then the name.
    const char *base = std::strrchr(ZEMBRA_PLUGIN, '/');
    EXPECT_STREQ(base ? base + 1 : ZEMBRA_PLUGIN, "ROP_Zembra.so");
}

}  // namespace
