// Scope tree and variables: lookup order and shadowing, the inactive and run-time marks, every
// kind's declaration, assignment and read with its messages, the return slot and the dumps.
#include "frontend/Expression.hpp"
#include "values/Resources.hpp"

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/ScopeTree.hpp"

namespace kavr {
namespace {

using VT = VarType;
using ST = VarSubType;

using test::Tree;
using test::thrown;

// The dump headers further down are built from these same joined names, so the separator and the
// leading "global" are part of the printed text too.
TEST(Resources, SubScopeNamesJoinWithColons) {
  Tree t;
  auto args = t.global->createSubScope("if-args");
  auto body = args->createSubScope("if");
  EXPECT_EQ(args->fullName(), "global:if-args");
  EXPECT_EQ(body->fullName(), "global:if-args:if");
  // The predefined scope is handed down at creation: a scope two levels deep holds the pointer
  // itself and need not climb to the global scope for it.
  EXPECT_EQ(body->predefinedScope, t.predefined);
  // Only the direct child is listed. The "if" scope belongs to the list of "if-args", so two
  // scopes exist below global but its list has one entry.
  ASSERT_EQ(t.global->children.size(), 1u);
  EXPECT_EQ(t.global->children[0], args);
}

TEST(Resources, InnerDeclarationShadowsOuterOne) {
  Tree t;
  t.global->addConst("x", 1.0, ST::eNONE);
  auto inner = t.global->createSubScope("block");
  // This scope declares nothing, so a read from here has to pass outward. It must stop at the
  // nearest "x", the 2.0 of its parent, and not go on to the 1.0 in global.
  auto innermost = inner->createSubScope("block");
  inner->addConst("x", 2.0, ST::eNONE);
  EXPECT_EQ(innermost->readConst("x", eINOUT).value.toDouble(), 2.0);
  EXPECT_EQ(inner->readConst("x", eINOUT).value.toDouble(), 2.0);
  // Shadowing adds a second record and leaves the outer one as it was.
  EXPECT_EQ(t.global->readConst("x", eINOUT).value.toDouble(), 1.0);
  // The predefined scope is reached last, from any depth.
  EXPECT_EQ(innermost->readConst("M_PI", eINOUT).value.toDouble(), 3.25);
  // The plain lookup reports a missing name as a null pointer; the reading and writing methods
  // turn the same case into an exception.
  EXPECT_EQ(innermost->getVariable("nothing"), nullptr);
  EXPECT_TRUE(innermost->variableExists("M_PI"));
  EXPECT_FALSE(innermost->variableExists("nothing"));
  // The in-scope test covers one scope plus the predefined one. It misses "x" although the parent
  // has it, yet finds M_PI. That matches the redefinition rules below, where a sub-scope may
  // shadow an outer name but not a predefined one.
  EXPECT_FALSE(innermost->variableExistsInScope("x"));
  EXPECT_TRUE(inner->variableExistsInScope("x"));
  EXPECT_TRUE(innermost->variableExistsInScope("M_PI"));
}

// A lookup reports in the record's own mark whether the way from the definition to the asking
// scope crosses an inactive scope, both ends included. The three marks are set independently so
// that each scope's share in the result shows.
TEST(Resources, LookupMarkIsOrOfScopesBetweenDefinitionAndAsker) {
  // Chain global -> a -> b; x defined in `a`, asked from `b`.
  struct Case {
    bool globalMark, aMark, bMark;
    // Equals aMark or bMark. With only the global mark set the answer is false, because the walk
    // from `b` ends at `a` and does not reach global.
    bool want;
  };
  const Case cases[] = {
      {false, false, false, false}, {true, false, false, false},  // outside the definition: no effect
      {false, true, false, true},   {false, false, true, true},   {false, true, true, true},
  };
  for (const auto& c : cases) {
    Tree t;
    auto a = t.global->createSubScope("a");
    auto b = a->createSubScope("b");
    // Defined in the middle scope, so that there is one scope outside the definition and one
    // inside it.
    a->addCvar("x", 1.0, ST::eNONE);
    t.global->inactiveBranch = c.globalMark;
    a->inactiveBranch = c.aMark;
    b->inactiveBranch = c.bMark;
    // The marks are set after the declaration and before the lookup: the answer has to come from
    // the scopes as they are when asked, not as they were when "x" was added.
    auto* v = b->getVariable("x");
    ASSERT_NE(v, nullptr);
    // This must be checked before the next lookup. With only `b` marked, the lookup from `b` gives
    // true and the one from `a` right after it gives false, so the mark is worked out anew each
    // time and does not stick.
    EXPECT_EQ(v->inactiveBranch, c.want) << c.globalMark << c.aMark << c.bMark;
    // Asked from the defining scope only its own mark counts.
    EXPECT_EQ(a->getVariable("x")->inactiveBranch, c.aMark);
  }
}

// The first mark is taken as it is and a second one turns the state into the combined one, even
// when both are of the same kind: two loops give eCOMBINED, not eLOOP. A third mark changes
// nothing more.
TEST(Resources, StateOnlyGrowsToCombined) {
  using S = Resources::State;
  const struct {
    std::vector<S> marks;
    S want;
  } cases[] = {
      {{}, S::eNONE},
      {{S::eLOOP}, S::eLOOP},
      {{S::eBRANCH}, S::eBRANCH},
      {{S::eLOOP, S::eLOOP}, S::eCOMBINED},
      {{S::eBRANCH, S::eLOOP}, S::eCOMBINED},
      {{S::eLOOP, S::eBRANCH, S::eLOOP}, S::eCOMBINED},
  };
  for (const auto& c : cases) {
    // A scope without a parent is enough here, as setting the state involves no lookup.
    Resources r("r", {});
    for (S s : c.marks) r.setState(s);
    EXPECT_EQ(r.state, c.want);
  }
}

// The method answers whether a scope with a run-time state lies between the asking scope and the
// definition. Only `loop` is marked by default, so the answer flips from true to false when the
// definition moves from `loop` into `inner`.
TEST(Resources, DependsOnVarWhenARunTimeScopeLiesOnThePath) {
  // global -> outer -> loop -> inner; the name is defined where the case says.
  enum Where { inGlobal, inOuter, inLoop, inInner, nowhere };
  const struct {
    // Doubles as an index into `where` below, so the enumerators must keep the order of that
    // array. The last one, `nowhere`, would index past its four entries and is tested for first.
    Where defined;
    bool globalLoop;  // the root itself carries a mark
    bool want;
  } cases[] = {
      {inGlobal, false, true},  {inOuter, false, true},  {inLoop, false, true},
      {inInner, false, false},  {nowhere, false, true},  {inGlobal, true, true},
      {nowhere, true, true},
  };
  for (const auto& c : cases) {
    Tree t;
    auto outer = t.global->createSubScope("outer");
    auto loop = outer->createSubScope("loop");
    auto inner = loop->createSubScope("inner");
    // The mark sits on a middle scope. A name defined in this very scope still counts as
    // dependent, since the defining scope's own state is included in the walk.
    loop->setState(Resources::eLOOP);
    // Changes no result in this table, as `loop` already makes the outer names dependent. The
    // root's mark by itself is tried after the loop.
    if (c.globalLoop) t.global->setState(Resources::eLOOP);
    Resources* where[] = {t.global.get(), outer.get(), loop.get(), inner.get()};
    if (c.defined != nowhere) where[c.defined]->addCvar("x", 0.0, ST::eNONE);
    EXPECT_EQ(inner->variableDependsOnVar("x"), c.want) << c.defined << c.globalLoop;
  }
  // Without any run-time scope below the root nothing depends, even when the root is marked.
  Tree t;
  t.global->setState(Resources::eLOOP);
  auto sub = t.global->createSubScope("s");
  // An unknown name is treated like one defined outside the whole chain: it gives true in the
  // `nowhere` rows, where `loop` is on the path, and false here, where no marked scope lies below
  // the root.
  EXPECT_FALSE(sub->variableDependsOnVar("unknown"));
}

TEST(Resources, EveryDeclarationStoresItsRecord) {
  // The register counter is shared by all scopes. Starting it at 10 makes the register 1 expected
  // below meaningful: without a restart in the global scope's constructor the first var would get
  // a higher number.
  GlobalResources::regNumber = 10;
  const struct {
    const char* what;
    // Each entry declares exactly one variable called "n", which is what the name and count checks
    // in the loop rely on.
    std::function<void(Resources&)> declare;
    VT type;
    // The argument subtype is kept for strings, consts and cvars, but a var declared with eARG
    // stores eNONE and shows its origin just through `isSet`.
    ST sub;
    // A const or cvar declared without a value holds an int 0, whose text is "0". One declared
    // with a number holds a double, whose text has six decimals: 2.5 becomes "2.500000".
    std::int32_t kind;
    std::string valueText;
    // Only a var gets its register at declaration. The other kinds keep their value in the record
    // and receive a register later, if one is asked for.
    bool regValid;
    // True when a value was given or when the variable is an argument, even though an argument's
    // stored value is still 0 or empty. A wave declared with a subtype alone counts as set as
    // well.
    bool isSet;
  } cases[] = {
      {"var", [](Resources& r) { r.addVar("n", ST::eNONE); }, VT::eVAR, ST::eNONE, Value::eINT, "0", true, false},
      {"var arg", [](Resources& r) { r.addVar("n", ST::eARG); }, VT::eVAR, ST::eNONE, Value::eINT, "0", true, true},
      {"string", [](Resources& r) { r.addString("n", ST::eNONE); }, VT::eSTRING, ST::eNONE, Value::eSTRING, "", false,
       false},
      {"string arg", [](Resources& r) { r.addString("n", ST::eARG); }, VT::eSTRING, ST::eARG, Value::eSTRING, "",
       false, true},
      {"string text", [](Resources& r) { r.addString("n", std::string("hi")); }, VT::eSTRING, ST::eNONE,
       Value::eSTRING, "hi", false, true},
      {"wave name", [](Resources& r) { r.addWave("n", std::string("w1")); }, VT::eWAVE, ST::eNONE, Value::eSTRING,
       "w1", false, true},
      {"wave sub", [](Resources& r) { r.addWave("n", ST::eVECT); }, VT::eWAVE, ST::eVECT, Value::eSTRING, "", false,
       true},
      {"const value", [](Resources& r) { r.addConst("n", 2.5, ST::eBOOL); }, VT::eCONST, ST::eBOOL, Value::eDOUBLE,
       "2.500000", false, true},
      {"const", [](Resources& r) { r.addConst("n", ST::eNONE); }, VT::eCONST, ST::eNONE, Value::eINT, "0", false,
       false},
      {"const arg", [](Resources& r) { r.addConst("n", ST::eARG); }, VT::eCONST, ST::eARG, Value::eINT, "0", false,
       true},
      {"cvar value", [](Resources& r) { r.addCvar("n", -1.0, ST::eNONE); }, VT::eCVAR, ST::eNONE, Value::eDOUBLE,
       "-1.000000", false, true},
      {"cvar", [](Resources& r) { r.addCvar("n", ST::eNONE); }, VT::eCVAR, ST::eNONE, Value::eINT, "0", false, false},
      {"cvar arg", [](Resources& r) { r.addCvar("n", ST::eARG); }, VT::eCVAR, ST::eARG, Value::eINT, "0", false,
       true},
  };
  for (const auto& c : cases) {
    // A new tree for each row restarts the register counter, so both var rows can expect register
    // 1.
    Tree t;
    c.declare(*t.global);
    // Fatal on a mismatch, because the next line takes the first record without looking.
    ASSERT_EQ(t.global->variables.size(), 1u) << c.what;
    const auto& v = t.global->variables[0];
    EXPECT_EQ(v.name, "n") << c.what;
    EXPECT_EQ(v.type, c.type) << c.what;
    EXPECT_EQ(v.subType, c.sub) << c.what;
    EXPECT_EQ(v.value.kind, c.kind) << c.what;
    EXPECT_EQ(v.value.toString(), c.valueText) << c.what;
    EXPECT_EQ(v.reg.isValid(), c.regValid) << c.what;
    if (c.regValid) {
      EXPECT_EQ(int(v.reg), 1) << c.what;  // the global scope restarted the counter
    }
    EXPECT_EQ(v.isSet, c.isSet) << c.what;
    EXPECT_FALSE(v.inactiveBranch) << c.what;
  }
}

// The rows share one tree and run in order. The name "a" declared up front is what the first two
// rows collide with, and the kind of the second declaration makes no difference.
TEST(Resources, RedefinitionRules) {
  Tree t;
  t.global->addVar("a", ST::eNONE);
  // Sees "a" of the global scope as an outer name, so it may declare its own, but is still barred
  // from predefined names.
  auto sub = t.global->createSubScope("s");
  const struct {
    const char* what;
    std::function<void()> declare;
    // The helper returns nullopt when nothing was thrown, so comparing the two optionals checks
    // both whether a call is refused and with which text.
    std::optional<std::string> message;
  } cases[] = {
      {"same scope, same kind", [&] { t.global->addVar("a", ST::eNONE); },
       "tried to define 'a' but it is already defined"},
      {"same scope, other kind", [&] { t.global->addString("a", ST::eNONE); },
       "tried to define 'a' but it is already defined"},
      {"predefined name", [&] { t.global->addConst("M_PI", 3.0, ST::eNONE); },
       "tried to define 'M_PI' but it is already defined"},
      {"predefined name in a sub-scope", [&] { sub->addCvar("M_PI", ST::eNONE); },
       "tried to define 'M_PI' but it is already defined"},
      {"shadowing in a sub-scope", [&] { sub->addConst("a", 1.0, ST::eNONE); }, std::nullopt},
      {"case differs", [&] { t.global->addVar("A", ST::eNONE); }, std::nullopt},
  };
  // Of the rows aimed at the global scope only "A" succeeds. Together with the first "a" that
  // leaves two records there; the shadowing "a" is stored in the sub-scope and does not count.
  for (const auto& c : cases) EXPECT_EQ(thrown(c.declare), c.message) << c.what;
  // A failed declaration adds nothing.
  EXPECT_EQ(t.global->variables.size(), 2u);
}

// One variable of each kind in the global scope, a run-time loop body below it.
struct Kinds : Tree {
  // Whatever this scope looks up in global is reached across a loop mark, which is what makes
  // compile-time assignments from here fail.
  std::shared_ptr<Resources> loop;
  // The order and the missing values matter to the tests below. "v" comes first and so takes
  // register 1; "s" and "c" are left unset for the uninitialized cases; "w", "cset" and "cv" start
  // with a value. The base class is constructed earlier, so `global` is ready for use.
  Kinds() {
    global->addVar("v", ST::eNONE);
    global->addString("s", ST::eNONE);
    global->addWave("w", std::string("wave0"));
    global->addConst("c", ST::eNONE);
    global->addConst("cset", 4.0, ST::eNONE);
    global->addCvar("cv", 1.0, ST::eNONE);
    loop = global->createSubScope("loop");
    loop->setState(Resources::eLOOP);
  }
};

// A var may be assigned from inside the loop, and its update takes no value. String, wave and cvar
// updates do carry a value for the record, and these are refused when a run-time scope lies on the
// path. An unknown name is reported as uninitialized, even from inside the loop.
TEST(Resources, AssignmentsAndTheirMessages) {
  const struct {
    const char* what;
    // For consts the last argument forces the write. It gets past the check that the const is
    // already set, but not past the check of the kind: forcing a const write on "v" still ends in
    // a type mismatch.
    std::function<void(Kinds&)> op;
    std::optional<std::string> message;
  } cases[] = {
      {"var", [](Kinds& k) { k.global->updateVar("v"); }, std::nullopt},
      {"var in loop", [](Kinds& k) { k.loop->updateVar("v"); }, std::nullopt},
      {"unknown var", [](Kinds& k) { k.global->updateVar("nope"); }, "tried to access uninitialized variable 'nope'"},
      {"var on cvar", [](Kinds& k) { k.global->updateVar("cv"); }, "type mismatch, can't write var to cvar"},
      {"string", [](Kinds& k) { k.global->updateString("s", "t", ST::eNONE); }, std::nullopt},
      {"string on wave", [](Kinds& k) { k.global->updateString("w", "t", ST::eNONE); },
       "type mismatch, can't write string to wave"},
      {"string in loop", [](Kinds& k) { k.loop->updateString("s", "t", ST::eNONE); },
       "can't modify a string variable depending on a var or inside of a repeat loop"},
      {"wave", [](Kinds& k) { k.global->updateWave("w", "wave1", ST::eNONE); }, std::nullopt},
      {"wave in loop", [](Kinds& k) { k.loop->updateWave("w", "wave1", ST::eNONE); },
       "can't modify a wave variable depending on a var or inside of a repeat loop"},
      {"const unset", [](Kinds& k) { k.global->updateConst("c", 2.0, ST::eNONE, false); }, std::nullopt},
      {"const set", [](Kinds& k) { k.global->updateConst("cset", 2.0, ST::eNONE, false); },
       "tried to modify const value"},
      {"const set, forced", [](Kinds& k) { k.global->updateConst("cset", 2.0, ST::eBOOL, true); }, std::nullopt},
      {"const on var", [](Kinds& k) { k.global->updateConst("v", 2.0, ST::eNONE, true); },
       "type mismatch, can't write const to var"},
      {"predefined const", [](Kinds& k) { k.global->updateConst("M_PI", 2.0, ST::eNONE, false); },
       "tried to modify const value"},
      {"cvar", [](Kinds& k) { k.global->updateCvar("cv", 2.0, ST::eNONE); }, std::nullopt},
      {"cvar in loop", [](Kinds& k) { k.loop->updateCvar("cv", 2.0, ST::eNONE); },
       "can't modify a cvar variable depending on a var or inside of a repeat loop"},
      {"cvar declared in loop", [](Kinds& k) {
         // The declaration is in the loop body itself, yet the assignment is refused, since the
         // state of the defining scope counts too.
         k.loop->addCvar("local", 0.0, ST::eNONE);
         k.loop->updateCvar("local", 1.0, ST::eNONE);
       },
       "can't modify a cvar variable depending on a var or inside of a repeat loop"},
      {"cvar declared in scope below loop", [](Kinds& k) {
         // One scope further in, the definition lies below the loop mark. Nothing between it and
         // the assignment is marked, so the same update goes through.
         auto below = k.loop->createSubScope("b");
         below->addCvar("local", 0.0, ST::eNONE);
         below->updateCvar("local", 1.0, ST::eNONE);
       },
       std::nullopt},
      {"unknown cvar", [](Kinds& k) { k.loop->updateCvar("nope", 2.0, ST::eNONE); },
       "tried to access uninitialized variable 'nope'"},
  };
  for (const auto& c : cases) {
    // The operations change values and add variables, so each row starts from a new fixture.
    Kinds k;
    EXPECT_EQ(thrown([&] { c.op(k); }), c.message) << c.what;
  }
}

// An assignment made in an inactive branch is accepted without an exception but leaves the value
// and subtype alone. It is issued from a child scope while the variables live in global, so the
// mark has to be noticed on the way out.
TEST(Resources, AssignmentStoresUnlessInactive) {
  for (bool inactive : {false, true}) {
    Kinds k;
    auto branch = k.global->createSubScope("else");
    branch->inactiveBranch = inactive;
    branch->updateCvar("cv", 7.0, ST::eBOOL);
    branch->updateConst("c", 8.0, ST::eNONE, false);
    // "s" starts unset and this is its first assignment, which matters for the read of it below.
    branch->updateString("s", "new", ST::eVECT);
    branch->updateWave("w", "wave9", ST::eNONE);
    // Read from global, whose own path has no inactive scope, so the result shows what the record
    // holds and not how the branch sees it.
    const auto cv = k.global->readCvar("cv", eINOUT);
    EXPECT_EQ(cv.value.toDouble(), inactive ? 1.0 : 7.0);
    // The subtype follows the value: a skipped assignment leaves eNONE in place, a stored one
    // brings eBOOL along.
    EXPECT_EQ(cv.subType, inactive ? ST::eNONE : ST::eBOOL);
    EXPECT_EQ(k.global->readConst("c", eINOUT).value.toDouble(), inactive ? 0.0 : 8.0);
    // An eINOUT read of an unset string throws. The inactive case passes with an empty text, so
    // the skipped update has still marked the string as set.
    EXPECT_EQ(k.global->readString("s", eINOUT).value.toString(), inactive ? "" : "new");
    EXPECT_EQ(k.global->readWave("w", eINOUT).value.toString(), inactive ? "wave0" : "wave9");
    // Set either way: a later read of the const is no longer refused.
    EXPECT_TRUE(k.global->constIsSet("c"));
  }
}

// Direction decides how an unset variable is treated: eIN gives back the initial value, empty text
// or 0, while eINOUT refuses. Reads through the loop are allowed where writes are not.
TEST(Resources, ReadsAndTheirMessages) {
  const struct {
    const char* what;
    std::function<EvalResultValue(Kinds&)> read;
    std::optional<std::string> message;
    // Rows that expect a message leave this and the text at their defaults; the loop skips both
    // comparisons for them.
    VT type = VT::eNOTYPE;
    std::string valueText = "";
  } cases[] = {
      {"string", [](Kinds& k) { return k.global->readString("s", eIN); }, std::nullopt, VT::eSTRING, ""},
      {"unset string", [](Kinds& k) { return k.global->readString("s", eINOUT); },
       "tried to access uninitialized variable 's'"},
      {"string of wave", [](Kinds& k) { return k.global->readString("w", eINOUT); },
       "type mismatch, can't read wave as string"},
      {"wave", [](Kinds& k) { return k.loop->readWave("w", eOUT); }, std::nullopt, VT::eWAVE, "wave0"},
      {"wave of var", [](Kinds& k) { return k.global->readWave("v", eIN); }, "type mismatch, can't read var as wave"},
      {"const set", [](Kinds& k) { return k.global->readConst("cset", eINOUT); }, std::nullopt, VT::eCONST,
       "4.000000"},
      {"const unset, eIN", [](Kinds& k) { return k.global->readConst("c", eIN); }, std::nullopt, VT::eCONST, "0"},
      {"const unset, eINOUT", [](Kinds& k) { return k.global->readConst("c", eINOUT); },
       "tried to access uninitialized variable 'c'"},
      {"const of cvar", [](Kinds& k) { return k.global->readConst("cv", eINOUT); },
       "type mismatch, can't write const to cvar"},
      {"cvar", [](Kinds& k) { return k.global->readCvar("cv", eINOUT); }, std::nullopt, VT::eCVAR, "1.000000"},
      {"cvar of const", [](Kinds& k) { return k.global->readCvar("cset", eINOUT); },
       "type mismatch, can't write CVAR to const"},
      {"unknown", [](Kinds& k) { return k.loop->readCvar("nope", eIN); },
       "tried to access uninitialized variable 'nope'"},
      {"const arg", [](Kinds& k) {
         // An argument counts as set from its declaration on, so the strict eINOUT read accepts it
         // and gives the initial int 0.
         k.global->addConst("p", ST::eARG);
         return k.global->readConst("p", eINOUT);
       },
       std::nullopt, VT::eCONST, "0"},
  };
  for (const auto& c : cases) {
    Kinds k;
    // Declared outside the lambda because `thrown` runs the read and hands back only the message.
    // On a refusal it keeps its default state.
    EvalResultValue got;
    EXPECT_EQ(thrown([&] { got = c.read(k); }), c.message) << c.what;
    if (c.message) continue;
    EXPECT_EQ(got.type, c.type) << c.what;
    EXPECT_EQ(got.value.toString(), c.valueText) << c.what;
    // The kinds read here deliver their value in the result itself. "cv" and "cset" have not been
    // asked for a register, and a read does not assign one.
    EXPECT_FALSE(got.reg.isValid()) << c.what;
  }
}

// The in-place read appends exactly what the returning read gives, and nothing when refused.
TEST(Resources, CvarReadIntoAResultAppendsOnlyWhenAllowed) {
  // Both forms of the read work on a record that was already looked up and need no scope, so a
  // caller can search once and then read.
  const struct {
    const char* what;
    const char* name;
    EDirection direction;
    std::optional<std::string> message;
  } cases[] = {
      {"set cvar", "cv", eINOUT, std::nullopt},
      {"unset cvar read as input", "fresh", eIN, std::nullopt},
      {"unset cvar", "fresh", eINOUT, "tried to access uninitialized variable 'fresh'"},
      {"const", "cset", eINOUT, "type mismatch, can't write CVAR to const"},
  };
  for (const auto& c : cases) {
    Kinds k;
    // Added to the fixture because its own cvar has a value; the two rows for an unset one need
    // it.
    k.global->addCvar("fresh", ST::eNONE);
    // Found with the plain lookup, which neither checks the kind nor whether a value is set. That
    // lets the const row reach the read and be refused there.
    const Resources::Variable* found = k.global->getVariable(c.name);
    ASSERT_NE(found, nullptr) << c.what;
    EvalResults into;
    // One result is in place beforehand. A success must make it two entries, and a refusal must
    // leave it at one, so both overwriting and a half-made entry would show.
    into.setValue(VarType::eVAR, 3);
    EXPECT_EQ(thrown([&] { Resources::readCvar(*found, c.direction, into); }), c.message) << c.what;
    // Fatal on a mismatch, since the checks below look at the last entry and would otherwise
    // compare the one put in beforehand.
    ASSERT_EQ(into.values.size(), c.message ? 1u : 2u) << c.what;
    if (c.message) continue;
    const EvalResultValue expected = Resources::readCvar(*found, c.direction);
    EXPECT_EQ(into.values.back().type, VT::eCVAR) << c.what;
    EXPECT_EQ(into.values.back().subType, expected.subType) << c.what;
    EXPECT_EQ(into.values.back().value.kind, expected.value.kind) << c.what;
    EXPECT_EQ(into.values.back().value.toString(), expected.value.toString()) << c.what;
    EXPECT_FALSE(into.values.back().reg.isValid()) << c.what;
  }
}

// A cvar declared without a value holds an int: the first assignment makes it a double, the
// next ones overwrite that double.
TEST(Resources, CvarAssignmentsStoreDoubles) {
  // A wrong kind would not show in the number alone for -7, which an int could hold as well, so
  // the kind is checked next to the value.
  Kinds k;
  k.global->addCvar("n", ST::eNONE);
  // 2.5 would lose its fraction in an int and 1e300 lies far outside the int range, so neither
  // could survive if the declared int were kept.
  for (const double v : {2.5, -7.0, 1e300}) {
    k.global->updateCvar("n", v, ST::eNONE);
    const auto read = k.global->readCvar("n", eINOUT);
    EXPECT_EQ(read.value.kind, Value::eDOUBLE) << v;
    EXPECT_EQ(read.value.toDouble(), v);
  }
}

TEST(Resources, ReadKeepsSubTypeAndValueKind) {
  Kinds k;
  // A boolean subtype does not change how the number is stored: 1.0 remains a double and only the
  // subtype says how to take it.
  k.global->addConst("b", 1.0, ST::eBOOL);
  const auto b = k.global->readConst("b", eINOUT);
  EXPECT_EQ(b.subType, ST::eBOOL);
  EXPECT_EQ(b.value.kind, Value::eDOUBLE);
  k.global->addString("txt", std::string("abc"));
  EXPECT_EQ(k.global->readString("txt", eINOUT).value.kind, Value::eSTRING);
}

// The queries report an unknown name in two ways: the type and subtype queries call it an unknown
// variable, the others an uninitialized one.
TEST(Resources, QueriesAndTheirMessages) {
  const struct {
    const char* what;
    std::function<void(Kinds&)> op;
    std::optional<std::string> message;
  } cases[] = {
      {"checkVar wave", [](Kinds& k) { k.global->checkVar("w"); }, std::nullopt},
      {"checkVar cvar", [](Kinds& k) { k.global->checkVar("cv"); }, std::nullopt},
      {"checkVar unset var", [](Kinds& k) { k.global->checkVar("v"); }, "tried to access uninitialized variable 'v'"},
      {"checkVar set string", [](Kinds& k) {
         // "s" starts unset and is given a value first, so that its kind is the only thing left to
         // refuse.
         k.global->updateString("s", "x", ST::eNONE);
         k.global->checkVar("s");
       },
       "type mismatch, can't read string as var"},
      {"checkVar unknown", [](Kinds& k) { k.global->checkVar("nope"); },
       "tried to access uninitialized variable 'nope'"},
      {"getRegister unknown", [](Kinds& k) { k.global->getRegister("nope"); },
       "tried to access uninitialized variable 'nope'"},
      {"getVariableType unknown", [](Kinds& k) { k.global->getVariableType("nope"); },
       "tried to access unknown variable 'nope'"},
      {"getVariableSubType unknown", [](Kinds& k) { k.global->getVariableSubType("nope"); },
       "tried to access unknown variable 'nope'"},
      {"constIsSet unknown", [](Kinds& k) { k.global->constIsSet("nope"); },
       "tried to access uninitialized variable 'nope'"},
  };
  for (const auto& c : cases) {
    Kinds k;
    EXPECT_EQ(thrown([&] { c.op(k); }), c.message) << c.what;
  }
  Kinds k;
  // Type queries walk outward like reads and reach the predefined scope from inside the loop; the
  // loop mark does not hinder them.
  EXPECT_EQ(k.loop->getVariableType("M_PI"), VT::eCONST);
  EXPECT_EQ(k.loop->getVariableType("w"), VT::eWAVE);
  // A declared const without a value is a normal answer of false. Only a name that cannot be found
  // makes this query throw.
  EXPECT_FALSE(k.global->constIsSet("c"));
}

// A register is handed out on the first request and then stays with the record. The numbers below
// depend on the order of the calls, as they all draw on one counter.
TEST(Resources, GetRegisterAssignsOnceForEveryKind) {
  Kinds k;  // "v" took register 1
  EXPECT_EQ(k.global->getRegister("v"), 1);
  EXPECT_EQ(k.global->getRegister("cv"), 2);
  // Asked from another scope, but the same record answers, so no new number is used up.
  EXPECT_EQ(k.loop->getRegister("cv"), 2);
  EXPECT_EQ(k.global->getRegister("M_PI"), 3);
  // A register 0 counts as none.
  k.global->getVariable("v")->reg = AsmRegister(0);
  // The counter stands at 3 after M_PI, so "v" gets 4 and not its former 1. The second call shows
  // that the new number was stored.
  EXPECT_EQ(k.global->getRegister("v"), 4);
  EXPECT_EQ(k.global->getRegister("v"), 4);
}

TEST(Resources, ReturnSlotOutsideAFunctionThrows) {
  Tree t;
  // Neither this scope nor the global one above it has a return type, so the search for a function
  // scope runs out.
  auto sub = t.global->createSubScope("s");
  const std::string msg = "return statement not in a function";
  // The setters are included with the getters, and the value setter in both its forms, one taking
  // a Value and one a plain double.
  const std::function<void()> ops[] = {
      [&] { sub->getReturnType(); },      [&] { sub->setReturnValue(Value(1)); }, [&] { sub->getReturnValue(); },
      [&] { sub->setReturnReg(3); },      [&] { sub->getReturnReg(); },          [&] { sub->setReturnValue(2.0); },
  };
  for (const auto& op : ops) EXPECT_EQ(thrown(op), msg);
  EXPECT_EQ(sub->returnValue.toInt(), 0);  // nothing stored before the refusal
}

// A returned value is written into each scope from the returning one outward and stops at the
// first inactive one, which does not store it. With `b` inactive, `c` holds 5 while `b`, `a` and
// the function scope keep 0.
TEST(Resources, ReturnValuePassesUpToTheFunctionScope) {
  // function scope f -> a -> b -> c; return from c, with an inactive scope somewhere on the way.
  enum Mark { none, inA, inB, inC };
  // Used as an index into `marks` below, so the enumerators must keep the order of that array. Its
  // entry for `none` is null and is guarded against.
  const struct {
    Mark inactive;
    int f, a, b, c;  // values held afterwards
  } cases[] = {
      {none, 5, 5, 5, 5},
      {inA, 0, 0, 5, 5},
      {inB, 0, 0, 0, 5},
      {inC, 0, 0, 0, 0},
  };
  for (const auto& cs : cases) {
    Tree t;
    auto fn = t.global->addFunction("f", "", VT::eCONST);
    auto a = fn->scope->createSubScope("a");
    auto b = a->createSubScope("b");
    auto c = b->createSubScope("c");
    Resources* marks[] = {nullptr, a.get(), b.get(), c.get()};
    if (cs.inactive != none) marks[cs.inactive]->inactiveBranch = true;
    c->setReturnValue(Value(5));
    EXPECT_EQ(fn->scope->returnValue.toInt(), cs.f) << cs.inactive;
    EXPECT_EQ(a->returnValue.toInt(), cs.a) << cs.inactive;
    EXPECT_EQ(b->returnValue.toInt(), cs.b) << cs.inactive;
    EXPECT_EQ(c->returnValue.toInt(), cs.c) << cs.inactive;
    // The answer is taken from the function scope, not from the asking one. When `b` is inactive,
    // `c` itself holds 5 but this gives 0.
    EXPECT_EQ(c->getReturnValue().toInt(), cs.f) << cs.inactive;
    EXPECT_EQ(c->getReturnType(), VT::eCONST);
    // The register ignores the marks.
    c->setReturnReg(9);
    // An intermediate scope is checked as well, because the register is written into the scopes
    // along the way and not just into the outermost.
    EXPECT_EQ(int(a->returnReg), 9);
    EXPECT_EQ(fn->scope->getReturnReg(), 9);
    EXPECT_EQ(c->getReturnReg(), 9);
  }
}

TEST(Resources, NestedFunctionScopeAnswersFirst) {
  Tree t;
  auto outer = t.global->addFunction("outer", "", VT::eVAR);
  // The two functions have different return types, so the answer below tells which of their scopes
  // was found.
  auto inner = outer->scope->addFunction("inner", "", VT::eSTRING);
  auto body = inner->scope->createSubScope("body");
  EXPECT_EQ(body->getReturnType(), VT::eSTRING);
  // The walk ends at the nearest function scope. The outer one, although it is further up the same
  // chain, keeps its initial 0.
  body->setReturnValue(Value(std::string("r")));
  EXPECT_EQ(inner->scope->returnValue.toString(), "r");
  EXPECT_EQ(outer->scope->returnValue.toInt(), 0);
}

// The three steps that must stay false cover a "main" declared one scope down and a longer name
// that starts with "main".
TEST(Resources, HasMainLooksAtThisScopeOnly) {
  Tree t;
  EXPECT_FALSE(t.global->hasMain());
  auto sub = t.global->createSubScope("s");
  sub->addFunction("main", "", VT::eVOID);
  EXPECT_FALSE(t.global->hasMain());
  t.global->addFunction("mainly", "", VT::eVOID);
  EXPECT_FALSE(t.global->hasMain());
  // The argument list plays no part: a "main" that takes a var counts as well.
  t.global->addFunction("main", "(var)", VT::eVOID);
  EXPECT_TRUE(t.global->hasMain());
}

// The scope states cover the different markings in the header: none, a loop, the combined state
// and an inactive scope.
TEST(Resources, DumpListsScopesDepthFirst) {
  Tree t;
  t.global->addVar("v", ST::eNONE);
  t.global->addCvar("cv", 1.5, ST::eNONE);
  t.global->addConst("c", 2.0, ST::eNONE);
  t.global->addWave("w", std::string("wv"));
  t.global->addString("s", std::string("txt"));
  t.global->addFunction("f", "(var)", VT::eVOID);
  auto a = t.global->createSubScope("a");
  auto a1 = a->createSubScope("x");
  auto b = t.global->createSubScope("b");
  a->setState(Resources::eLOOP);
  b->setState(Resources::eBRANCH);
  // The second identical mark makes the state combined, so the header reads "LoopedBranch"
  // although no loop was marked here.
  b->setState(Resources::eBRANCH);
  // The inactive mark is separate from the state. With no state set, the header holds just the "
  // L", with its leading space.
  a1->inactiveBranch = true;

  // Each header contains the address of its scope, so the expected text can only be put together
  // at run time. The scope is passed by reference, as a copy would print another address.
  auto header = [](const Resources& r, const std::string& state) {
    std::ostringstream os;
    os << "scope " << r.fullName() << " (" << static_cast<const void*>(&r) << ", " << state << ")\n"
       << std::string(36, '-') << "\n";
    return os.str();
  };
  // Variables come in order of declaration, followed by the functions and an empty line. Numbers
  // are written in short form here, "2" and "1.5", unlike the six decimals that a value's own
  // toString gives.
  const std::string global = header(*t.global, "") +
                             "v: v(Reg: 1)\n"
                             "cv:cv -> 1.5\n"
                             "c: c -> 2\n"
                             "w: w -> wv\n"
                             "s: s -> txt\n"
                             "f: f(var)\n"
                             "\n";
  EXPECT_EQ(t.global->toString(), global);
  // The child of `a` comes before its sibling `b`, though `a` and `b` are both direct children of
  // global. A scope without variables still ends in an empty line.
  const std::string tree =
      global + header(*a, "Loop") + "\n" + header(*a1, " L") + "\n" + header(*b, "LoopedBranch") + "\n";
  // Capturing has to be started before the call and ended by fetching the text; only one capture
  // of stdout can be active, so the two dumps are taken one after the other.
  testing::internal::CaptureStdout();
  t.global->printAll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), tree);
  testing::internal::CaptureStdout();
  // Prints the way from the root down to this scope, outermost first. The sibling `b` is left out,
  // as is the predefined scope.
  a1->print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), global + header(*a, "Loop") + "\n" + header(*a1, " L") + "\n");
}

