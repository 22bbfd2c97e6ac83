// Syntax-tree classes: child slots, deep copies and assignment, the two name queries, the
// switch and case accessors, and the texts the nodes print.
#include <gtest/gtest.h>

#include "FrontendTestSupport.hpp"

namespace kavr::test {
namespace {

constexpr auto R = eRVALUE;
constexpr auto IO = eINOUT;

// The value category and direction are fixed here at eNOVALUECATEGORY and eINOUT. Tests that
// depend on other marks construct the node directly.
std::unique_ptr<OcelVariable> var(const std::string& name, VarType type = VarType::eNOTYPE, int line = 1) {
  return std::make_unique<OcelVariable>(eNOVALUECATEGORY, line, IO, type, name);
}

std::unique_ptr<OcelValue> num(double v) { return std::make_unique<OcelValue>(R, 1, IO, VarType::eNOTYPE, v); }

// Nodes print to standard output, so the text is collected by redirecting std::cout for the length
// of the call.
std::string printed(const OcelAstNode& node) {
  return captureStdout([&] { node.print(); });
}

template <typename List>
std::unique_ptr<List> list(std::vector<OcelNodePtr> items) {
  return std::make_unique<List>(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, std::move(items));
}

// The first two arguments are added even when null, the third and fourth only when present. So
// nodes(s1, nullptr, s2) gives three entries with a gap in the middle, while nodes(s1) gives two,
// the second null. Pushing one by one is needed because an initializer list would have to copy the
// unique pointers.
std::vector<OcelNodePtr> nodes(OcelNodePtr a, OcelNodePtr b = nullptr, OcelNodePtr c = nullptr,
                               OcelNodePtr d = nullptr) {
  std::vector<OcelNodePtr> out;
  out.push_back(std::move(a));
  out.push_back(std::move(b));
  if (c) out.push_back(std::move(c));
  if (d) out.push_back(std::move(d));
  return out;
}

TEST(OcelAstNodes, ChildSlotsListAbsentChildrenAsNull) {
  // The slots are call, parameters, body and return type. The parameters are left out here, so
  // index 1 must read as null without shifting the body or the return type.
  OcelFunction function(eNOVALUECATEGORY, 3, IO, VarType::eNOTYPE,
                        std::make_unique<OcelFunctionCall>(R, 1, IO, VarType::eNOTYPE, var("f"), nullptr), nullptr,
                        var("body"), std::make_unique<OcelVariableType>(eNOVALUECATEGORY, 1, IO, VarType::eVOID));
  const auto kids = function.children();
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids[1], nullptr);
  EXPECT_EQ(function.call()->funName()->name, "f");
  EXPECT_EQ(function.retType()->varType, VarType::eVOID);

  OcelReturnStatement bare(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, nullptr);
  // A return without a value still lists one slot holding null, whereas a variable lists no slots
  // at all. The size therefore reflects the slots of the class and not how many children are
  // present.
  EXPECT_EQ(bare.children(), (std::vector<const OcelAstNode*>{nullptr}));
  EXPECT_TRUE(var("x")->children().empty());

  // For a postfix increment the operand sits in slot 0 and slot 1 stays null.
  OcelInc postfix(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, var("x"), nullptr);
  ASSERT_EQ(postfix.children().size(), 2u);
  EXPECT_EQ(postfix.children()[1], nullptr);
  OcelNoOp none(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE);
  EXPECT_EQ(none.children(), (std::vector<const OcelAstNode*>{nullptr, nullptr}));
}

TEST(OcelAstNodes, CopiesOfListsDropAbsentElementsOtherNodesKeepThem) {
  // The original holds s1, null and s2. Its clone holds only s1 and s2, so s2 moves from index 2
  // to index 1, and an index into the original list must not be reused on a copy.
  auto stmts = list<OcelStmtList>(nodes(var("s1"), nullptr, var("s2")));
  ASSERT_EQ(stmts->stmts().size(), 3u);
  const auto copy = stmts->clone();
  const auto* copied = dynamic_cast<const OcelStmtList*>(copy.get());
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->stmts().size(), 2u);
  EXPECT_EQ(static_cast<const OcelVariable*>(copied->stmts()[1])->name, "s2");

  // Here each slot has a fixed meaning, so the copy keeps all three and the missing else branch
  // stays null at index 2.
  OcelIfElse ifElse(eNOVALUECATEGORY, 4, IO, VarType::eNOTYPE, var("c"), var("t"), nullptr);
  OcelIfElse ifCopy(ifElse);
  EXPECT_EQ(ifCopy.children().size(), 3u);
  EXPECT_EQ(ifCopy.elseBody(), nullptr);
  EXPECT_NE(ifCopy.cond(), ifElse.cond());
  EXPECT_EQ(ifCopy.line, 4);
}

