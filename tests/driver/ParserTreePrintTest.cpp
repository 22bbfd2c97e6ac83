// The debug print of the parser tree: the header the driver writes when asked, the branch marks
// and indents of children, and the text of every kind of record without children.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "driver/Compiler.hpp"
#include "frontend/Expression.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

struct Driver {
  Driver() : constants(getDeviceConstants(AwgDeviceType::taldrumSg)) {
    config.deviceType = AwgDeviceType::taldrumSg;
    config.fifoPlayMode = constants.fifoPlayMode;
    front = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path());
    compiler = std::make_unique<Compiler>(config, constants, front);
  }
  std::string print(const std::shared_ptr<Expression>& node, const std::string& indent = "") {
    testing::internal::CaptureStdout();
    compiler->printAST(node, indent);
    return testing::internal::GetCapturedStdout();
  }

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> front;
  std::unique_ptr<Compiler> compiler;
};

std::shared_ptr<Expression> record(EOperationType type, int line = 3) {
  auto e = std::make_shared<Expression>();
  e->type = type;
  e->line = line;
  return e;
}

std::shared_ptr<Expression> variable(const std::string& name, VarType type, EDirection direction) {
  auto e = record(eVARIABLE);
  e->text = name;
  e->varType = type;
  e->direction = direction;
  return e;
}

std::shared_ptr<Expression> value(double number, VarType type = VarType::eCONST) {
  auto e = record(eVALUE);
  e->value = number;
  e->varType = type;
  return e;
}

std::shared_ptr<Expression> withChildren(std::shared_ptr<Expression> e, std::vector<std::shared_ptr<Expression>> c) {
  e->children = std::move(c);
  return e;
}

TEST(ParserTreePrint, DriverPrintsTheTreeWhenAsked) {
  Driver d;
  d.config.debugFlags = AWGCompilerConfig::debugParserTree;
  testing::internal::CaptureStdout();
  d.compiler->compile("var a = 1;\nvar b;\nif (a > 2) {\n  b = -a;\n} else {\n  b = a + 3;\n}\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Generated Abstract Syntax Tree (Parser):\n"
            "-----------------------------------------------\n"
            "eSTMTLIST  (line: 2)\n"
            "|-eOPERATOR (=)  (line: 1)\n"
            "| |-eVARIABLE = a [IN]  (line: 1)\n"
            "| `-eVALUE = 1 (VALUE)  (line: 1)\n"
            "|-eVARIABLE = b (var) [INOUT]  (line: 2)\n"
            "`-eCOMMAND (eIFELSE)  (line: 7)\n"
            "  |-eOPERATOR (>)  (line: 3)\n"
            "  | |-eVARIABLE = a [INOUT]  (line: 3)\n"
            "  | `-eVALUE = 2 (VALUE)  (line: 3)\n"
            "  |-eOPERATOR (=)  (line: 4)\n"
            "  | |-eVARIABLE = b [IN]  (line: 4)\n"
            "  | `-eCOMMAND (eNEG)  (line: 4)\n"
            "  |   `-eVARIABLE = a [INOUT]  (line: 4)\n"
            "  `-eOPERATOR (=)  (line: 6)\n"
            "    |-eVARIABLE = b [IN]  (line: 6)\n"
            "    `-eOPERATOR (+)  (line: 6)\n"
            "      |-eVARIABLE = a [INOUT]  (line: 6)\n"
            "      `-eVALUE = 3 (VALUE)  (line: 6)\n");
}

TEST(ParserTreePrint, RecordsWithoutChildren) {
  auto text = record(eVALUE);
  text->varType = VarType::eSTRING;
  text->text = "\"w.csv\"";
  text->value = 7;  // a string shows its text, never its number
  auto type = record(eVARIABLETYPE);
  type->varType = VarType::eCVAR;
  auto plus = record(eOPERATOR);
  plus->op = ePLUS;
  auto none = record(eOPERATOR);
  none->op = eNOOP;
  auto brk = record(eCOMMAND);
  brk->command = eBREAK;
  auto outside = record(eCOMMAND);
  outside->command = static_cast<ECommandType>(40);
  const struct {
    std::shared_ptr<Expression> node;
    const char* printed;
  } cases[] = {
      {variable("x", VarType::eNOTYPE, eOUT), "eVARIABLE = x [OUT]  (line: 3)\n"},
      {variable("x", VarType::eWAVE, eIN), "eVARIABLE = x (wave) [IN]  (line: 3)\n"},
      {variable("x", VarType::eCONST, eINOUT), "eVARIABLE = x (const) [INOUT]  (line: 3)\n"},
      {variable("x", VarType::eNOTYPE, static_cast<EDirection>(9)), "eVARIABLE = x [INOUT]  (line: 3)\n"},
      {type, "eVARIABLETYPE = cvar  (line: 3)\n"},
      {text, "eVALUE = \"w.csv\" (STRING)  (line: 3)\n"},
      {value(0.25), "eVALUE = 0.25 (VALUE)  (line: 3)\n"},
      {value(-3, VarType::eVAR), "eVALUE = -3 (VALUE)  (line: 3)\n"},
      {plus, "eOPERATOR (+)????  (line: 3)\n"},
      {none, "eOPERATOR ()????  (line: 3)\n"},
      {brk, "eCOMMAND (eBREAK)????  (line: 3)\n"},
      {outside, "eCOMMAND ()????  (line: 3)\n"},
      {record(eLABEL), "eLABEL????  (line: 3)\n"},
      {record(eSTMTLIST), "eSTMTLIST????  (line: 3)\n"},
      {nullptr, "NULL\n"},
  };
  Driver d;
  for (const auto& c : cases) EXPECT_EQ(d.print(c.node), c.printed);
}

TEST(ParserTreePrint, ChildrenCarryTheIndentAndTheirBranchMark) {
  auto tree = withChildren(
      record(eSTMTLIST, 10),
      {nullptr, withChildren(record(eFUNCTIONCALL, 255), {variable("f", VarType::eNOTYPE, eINOUT),
                                                          withChildren(record(eARGLIST, 12), {nullptr})})});
  Driver d;
  std::cout << std::hex;  // left so by someone else: lines are still decimal
  EXPECT_EQ(d.print(tree, "> "),
            "eSTMTLIST  (line: 10)\n"
            "> |-NULL\n"
            "> `-eFUNCTIONCALL  (line: 255)\n"
            ">   |-eVARIABLE = f [INOUT]  (line: 3)\n"
            ">   `-eARGLIST  (line: 12)\n"
            ">     `-NULL\n");
  std::cout << std::dec;
}

}  // namespace
}  // namespace kavr