// At this depth a method that calls itself once per scope would use up the stack, so the walks and
// the release must work without such recursion.
TEST(Resources, DeepNestingNeitherOverflowsLookupNorTeardown) {
  Tree t;
  t.global->addCvar("top", 1.0, ST::eNONE);
  // Linked by hand: createSubScope's joined names would grow with the square of the depth.
  std::shared_ptr<Resources> s = t.global;
  for (int i = 0; i < 200000; ++i) {
    // A child refers to its parent without owning it, while the parent's list owns the child. The
    // line after this is therefore what keeps each scope alive once `s` moves on.
    auto child = std::make_shared<Resources>("b", s);
    s->children.push_back(child);
    s = child;
  }
  // The mark is on the deepest scope and "top" is defined in the outermost, so the question below
  // has to consider the entire chain.
  s->setState(Resources::eLOOP);
  EXPECT_EQ(s->readCvar("top", eINOUT).value.toDouble(), 1.0);
  EXPECT_EQ(s->readConst("M_PI", eINOUT).value.toDouble(), 3.25);
  EXPECT_TRUE(s->variableDependsOnVar("top"));
  EXPECT_EQ(thrown([&] { s->setReturnValue(Value(1)); }), "return statement not in a function");
  // Dropped first, because this pointer would keep the deepest scope alive beyond the release of
  // the others.
  s.reset();
  t.global.reset();  // releases the whole chain
}