TEST(OcelAstNodes, CloneKeepsTheClassAndSharesNothing) {
  OcelShiftL shift(eNOVALUECATEGORY, 2, IO, VarType::eCONST, var("a"), num(3));
  // The clone is held through the base class, yet it has to be a shift-left again, with its own
  // operands. Comparing the lhs pointers shows that the child was duplicated, and the name and
  // line show that its content and the node's line came along.
  const auto copy = shift.clone();
  EXPECT_NE(dynamic_cast<const OcelShiftL*>(copy.get()), nullptr);
  EXPECT_EQ(printed(*copy), "ShiftL");
  const auto* op = static_cast<const OcelOperator*>(copy.get());
  EXPECT_NE(op->lhs(), shift.lhs());
  EXPECT_EQ(static_cast<const OcelVariable*>(op->lhs())->name, "a");
  EXPECT_EQ(op->varType, VarType::eCONST);
  EXPECT_EQ(op->line, 2);
}

TEST(OcelAstNodes, AssignmentTakesTypeAndChildrenButKeepsLineAndMarks) {
  OcelIfCondition target(eLVALUE, 3, eIN, VarType::eVAR, var("old"), nullptr);
  const OcelIfCondition source(eRVALUE, 7, eINOUT, VarType::eWAVE, var("new"), var("body"));
  target = source;
  EXPECT_EQ(target.line, 3);
  EXPECT_EQ(target.valueCategory, eLVALUE);
  EXPECT_EQ(target.direction, eIN);
  EXPECT_EQ(target.varType, VarType::eWAVE);
  EXPECT_EQ(static_cast<const OcelVariable*>(target.cond())->name, "new");
  EXPECT_NE(target.cond(), source.cond());
  ASSERT_NE(target.ifBody(), nullptr);

  OcelVariable named(eNOVALUECATEGORY, 9, eIN, VarType::eNOTYPE, "a");
  named = *var("b", VarType::eCONST, 2);
  EXPECT_EQ(named.name, "b");
  EXPECT_EQ(named.line, 9);

  // A literal's value sits where a parent's child slots would: assignment moves it once.
  OcelValue literal(R, 4, IO, VarType::eNOTYPE, 1.5);
  // The value changes from a number to a text, so text() must stop returning null and the printed
  // form must follow.
  literal = OcelValue(R, 8, IO, VarType::eSTRING, std::string("'s'"));
  ASSERT_NE(literal.value.text(), nullptr);
  EXPECT_EQ(*literal.value.text(), "'s'");
  EXPECT_EQ(printed(literal), "Value = 's'");

  OcelPlus plus(eNOVALUECATEGORY, 5, IO, VarType::eNOTYPE, var("x"), nullptr);
  plus = OcelPlus(eNOVALUECATEGORY, 6, IO, VarType::eVAR, num(1), num(2));
  EXPECT_EQ(plus.line, 5);
  EXPECT_EQ(plus.varType, VarType::eVAR);
  EXPECT_NE(plus.rhs(), nullptr);
}

TEST(OcelAstNodes, ListElementsNameEachPlainVariableAndFlattenNestedLists) {
  auto args = list<OcelArgList>(nodes(var("a"), num(2)));
  auto withIndex = list<OcelArgList>(nodes(std::make_unique<OcelArray>(R, 1, IO, VarType::eNOTYPE, var("b"), num(1)),
                                           var("c")));
  std::vector<OcelNodePtr> outer;
  outer.push_back(std::move(args));
  outer.push_back(std::move(withIndex));
  auto nested = list<OcelArgList>(std::move(outer));
  // The two inner lists are joined in order. The first gives a and an empty text for the number 2;
  // the second gives an empty text for b[1], which is not a plain variable, and then c. The empty
  // texts keep each name at its argument's position.
  EXPECT_EQ(nested->getListElements(), (std::vector<std::string>{"a", "", "", "c"}));

  EXPECT_EQ(num(1)->getListElements(), (std::vector<std::string>{""}));
  OcelAssign assign(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, var("x"), num(1));
  // The assignment counts as one element that is not a plain variable, so the x on its left side
  // is not reported.
  EXPECT_EQ(assign.getListElements(), (std::vector<std::string>{""}));
  EXPECT_EQ(OcelBreakStatement(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE).getListElements(),
            (std::vector<std::string>{""}));
}

TEST(OcelAstNodes, VarTypesOfParametersAndOfSingleNodes) {
  auto params = list<OcelParamList>(nodes(var("a", VarType::eVAR), var("b", VarType::eCONST)));
  // The list reports one type per parameter and leaves out its own eNOTYPE.
  EXPECT_EQ(params->getVarTypes(), (std::vector<std::string>{"var", "const"}));
  EXPECT_EQ(var("c", VarType::eCONST)->getVarTypes(), (std::vector<std::string>{"const"}));
  EXPECT_EQ(var("d")->getVarTypes(), (std::vector<std::string>{"notype"}));
  OcelMinus minus(eNOVALUECATEGORY, 1, IO, VarType::eCVAR, var("x"), var("y"));
  // A node that is not a list reports its own type, cvar, and not the notype of its operands.
  EXPECT_EQ(minus.getVarTypes(), (std::vector<std::string>{"cvar"}));
}

