// User-function registry: argument-text matching, overload lookup through the scope chain, the
// alternatives listed when nothing fits, parameter declaration, kept bodies and the per-call scope.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/Expression.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "values/Resources.hpp"
#include "values/ScopeTree.hpp"

namespace kavr {
namespace {

using VT = VarType;
using ST = VarSubType;
using FnPtr = std::shared_ptr<Resources::Function>;

using test::Tree;
using test::thrown;

// The table fixes how a definition's parameter text is compared with a call's argument text.
// const, cvar and var count as one kind, while string and wave fit only themselves. Counts must
// agree, and an empty definition or "()" accepts whatever is passed. The reverse does not hold:
// "(var)" refuses an empty call text. "(vat)" and "(va)" check that whole words are compared, not
// prefixes.
TEST(UserFunction, ArgumentTextsMatchAfterFoldingTheCompileTimeKinds) {
  const struct {
    const char* defined;
    const char* call;
    bool same;
  } cases[] = {
      {"", "(var, var)", true},          {"()", "(string)", true},          {"", "", true},
      {"(var)", "(const)", true},        {"(const)", "(cvar)", true},       {"(cvar, wave)", "(var, wave)", true},
      {"(var, wave)", "(cvar, wave)", true}, {"(wave)", "(wave)", true},    {"(string)", "(wave)", false},
      {"(string)", "(var)", false},      {"(wave)", "(const)", false},      {"(var)", "(var, var)", false},
      {"(var)", "", false},              {"(var, const)", "(const, var)", true},
      {"(cvar)", "(vat)", false},        {"(const)", "(va)", false},        {"(var)", "(cvar, var)", false},
  };
  for (const auto& c : cases) {
    Resources::Function fn("f", c.defined, VT::eVOID, {});
    EXPECT_EQ(fn.sameArgString(c.call), c.same) << c.defined << " vs " << c.call;
    EXPECT_EQ(fn.isSame("f", c.call), c.same) << c.defined << " vs " << c.call;
    // The name is compared with its case, and this runs for each row, so a fitting argument text
    // cannot make up for a wrong name.
    EXPECT_FALSE(fn.isSame("F", c.call));
  }
}

// A new definition is refused when its text would fit an existing function of that name, so the
// order counts. After "" a "(var)" is refused, because the first function already takes any call;
// after "(var)" a "" is accepted, because an empty text does not fit one parameter.
TEST(UserFunction, RedefinitionInOneScope) {
  const struct {
    const char* first;
    const char* second;
    bool accepted;
  } cases[] = {
      {"(const)", "(var)", false}, {"(string)", "(wave)", true}, {"(var, wave)", "(cvar, wave)", false},
      {"", "(var)", false},        {"(var)", "", true},          {"(var)", "(var, var)", true},
  };
  for (const auto& c : cases) {
    Tree t;
    t.global->addFunction("f", c.first, VT::eVOID);
    // The result is the exception's message, or nullopt when nothing was thrown, so one comparison
    // covers both outcomes.
    const auto msg = thrown([&] { t.global->addFunction("f", c.second, VT::eVOID); });
    if (c.accepted)
      EXPECT_EQ(msg, std::nullopt) << c.first << " then " << c.second;
    else
      EXPECT_EQ(msg, "tried to define 'f' but it is already defined") << c.first << " then " << c.second;
    // A refused definition must leave the list as it was, with just the first function in it.
    EXPECT_EQ(t.global->userFunctions.size(), c.accepted ? 2u : 1u);
  }
  // Another scope may define the same kinds again.
  Tree t;
  t.global->addFunction("f", "(var)", VT::eVOID);
  // The duplicate check stays within one scope: "(const)" after "(var)" is refused in the first
  // table row, yet a child scope takes it and shadows the outer function.
  EXPECT_NO_THROW(t.global->createSubScope("s")->addFunction("f", "(const)", VT::eVOID));
}

// global: f(var, wave), f(string), g(), h(const); sub: h(const), f(string, string).
struct Overloads : Tree {
  std::shared_ptr<Resources> sub;
  // The pointers returned at definition are kept so that lookups can be compared by identity. This
  // is what tells hGlobal from hSub, whose name and parameter text are equal.
  FnPtr fVarWave, fString, g, hGlobal, hSub, fStringString;
  // The order of these calls matters: the alternatives of one scope are listed in definition
  // order, and ExistenceByNameAloneAndTheAlternatives expects exactly this one.
  Overloads() {
    fVarWave = global->addFunction("f", "(var, wave)", VT::eVOID);
    fString = global->addFunction("f", "(string)", VT::eSTRING);
    g = global->addFunction("g", "", VT::eCONST);
    hGlobal = global->addFunction("h", "(const)", VT::eCONST);
    sub = global->createSubScope("s");
    hSub = sub->addFunction("h", "(const)", VT::eCONST);
    fStringString = sub->addFunction("f", "(string, string)", VT::eVOID);
  }
};

// A lookup starts in the given scope and moves outwards until a function fits. An inner function
// of the same name does not end the search by itself: from sub, f(var, wave) passes over f(string,
// string) and is found in global. The search never goes down, so global does not see f(string,
// string).
TEST(UserFunction, OverloadLookupPicksTheFittingFunction) {
  Overloads o;
  const struct {
    const char* what;
    std::shared_ptr<Resources> from;
    const char* name;
    const char* call;
    // Null means that nothing fits, and it also gives the answer expected from functionExists.
    FnPtr want;
  } cases[] = {
      {"const, wave", o.global, "f", "(const, wave)", o.fVarWave},
      {"cvar, wave", o.global, "f", "(cvar, wave)", o.fVarWave},
      {"var, wave from sub", o.sub, "f", "(var, wave)", o.fVarWave},
      {"string", o.global, "f", "(string)", o.fString},
      {"string, string from sub", o.sub, "f", "(string, string)", o.fStringString},
      {"string, string from global", o.global, "f", "(string, string)", nullptr},
      {"var, var", o.global, "f", "(var, var)", nullptr},
      {"wave", o.global, "f", "(wave)", nullptr},
      {"wave, var", o.global, "f", "(wave, var)", nullptr},
      {"no parameters takes anything", o.global, "g", "(var, var)", o.g},
      {"no parameters, no arguments", o.sub, "g", "", o.g},
      {"inner first", o.sub, "h", "(var)", o.hSub},
      {"outer from outside", o.global, "h", "(cvar)", o.hGlobal},
      {"unknown name", o.sub, "k", "(var)", nullptr},
      {"names are case-sensitive", o.global, "F", "(string)", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.from->getFunction(c.name, c.call), c.want) << c.what;
    // Both queries must agree, or a caller that checks for existence first could then receive a
    // null function.
    EXPECT_EQ(c.from->functionExists(c.name, c.call), c.want != nullptr) << c.what;
  }
}

// Five thousand other functions put the three overloads of g far down a large scope, and the
// lookups start in an empty block inside it, so each one has to pass through to the parent.
TEST(UserFunction, ManyFunctionsAreFoundInDefinitionOrder) {
  Tree t;
  for (int i = 0; i < 5000; ++i) t.global->addFunction("f" + std::to_string(i), "(const)", VT::eCONST);
  const FnPtr first = t.global->addFunction("g", "(string)", VT::eVAR);
  const FnPtr second = t.global->addFunction("g", "(wave)", VT::eVAR);
  // This overload has to come last. It accepts any call, so a later definition of g in this scope
  // would be refused, and it would win over the more specific ones in definition order.
  const FnPtr open = t.global->addFunction("g", "", VT::eVAR);
  auto inner = t.global->createSubScope("block");
  EXPECT_EQ(inner->getFunction("g", "(wave)"), second);
  EXPECT_EQ(inner->getFunction("g", "(string)"), first);
  EXPECT_EQ(inner->getFunction("g", "(var)"), open);  // no parameter list matches every call
  // f4999 sits at position 4999 because the numbering starts at 0 and the g functions were added
  // afterwards.
  EXPECT_EQ(inner->getFunction("f4999", "(cvar)"), t.global->userFunctions[4999]);
  // An empty call text asks for the name alone, so the false answer means that f5000 is unknown,
  // not that its arguments failed to fit.
  EXPECT_FALSE(inner->functionExists("f5000", ""));
  EXPECT_EQ(inner->getPossibleFunctions("g"), (std::vector<std::string>{"g(string)", "g(wave)", "g"}));
  // The list is changed directly, not through a method. Removing f0 moves each later function down
  // by one, g(string) from position 5000 to 4999, so a lookup that relied on remembered positions
  // would return the wrong function.
  t.global->userFunctions.erase(t.global->userFunctions.begin());  // seen by the next lookup
  EXPECT_FALSE(inner->functionExists("f0", ""));
  EXPECT_EQ(inner->getFunction("g", "(string)"), first);
}

// A scope with a handful of functions is scanned, a larger one indexed: both sides of the
// boundary tell names apart that share their first letters or their length.
TEST(UserFunction, ExistenceByNameOnBothSidesOfTheIndexBoundary) {
  // With a count of 1 the first and last names are the same function; with 17 the last one is
  // fn16.
  for (const int count : {1, 16, 17}) {
    Tree t;
    for (int i = 0; i < count; ++i) t.global->addFunction("fn" + std::to_string(i), "(const)", VT::eCONST);
    auto inner = t.global->createSubScope("block");
    EXPECT_TRUE(inner->functionExists("fn0", "")) << count;
    EXPECT_TRUE(inner->functionExists("fn" + std::to_string(count - 1), "")) << count;
    // Near misses: "fn" is only a prefix, "fn00" extends an existing name, "gn0" differs in its
    // first letter, "fn99" is as long as fn16, and the last name is empty.
    for (const char* absent : {"fn", "fn00", "gn0", "fn99", ""})
      EXPECT_FALSE(inner->functionExists(absent, "")) << count << " " << absent;
  }
}

TEST(UserFunction, ExistenceByNameAloneAndTheAlternatives) {
  Overloads o;
  // With an empty call text only the name counts. Both overloads of f need arguments, so a
  // comparison of the texts would have said no.
  EXPECT_TRUE(o.global->functionExists("f", ""));
  EXPECT_TRUE(o.sub->functionExists("h", ""));
  EXPECT_FALSE(o.global->functionExists("k", ""));
  EXPECT_TRUE(o.global->functionExistsInScope("f", "(const, wave)"));
  EXPECT_FALSE(o.sub->functionExistsInScope("f", "(const, wave)"));  // parents are not searched

  using List = std::vector<std::string>;
  // Alternatives come from the inner scope first and then from its parent, in definition order
  // within each. They are chosen by name only, whatever the arguments were.
  EXPECT_EQ(o.sub->getPossibleFunctions("f"), (List{"f(string, string)", "f(var, wave)", "f(string)"}));
  EXPECT_EQ(o.global->getPossibleFunctions("f"), (List{"f(var, wave)", "f(string)"}));
  // Equal signatures from two scopes are both listed; duplicates are not merged.
  EXPECT_EQ(o.sub->getPossibleFunctions("h"), (List{"h(const)", "h(const)"}));
  // A function defined without parameter text is listed by its bare name, without parentheses.
  EXPECT_EQ(o.sub->getPossibleFunctions("g"), (List{"g"}));
  EXPECT_EQ(o.sub->getPossibleFunctions("k"), List{});
}

// A var parameter is accepted here with a void or var return type and refused with const or wave.
// Types that cannot be parameters give a message naming the function and the argument, and the
// out-of-range value 7 is worded as notype.
TEST(UserFunction, ParameterDeclaration) {
  const struct {
    const char* what;
    VT returnType;
    VT paramType;
    const char* paramName;
    std::optional<std::string> message;
  } cases[] = {
      {"var in void", VT::eVOID, VT::eVAR, "a", std::nullopt},
      {"var in var", VT::eVAR, VT::eVAR, "a", std::nullopt},
      {"var in const", VT::eCONST, VT::eVAR, "a", "function 'f' can't have a var argument with a const return value"},
      {"var in wave", VT::eWAVE, VT::eVAR, "a", "function 'f' can't have a var argument with a wave return value"},
      {"const in const", VT::eCONST, VT::eCONST, "a", std::nullopt},
      {"string", VT::eSTRING, VT::eSTRING, "a", std::nullopt},
      {"wave", VT::eVOID, VT::eWAVE, "a", std::nullopt},
      {"cvar", VT::eCVAR, VT::eCVAR, "a", std::nullopt},
      {"void", VT::eVOID, VT::eVOID, "a",
       "invalid argument type void in function 'f'; expects argument 'a' to be const, cvar, string, wave or var"},
      {"notype", VT::eVOID, VT::eNOTYPE, "b",
       "invalid argument type notype in function 'f'; expects argument 'b' to be const, cvar, string, wave or var"},
      {"out of range", VT::eVOID, static_cast<VT>(7), "b",
       "invalid argument type notype in function 'f'; expects argument 'b' to be const, cvar, string, wave or var"},
      {"repeated name", VT::eVOID, VT::eCONST, "first", "tried to define 'first' but it is already defined"},
      {"predefined name", VT::eVOID, VT::eCONST, "M_PI", "tried to define 'M_PI' but it is already defined"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto fn = t.global->addFunction("f", "", c.returnType);
    // This parameter is accepted whatever the return type. It takes index 0 and occupies the name
    // that the "repeated name" row runs into.
    fn->addArgument("first", VT::eSTRING);
    EXPECT_EQ(thrown([&] { fn->addArgument(c.paramName, c.paramType); }), c.message) << c.what;
    // A refused parameter must not be added. The check is an assertion because index 1 is read
    // below.
    ASSERT_EQ(fn->arguments.size(), c.message ? 1u : 2u) << c.what;
    if (c.message) continue;
    const auto& kept = fn->arguments[1];
    EXPECT_EQ(kept.type, c.paramType) << c.what;
    // The function's own list holds the bare declaration, without subtype, value or register. What
    // a call works with is the variable of the same name in the function's scope.
    EXPECT_EQ(kept.subType, ST::eNONE) << c.what;
    EXPECT_EQ(kept.value.kind, Value::eUNSPECIFIED) << c.what;
    EXPECT_FALSE(kept.reg.isValid()) << c.what;
    EXPECT_TRUE(kept.isSet) << c.what;
    // Declared in the function's own scope as a set argument; a var gets a register.
    const auto& declared = fn->scope->variables.at(1);
    // Both lists run in parallel: "first" is at index 0 in the scope too, so the new parameter is
    // at 1.
    EXPECT_EQ(declared.name, c.paramName);
    EXPECT_EQ(declared.type, c.paramType);
    EXPECT_TRUE(declared.isSet) << c.what;
    EXPECT_EQ(declared.reg.isValid(), c.paramType == VT::eVAR) << c.what;
    if (c.paramType != VT::eVAR) {
      EXPECT_EQ(declared.subType, ST::eARG) << c.what;
    }
  }
}

// The link between the scopes runs one way. The function's scope knows the defining scope as its
// parent, but that scope does not list it among its children, so a walk over the children does not
// meet it.
TEST(UserFunction, FunctionScopeIsNamedByTheFunctionAndOutsideTheTree) {
  Tree t;
  auto sub = t.global->createSubScope("s");
  auto fn = sub->addFunction("f", "(var)", VT::eCONST);
  EXPECT_EQ(fn->scope->name, "f");
  EXPECT_EQ(fn->scope->returnType, VT::eCONST);
  EXPECT_EQ(fn->scope->parent.lock(), sub);
  EXPECT_EQ(fn->scope->predefinedScope, t.predefined);
  EXPECT_TRUE(sub->children.empty());
  EXPECT_EQ(fn->body, nullptr);
  // Before addBody there is nothing to copy, and getBody answers with null.
  EXPECT_EQ(fn->getBody(), nullptr);
}

TEST(UserFunction, ResetScopeKeepsParametersAndTheReturnSlotOnly) {
  Tree t;
  auto fn = t.global->addFunction("f", "(var, const)", VT::eVAR);
  fn->addArgument("a", VT::eVAR);
  fn->addArgument("b", VT::eCONST);
  // What one call leaves behind.
  fn->scope->addCvar("local", 1.0, ST::eNONE);
  fn->scope->setReturnValue(Value(7));
  fn->scope->setReturnReg(12);
  auto other = t.global->createSubScope("caller");
  // The scope now hangs below the caller instead of the defining scope, and resetScope has to keep
  // that link.
  fn->scope->updateParent(other);
  // A weak pointer, so that the test itself does not keep the old scope alive.
  std::weak_ptr<Resources> before = fn->scope;

  fn->resetScope();
  const auto& s = *fn->scope;
  EXPECT_TRUE(before.expired()) << "the previous call's scope is released";
  // The scope was called plain "f" at definition; after a reset its name includes the parameter
  // text.
  EXPECT_EQ(s.name, "f(var, const)");
  EXPECT_EQ(s.parent.lock(), other);
  EXPECT_EQ(s.predefinedScope, t.predefined);
  ASSERT_EQ(s.variables.size(), 2u);
  EXPECT_EQ(s.variables[0].name, "a");
  EXPECT_EQ(s.variables[1].name, "b");
  for (const auto& v : s.variables) {
    EXPECT_TRUE(v.isSet) << v.name;
    // Parameter a received a register when it was declared. The reset drops it but leaves the
    // parameter marked as set.
    EXPECT_FALSE(v.reg.isValid()) << v.name;
  }
  // Return type, value and register are carried over into the new scope, so the caller can still
  // read the result after the reset.
  EXPECT_EQ(s.returnType, VT::eVAR);
  EXPECT_EQ(s.returnValue.toInt(), 7);
  EXPECT_EQ(int(s.returnReg), 12);
  EXPECT_EQ(fn->scope->getVariable("local"), nullptr);
  EXPECT_TRUE(other->children.empty());
  // A parameter now gets a fresh register on first use.
  GlobalResources::regNumber = 40;
  // The counter was just set to 40, so this number shows that a takes the next free register
  // instead of getting its old one back.
  EXPECT_EQ(fn->scope->getRegister("a"), 40);
}

TEST(UserFunction, ParametersFromASyntaxTreeNode) {
  auto var = [](VT type, const char* name) {
    return std::make_unique<OcelVariable>(eLVALUE, 3, eINOUT, type, std::string(name));
  };
  {
    Tree t;
    auto fn = t.global->addFunction("f", "(var, string)", VT::eVOID);
    std::vector<std::unique_ptr<OcelAstNode>> elements;
    elements.push_back(var(VT::eVAR, "a"));
    elements.push_back(var(VT::eSTRING, "s"));
    OcelParamList params(eNOVALUECATEGORY, 3, eINOUT, VT::eNOTYPE, std::move(elements));
    // The list is walked in order, so the positions in arguments follow the source.
    fn->addArguments(params);
    ASSERT_EQ(fn->arguments.size(), 2u);
    EXPECT_EQ(fn->arguments[0].name, "a");
    EXPECT_EQ(fn->arguments[0].type, VT::eVAR);
    EXPECT_EQ(fn->arguments[1].name, "s");
    EXPECT_EQ(fn->arguments[1].type, VT::eSTRING);
  }
  {
    Tree t;
    auto fn = t.global->addFunction("f", "(wave)", VT::eVOID);
    // A single parameter comes as a bare variable node, without a list around it. The node is
    // destroyed at the end of this statement, so the function must have kept its own copy of the
    // name.
    fn->addArguments(*var(VT::eWAVE, "w"));
    ASSERT_EQ(fn->arguments.size(), 1u);
    EXPECT_EQ(fn->arguments[0].name, "w");
    EXPECT_EQ(fn->arguments[0].type, VT::eWAVE);
  }
  {
    // A node that is no typed name is refused with the parameter message, not a crash.
    Tree t;
    auto fn = t.global->addFunction("f", "", VT::eVOID);
    // A number has neither a name nor a type, hence notype and the empty '' in the message.
    OcelValue literal(eRVALUE, 3, eINOUT, VT::eNOTYPE, 2.0);
    EXPECT_EQ(thrown([&] { fn->addArguments(literal); }),
              "invalid argument type notype in function 'f'; expects argument '' to be const, cvar, string, wave or "
              "var");
  }
}

TEST(UserFunction, ParametersFromAParserRecord) {
  auto record = [](EOperationType type, const char* text, VT varType) {
    auto e = std::make_shared<Expression>();
    e->type = type;
    e->text = text;
    e->varType = varType;
    return e;
  };
  Tree t;
  auto fn = t.global->addFunction("f", "(cvar, const)", VT::eCONST);
  // A null record stands for no parameters and adds nothing.
  fn->addArguments(std::shared_ptr<Expression>());
  EXPECT_TRUE(fn->arguments.empty());
  auto list = record(ePARAMLIST, "", VT::eNOTYPE);
  // The null child in the middle is skipped: three children give two parameters.
  list->children = {record(eVARIABLE, "x", VT::eCVAR), nullptr, record(eVARIABLE, "y", VT::eCONST)};
  fn->addArguments(list);
  ASSERT_EQ(fn->arguments.size(), 2u);
  EXPECT_EQ(fn->arguments[0].name, "x");
  EXPECT_EQ(fn->arguments[1].type, VT::eCONST);
  auto g = t.global->addFunction("g", "(string)", VT::eVOID);
  g->addArguments(record(eVARIABLE, "s", VT::eSTRING));
  ASSERT_EQ(g->arguments.size(), 1u);
  EXPECT_EQ(g->arguments[0].name, "s");
}

TEST(UserFunction, BodyIsKeptAsACopyAndHandedOutAsFreshCopies) {
  Tree t;
  auto fn = t.global->addFunction("f", "", VT::eVOID);
  {
    // The second argument, 9, is the source line; it is checked on the copy at the end.
    OcelVariable original(eRVALUE, 9, eINOUT, VT::eNOTYPE, "x");
    fn->addBody(original);
    EXPECT_NE(fn->body.get(), &original);
  }  // the definition's tree is gone; the kept copy stays usable
  auto first = fn->getBody();
  auto second = fn->getBody();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Each call returns a new tree that the caller owns, separate from earlier ones and from the
  // kept body, so changing one cannot affect the next call.
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first.get(), fn->body.get());
  // The copy must keep its concrete node type, not just the base part.
  const auto* copy = dynamic_cast<const OcelVariable*>(first.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "x");
  EXPECT_EQ(copy->line, 9);
}

}  // namespace
}  // namespace kavr
