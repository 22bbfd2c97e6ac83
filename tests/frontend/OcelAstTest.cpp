// Conversion of records the grammar never builds (kinds without a class, misplaced children)
// and the fields every node takes over from its record.
#include <gtest/gtest.h>

#include "FrontendTestSupport.hpp"

namespace kavr::test {
namespace {

std::shared_ptr<Expression> record(EOperationType type, std::vector<std::shared_ptr<Expression>> children = {}) {
  auto r = std::make_shared<Expression>();
  r->type = type;
  r->children = std::move(children);
  return r;
}

std::shared_ptr<Expression> command(ECommandType c, std::vector<std::shared_ptr<Expression>> children = {}) {
  auto r = record(eCOMMAND, std::move(children));
  r->command = c;
  return r;
}

std::shared_ptr<Expression> op(EOperator o) {
  auto r = record(eOPERATOR, {nullptr, nullptr});
  r->op = o;
  return r;
}

std::shared_ptr<Expression> name(const std::string& n) {
  auto r = record(eVARIABLE);
  r->text = n;
  return r;
}

std::string converted(const std::shared_ptr<Expression>& r) {
  auto ast = toOcelAst(r);
  return ast ? captureStdout([&] { printOcelAst(*ast); }) : "null";
}

struct ConversionCase {
  std::shared_ptr<Expression> input;
  std::string outline;
};

TEST(OcelAst, RecordsOutsideTheGrammar) {
  const ConversionCase cases[] = {
      {nullptr, "null"},
      {command(static_cast<ECommandType>(40)), "null"},
      {op(static_cast<EOperator>(30)), "null"},
      {record(static_cast<EOperationType>(13)), "null"},
      {command(eNOCMD), "NoCmd (line: 0)\n"},
      {op(eNOOP), "NoOp (line: 0)\n|-NULL\n`-NULL\n"},
      {record(eLABEL), "Label (line: 0)\n"},
      // A return record without children has no expression.
      {command(eRETURN), "ReturnStatement (line: 0)\n`-NULL\n"},
      // Missing children of a command become empty slots.
      {command(eIFELSE, {name("c")}), "IfElse (line: 0)\n|-Variable: c [eINOUT] (line: 0)\n|-NULL\n`-NULL\n"},
      // A function header that is no call and a return type that is no type are dropped.
      {record(eFUNCTION, {name("f"), nullptr, name("body"), name("t")}),
       "Function (line: 0)\n|-NULL\n|-NULL\n|-Variable: body [eINOUT] (line: 0)\n`-NULL\n"},
      // A call with only its name has no arguments.
      {record(eFUNCTIONCALL, {name("g")}), "FunctionCall (line: 0)\n|-Variable: g [eINOUT] (line: 0)\n`-NULL\n"},
      // An unconvertible child stays as an empty element of a list.
      {record(eARGLIST, {name("a"), command(static_cast<ECommandType>(99)), nullptr}),
       "ArgList (line: 0)\n|-Variable: a [eINOUT] (line: 0)\n|-NULL\n`-NULL\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(converted(c.input), c.outline);
}

TEST(OcelAst, NodesTakeTheCommonFieldsOfTheirRecord) {
  auto r = name("v");
  r->valueCategory = eLVALUE;
  r->line = 12;
  r->direction = eIN;
  r->varType = VarType::eCVAR;
  auto ast = toOcelAst(r);
  const auto* v = dynamic_cast<const OcelVariable*>(ast.get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->valueCategory, eLVALUE);
  EXPECT_EQ(v->line, 12);
  EXPECT_EQ(v->direction, eIN);
  EXPECT_EQ(v->varType, VarType::eCVAR);
  EXPECT_EQ(v->name, "v");

  auto text = record(eVALUE);
  text->varType = VarType::eSTRING;
  text->text = "'q'";
  text->value = 5;
  auto number = record(eVALUE);
  number->value = 2.5;
  number->text = "ignored";
  EXPECT_EQ(*dynamic_cast<const OcelValue&>(*toOcelAst(text)).value.text(), "'q'");
  EXPECT_EQ(*dynamic_cast<const OcelValue&>(*toOcelAst(number)).value.number(), 2.5);
}

// The small fields share a word with the child slots: each must hold every value it can take,
// through the conversion, a copy and an assignment, beside the other fields and two children.
TEST(OcelAst, SmallFieldsKeepEveryValue) {
  const VarType types[] = {VarType::eNOTYPE, VarType::eVOID,  VarType::eVAR, VarType::eSTRING,
                           VarType::eCONST,  VarType::eWAVE, VarType::eCVAR};
  const EValueCategory categories[] = {eNOVALUECATEGORY, eLVALUE, eRVALUE};
  const EDirection directions[] = {eIN, eOUT, eINOUT};
  for (VarType type : types) {
    for (EValueCategory category : categories) {
      for (EDirection direction : directions) {
        SCOPED_TRACE(str(type) + " " + str(category) + " " + str(direction));
        auto r = op(ePLUS);
        r->children = {name("a"), name("b")};
        r->varType = type;
        r->valueCategory = category;
        r->direction = direction;
        r->line = 70000;
        const auto built = toOcelAst(r);
        OcelPlus copy = dynamic_cast<const OcelPlus&>(*built);
        const OcelPlus& original = dynamic_cast<const OcelPlus&>(*built);
        for (const OcelPlus* node : {&original, static_cast<const OcelPlus*>(&copy)}) {
          EXPECT_EQ(node->varType, type);
          EXPECT_EQ(node->valueCategory, category);
          EXPECT_EQ(node->direction, direction);
          EXPECT_EQ(node->line, 70000);
          ASSERT_NE(dynamic_cast<const OcelVariable*>(node->rhs()), nullptr);
          EXPECT_EQ(static_cast<const OcelVariable*>(node->rhs())->name, "b");
        }
        // Assignment takes the type and the children; the target keeps its own place.
        OcelPlus assigned(eRVALUE, 1, eOUT, VarType::eNOTYPE, nullptr, nullptr);
        assigned = copy;
        EXPECT_EQ(assigned.varType, type);
        EXPECT_EQ(assigned.valueCategory, eRVALUE);
        EXPECT_EQ(assigned.direction, eOUT);
        EXPECT_EQ(assigned.line, 1);
        ASSERT_NE(dynamic_cast<const OcelVariable*>(assigned.rhs()), nullptr);
        EXPECT_EQ(static_cast<const OcelVariable*>(assigned.rhs())->name, "b");
      }
    }
    // The declared type reaches the name an initialising assignment writes, and its copies.
    auto assign = op(eASSIGN);
    assign->children = {name("v"), name("w")};
    assign->varType = type;
    const auto tree = toOcelAst(assign);
    const auto kept = tree->clone();
    for (const OcelAstNode* node : {tree.get(), kept.get()}) {
      const auto* target = dynamic_cast<const OcelVariable*>(static_cast<const OcelAssign*>(node)->lhs());
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(target->assignedType, type);
      EXPECT_EQ(target->varType, VarType::eNOTYPE);
    }
  }
}

// A typed assignment hands its type down the assignments on its left to the name they end in;
// any other target (an element, an operation, none) takes nothing and keeps its names untyped.
TEST(OcelAst, DeclaredTypeReachesOnlyANameAtTheEndOfTheTargetChain) {
  auto assign = [](std::shared_ptr<Expression> lhs, std::shared_ptr<Expression> rhs, VarType type) {
    auto r = op(eASSIGN);
    r->children = {std::move(lhs), std::move(rhs)};
    r->varType = type;
    return r;
  };
  auto array = [](std::shared_ptr<Expression> target) { return record(eARRAY, {std::move(target), name("i")}); };
  auto plus = [](std::shared_ptr<Expression> lhs) {
    auto r = op(ePLUS);
    r->children = {std::move(lhs), name("p")};
    return r;
  };
  struct Case {
    const char* what;
    std::shared_ptr<Expression> target;
    int assignsOnTheWay;  // left-nested assignments between the root and the end of the chain
    bool endsInAName;
  };
  const Case cases[] = {
      {"name", name("v"), 0, true},
      {"chain of two", assign(assign(name("v"), name("x"), VarType::eNOTYPE), name("y"), VarType::eNOTYPE), 2, true},
      {"element", array(name("v")), 0, false},
      {"element behind an assignment", assign(array(name("v")), name("x"), VarType::eNOTYPE), 1, false},
      {"operation", plus(name("v")), 0, false},
      {"none", nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto tree = toOcelAst(assign(c.target, name("w"), VarType::eCVAR));
    const auto* root = dynamic_cast<const OcelAssign*>(tree.get());
    ASSERT_NE(root, nullptr);
    const OcelAstNode* target = root->lhs();
    for (int i = 0; i < c.assignsOnTheWay; ++i) {
      const auto* inner = dynamic_cast<const OcelAssign*>(target);
      ASSERT_NE(inner, nullptr);
      EXPECT_EQ(inner->varType, VarType::eCVAR);
      const auto* value = dynamic_cast<const OcelVariable*>(inner->rhs());
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->assignedType, VarType::eNOTYPE);
      target = inner->lhs();
    }
    // Every name below the target that is not its end stays untyped.
    std::vector<const OcelAstNode*> walk{target};
    while (!walk.empty()) {
      const OcelAstNode* node = walk.back();
      walk.pop_back();
      if (!node) continue;
      if (const auto* v = dynamic_cast<const OcelVariable*>(node)) {
        EXPECT_EQ(v->assignedType, c.endsInAName && node == target ? VarType::eCVAR : VarType::eNOTYPE) << v->name;
      }
      for (const OcelAstNode* kid : node->children()) walk.push_back(kid);
    }
    if (c.endsInAName) {
      EXPECT_NE(dynamic_cast<const OcelVariable*>(target), nullptr);
    }
  }
}

// Equal names share their text; a copy of the tree keeps its names after the original is gone.
TEST(OcelAst, NamesOutliveTheTreeTheyWereConvertedIn) {
  Parsed parsed = parse("x = y + x * y;\ny = x;\nlonger_than_any_short_string = x;");
  auto ast = toOcelAst(parsed.root);
  const std::string printed = captureStdout([&] { printOcelAst(*ast); });
  std::vector<const OcelVariable*> names;
  std::vector<const OcelAstNode*> walk{ast.get()};
  while (!walk.empty()) {
    const OcelAstNode* node = walk.back();
    walk.pop_back();
    if (const auto* v = dynamic_cast<const OcelVariable*>(node)) names.push_back(v);
    for (const OcelAstNode* kid : node->children())
      if (kid) walk.push_back(kid);
  }
  ASSERT_EQ(names.size(), 8u);
  for (const OcelVariable* a : names)
    for (const OcelVariable* b : names)
      EXPECT_EQ(a->name == b->name, &a->name.str() == &b->name.str()) << a->name << " " << b->name;

  std::unique_ptr<OcelAstNode> copy = ast->clone();
  ast.reset();
  parsed.root.reset();
  EXPECT_EQ(captureStdout([&] { printOcelAst(*copy); }), printed);
}

TEST(OcelAst, ConversionSharesNothingWithTheRecords) {
  Parsed parsed = parse("a[i] += f(1, \"s\");");
  auto ast = toOcelAst(parsed.root);
  const std::string before = captureStdout([&] { printOcelAst(*ast); });
  parsed.root.reset();
  EXPECT_EQ(captureStdout([&] { printOcelAst(*ast); }), before);
}

}  // namespace
}  // namespace kavr::test