TEST(OcelAstNodes, SwitchAndCaseAccessors) {
  OcelSwitchCase empty(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, var("a"), nullptr);
  EXPECT_FALSE(empty.hasCases());
  EXPECT_FALSE(empty.isSingleCase());
  EXPECT_EQ(empty.cases(), nullptr);
  EXPECT_EQ(empty.singleCase(), nullptr);

  // A lone case entry sits directly in the body slot instead of in a statement list. So cases() is
  // null although hasCases() is true, and callers have to ask isSingleCase() before they choose an
  // accessor.
  OcelSwitchCase single(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, var("a"),
                        std::make_unique<OcelCaseEntry>(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, num(1), nullptr));
  EXPECT_TRUE(single.hasCases());
  EXPECT_TRUE(single.isSingleCase());
  EXPECT_EQ(single.cases(), nullptr);
  EXPECT_TRUE(single.singleCase()->validLabel());

  // The first entry has no label and stands for the default. The second is labelled with the
  // variable k, which counts as a label but not as a valid one, unlike the number 1 above.
  auto entries = list<OcelStmtList>(
      nodes(std::make_unique<OcelCaseEntry>(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, nullptr, var("d")),
            std::make_unique<OcelCaseEntry>(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, var("k"), nullptr)));
  OcelSwitchCase many(eNOVALUECATEGORY, 1, IO, VarType::eNOTYPE, var("a"), std::move(entries));
  ASSERT_NE(many.cases(), nullptr);
  EXPECT_FALSE(many.isSingleCase());
  const auto* byDefault = static_cast<const OcelCaseEntry*>(many.cases()->stmts()[0]);
  EXPECT_FALSE(byDefault->hasLabel());
  const auto* byName = static_cast<const OcelCaseEntry*>(many.cases()->stmts()[1]);
  EXPECT_TRUE(byName->hasLabel());
  EXPECT_FALSE(byName->validLabel());
  // label() is null for a label that is not valid, so a null result does not mean default;
  // hasLabel() tells the two apart.
  EXPECT_EQ(byName->label(), nullptr);
}

// The node is a unique pointer, so a row cannot be copied. The table is a plain array built in
// place and is walked by reference.
struct PrintCase {
  OcelNodePtr node;
  std::string text;
};

TEST(OcelAstNodes, PrintTexts) {
  const auto c = eNOVALUECATEGORY;
  const auto t = VarType::eNOTYPE;
  // Numbers print with six decimals, so 3 gives 3.000000. Texts print with their quotes and with
  // escapes as written, the backslash and n staying two characters. A variable shows its type in
  // brackets only when it has one. The operators here have null operands, so printing one must not
  // depend on its children.
  PrintCase cases[] = {
      {num(3), "Value = 3.000000"},
      {num(-0.5), "Value = -0.500000"},
      {num(12.25), "Value = 12.250000"},
      {std::make_unique<OcelValue>(R, 1, IO, VarType::eSTRING, std::string("\"a\\n\"")), "Value = \"a\\n\""},
      {var("x"), "Variable: x [eINOUT]"},
      {std::make_unique<OcelVariable>(eLVALUE, 1, eIN, VarType::eVAR, "y"), "Variable: y (var) [eIN]"},
      {std::make_unique<OcelVariable>(c, 1, eOUT, VarType::eWAVE, "w"), "Variable: w (wave) [eOUT]"},
      {std::make_unique<OcelOperation>(c, 1, IO, t), "Operation"},
      {std::make_unique<OcelCommand>(c, 1, IO, t), "Command"},
      {std::make_unique<OcelOperator>(c, 1, IO, t, nullptr, nullptr), "Operator"},
      {std::make_unique<OcelLabel>(c, 1, IO, t), "Label"},
      {std::make_unique<OcelNoCmd>(c, 1, IO, t), "NoCmd"},
      {std::make_unique<OcelNoOp>(c, 1, IO, t), "NoOp"},
      {std::make_unique<OcelNotExpr>(c, 1, IO, t, nullptr), "NotExpr"},
      {std::make_unique<OcelLogOr>(c, 1, IO, t, nullptr, nullptr), "LogOr"},
      {std::make_unique<OcelGEqual>(c, 1, IO, t, nullptr, nullptr), "GEqual"},
      {std::make_unique<OcelXorExpr>(c, 1, IO, t, nullptr, nullptr), "XorExpr"},
  };
  for (const auto& pc : cases) {
    EXPECT_EQ(printed(*pc.node), pc.text);
    // Each row is printed again from a clone, which catches a class whose clone comes back as its
    // base class or loses its value, type or direction.
    EXPECT_EQ(printed(*pc.node->clone()), pc.text) << "clone of " << pc.text;
  }
}

}  // namespace
}  // namespace kavr::test