// The walk outward reads the parent it linked; each way the link can change must be seen.
TEST(Resources, LookupFollowsTheParentAsItIsNow) {
  Tree t;
  t.global->addCvar("g", 1.0, ST::eNONE);
  // Made directly and not through createSubScope, so it is not in global's child list and this
  // pointer is its only owner. The same holds for `fn`, which the end of the test depends on.
  auto other = std::make_shared<Resources>("other", t.global);
  other->addCvar("o", 2.0, ST::eNONE);
  auto fn = std::make_shared<Resources>("fn", t.global);
  // A return type is what makes a scope a function scope; no function record is needed for the
  // return slot to be found.
  fn->returnType = VT::eCVAR;
  auto inner = fn->createSubScope("inner");

  // Relinked through updateParent, and assigned from outside: the new parent answers.
  inner->updateParent(other);
  EXPECT_TRUE(inner->variableExists("o"));
  // The old parent was a function scope and the new one is not. A remembered link to `fn` would
  // still give a type here.
  EXPECT_EQ(thrown([&] { inner->getReturnType(); }), "return statement not in a function");
  inner->parent = fn;
  // The link was changed by plain assignment this time, without updateParent, and the lookup has
  // to notice that as well.
  EXPECT_FALSE(inner->variableExists("o"));
  EXPECT_EQ(inner->getReturnType(), VT::eCVAR);
  inner->parent = other;
  EXPECT_EQ(inner->readCvar("o", eINOUT).value.toDouble(), 2.0);
  // Two steps out: `other` does not define "g", so the search goes on to global.
  EXPECT_EQ(inner->readCvar("g", eINOUT).value.toDouble(), 1.0);

  // A released parent ends the chain: only the predefined scope is reached past it.
  inner->parent = fn;
  // Gives up the only owner of the function scope. `inner` was in its child list but lives on
  // through its own pointer, now with an expired parent.
  fn.reset();
  // The global scope still exists and still holds "g", but the way to it led through the released
  // scope.
  EXPECT_EQ(inner->getVariable("g"), nullptr);
  EXPECT_NE(inner->getVariable("M_PI"), nullptr);
  EXPECT_EQ(thrown([&] { inner->getReturnValue(); }), "return statement not in a function");
  EXPECT_FALSE(inner->variableDependsOnVar("g"));
}

