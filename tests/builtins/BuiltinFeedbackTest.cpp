// Feedback, DIO and readout handlers called directly: the wait-cycle store they share with the
// table-entry built-ins, the external triggering recorded by a refused call, and the parameter
// stand-ins of a user function's definition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builtins/CustomFunctions.hpp"
#include "builtins/HandlerText.hpp"
#include "builtins/RegistryFixture.hpp"
#include "values/Resources.hpp"

namespace kavr {
namespace {

using Arguments = CustomFunctions::Arguments;
using T = AwgDeviceType;
using namespace test;

TEST(WaitCyclesRegister, SecondArgumentToUserRegister111) {
  const struct {
    T type;
    Arguments args;
    Lines expected;
  } cases[] = {
      {T::taldrumSg, {constant(1), constant(16)}, {"addi R1, R0, 16", "st R1, 111"}},
      {T::pontra, {constant(1), var(7)}, {"st R7, 111"}},
      {T::taldrumQa, {constant(1), constant(600000)}, {"addi R1, R0, 1984", "addiu R1, R1, 146", "st R1, 111"}},
      // one argument, three, or the Dravona generation: nothing
      {T::taldrumSg, {constant(1)}, {}},
      {T::taldrumSg, {constant(1), constant(2), constant(3)}, {}},
      {T::dravona, {constant(1), constant(2)}, {}},
      {T::morvent, {constant(1), var(7)}, {}},
  };
  for (const auto& c : cases) {
    Registry r(c.type);
    auto result = std::make_shared<EvalResults>(VarType::eVOID);
    EXPECT_EQ(r.functions.setWaitCyclesReg(c.args, result, r.scope), result);
    EXPECT_EQ(lines(result->asmList), c.expected) << AWGCompilerConfig::getAwgDeviceTypeString(c.type);
    EXPECT_EQ(result->values.size(), 1u);
  }
}

// The program asked for the kind of triggering before its arguments were looked at.
TEST(ExternalTriggeringRecord, StaysWhenTheCallIsRefused) {
  const struct {
    T type;
    const char* name;
    Arguments args;
    int recorded;
  } cases[] = {
      {T::pontra, "setDIO", {}, 1},
      {T::pontra, "getDIO", {constant(1)}, 1},
      {T::pontra, "getDIOTriggered", {constant(1)}, 1},
      {T::pontra, "getFeedback", {}, 2},
      {T::taldrumSg, "getVorlinkData", {constant(3)}, 2},
      // the device check comes first
      {T::dravona, "getFeedback", {constant(0)}, 0},
      {T::pontra, "configureFeedbackProcessing", {}, 0},
  };
  for (const auto& c : cases) {
    Registry r(c.type);
    EXPECT_NE(refusal([&] { r.call(c.name, c.args); }), "") << c.name;
    EXPECT_EQ(r.functions.externalTriggering, c.recorded) << c.name;
  }
}

TEST(FeedbackBuiltins, ResultShapes) {
  Registry r(T::taldrumQcSg);
  const auto read = r.call("getFeedback", {constant(4096 + 3)});
  ASSERT_EQ(read->values.size(), 1u);
  EXPECT_EQ(read->values[0].type, VarType::eVAR);
  EXPECT_EQ(lines(read->asmList), Lines{"ld R1, 192"});
  EXPECT_EQ(lines(read->asmList)[0], "ld R" + std::to_string(read->values[0].reg.number) + ", 192");

  const auto configured = r.call("configureFeedbackProcessing", {constant(4096 + 4), constant(1), constant(2), constant(3)});
  ASSERT_EQ(configured->values.size(), 1u);
  EXPECT_EQ(configured->values[0].type, VarType::eVOID);
  EXPECT_EQ(lines(configured->asmList), Lines{"fb 4263939"});  // 2 << 21 | 1 << 16 | 1 << 12 | 3
}

// A stand-in names no data kind and no field value yet; the call checks the bound ones.
TEST(FeedbackBuiltins, ParameterStandInsAreNotRefused) {
  const struct {
    T type;
    const char* name;
    Arguments args;
  } cases[] = {
      {T::taldrumSg, "getFeedback", {constant(0, kArg)}},
      {T::taldrumLi, "getFeedback", {constant(0, kArg)}},
      {T::taldrumSg, "configureFeedbackProcessing", {constant(0, kArg), constant(99, kArg), constant(0, kArg), constant(-1, kArg)}},
      {T::morvent, "startQA", {constant(0xffffff, kArg), constant(1, kArg), constant(99, kArg), constant(-1, kArg)}},
      {T::taldrumQa, "startQA", {constant(-1, kArg), constant(-1, kArg)}},
      {T::morvent, "startQAResult", {constant(1), constant(-5, kArg)}},
  };
  for (const auto& c : cases) {
    Registry r(c.type);
    EXPECT_EQ(refusal([&] { r.call(c.name, c.args); }), "") << c.name;
  }
}

}  // namespace
}  // namespace kavr