TEST(Resources, SubScopeOfAScopeNotOwnedBySharedPtrThrows) {
  // Lives on the stack, so no shared pointer owns it. A child needs such a pointer to link back to
  // its parent, and asking the object for one throws std::bad_weak_ptr.
  Resources plain("plain", {});
  EXPECT_THROW(plain.createSubScope("x"), std::bad_weak_ptr);
}

// Tries lookup in a scope with many records and then changes the public list behind its back, so
// anything remembered about the names has to be checked against the list.
TEST(Resources, LargeScopeFindsEveryNameAndKeepsTheFirstOfARepeatedOne) {
  Tree t;
  constexpr int count = 20000;
  // The value equals the number in the name, so a lookup that lands on the wrong record shows up
  // as a wrong value.
  for (int i = 0; i < count; ++i) t.global->addConst("c" + std::to_string(i), i, ST::eNONE);
  // Samples 21 names, from c0 to c19940; the last name of all is covered by the refused
  // declaration that follows.
  for (int i = 0; i < count; i += 997) EXPECT_EQ(t.global->readConst("c" + std::to_string(i), eINOUT).value.toDouble(), i);
  EXPECT_EQ(thrown([&] { t.global->addConst("c19999", 0.0, ST::eNONE); }), "tried to define 'c19999' but it is already defined");
  EXPECT_FALSE(t.global->variableExistsInScope("c20000"));

  // The records are a public list: records cut or appended directly are seen by the next lookup.
  t.global->variables.resize(10);
  // The list was cut to its first ten records, c0 to c9, so this is the first name that is gone
  // although it had been there for earlier lookups.
  EXPECT_FALSE(t.global->variableExists("c10"));
  EXPECT_TRUE(t.global->variableExists("c9"));
  t.global->variables.push_back(t.global->variables[0]);
  // The appended copy of "c0" gets another value, so the two records can be told apart. The lookup
  // must still give the 0 of the first one.
  t.global->variables.back().value = Value(99.0);
  EXPECT_EQ(t.global->readConst("c0", eINOUT).value.toDouble(), 0.0);  // the first record of the name
}

// One scope holds both name indexes: a scope large enough to index its variables also finds its
// functions, and sees its public function list cut and refilled; scopes between it and the asker
// that define nothing stay out of the way.
TEST(Resources, LargeScopeFindsFunctionsThroughEmptyInnerScopes) {
  // Variables and functions are looked up in turn, so that what is remembered for one kind cannot
  // hide a change in the other.
  Tree t;
  for (int i = 0; i < 40; ++i) t.global->addConst("c" + std::to_string(i), i, ST::eNONE);
  EXPECT_EQ(t.global->readConst("c39", eINOUT).value.toDouble(), 39.0);  // the variable index is made
  auto first = t.global->addFunction("f", "", VT::eVOID);
  // Two scopes with neither variables nor functions separate the asker from the global scope, and
  // the lookups have to pass through both.
  auto inner = t.global->createSubScope("if")->createSubScope("if-body");
  EXPECT_EQ(inner->getFunction("f", ""), first);
  EXPECT_FALSE(inner->functionExists("g", ""));

  t.global->userFunctions.clear();
  EXPECT_FALSE(inner->functionExists("f", ""));
  // The list has one entry again, as it had with "f", so its length alone does not tell the two
  // states apart.
  auto second = t.global->addFunction("g", "", VT::eVOID);
  EXPECT_EQ(inner->getFunction("g", ""), second);
  EXPECT_FALSE(inner->functionExists("f", ""));
  // The variables were not touched, so they must still be found after the function list has
  // changed.
  EXPECT_EQ(inner->readConst("c0", eINOUT).value.toDouble(), 0.0);
}

// A short scope is scanned: names alike in length and first character, a name that is a
// prefix of another, and the empty name are still told apart.
TEST(Resources, ShortScopeTellsAlikeNamesApart) {
  Tree t;
  const char* const names[] = {"ab", "ac", "a", "abc", "ba", ""};
  // Each value is the position of its name, which makes a mix-up visible: reading "ac" must give
  // 1, and 0 would be the record of "ab".
  for (std::size_t i = 0; i < std::size(names); ++i) t.global->addCvar(names[i], double(i), ST::eNONE);
  auto inner = t.global->createSubScope("block");
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(inner->readCvar(names[i], eINOUT).value.toDouble(), double(i));
    // Written from the inner scope, which has no variables of its own, so the update must land on
    // the matching record in global.
    inner->updateCvar(names[i], 10.0 + double(i), ST::eNONE);
  }
  // Checked after all updates are done. An update that had hit a neighbour would leave its own
  // record at the old value, such as 1 in place of 11 for "ac".
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(t.global->readCvar(names[i], eINOUT).value.toDouble(), 10.0 + double(i)) << names[i];
  // Near misses: "aa" has the length and first character of "ab", "b" is the start of "ba", and
  // "abcd" goes one character beyond "abc".
  for (const char* other : {"aa", "b", "abd", "abcd", "c"}) EXPECT_EQ(inner->getVariable(other), nullptr) << other;
}

TEST(Resources, ExceptionTextFallsBack) {
  // An empty message is replaced by a general text, so what() does not return an empty string for
  // it.
  EXPECT_STREQ(ResourcesException("").what(), "Resource Exception");
  EXPECT_STREQ(ResourcesException("x").what(), "x");
}

}  // namespace
}  // namespace kavr
