// Expression tree of one assembler line, shared by the record road and the text road:
// a command node whose operands are register, value and name nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assembler/AsmParserContext.hpp"
#include "ir/Assembler.hpp"

namespace kavr {

enum class AsmOperationType : std::int32_t { command = 0, reg = 1, name = 2, value = 3 };

std::string toString(AsmOperationType kind);

struct AsmExpression {
  AsmOperationType kind = AsmOperationType::command;
  std::string name;
  std::string comment;
  Assembler::Command command = Assembler::Command::none;
  std::int32_t value = 0;  // register number, number, or program counter of a command
  std::vector<std::shared_ptr<AsmExpression>> args;
  std::optional<AsmParserContext::Label> label;
  std::optional<std::string> node;  // text after the '#' of a placeholder line
  bool disableOpt = false;
};

// Builders return new nodes owned by the caller (the grammar actions pass raw pointers).
AsmExpression* createValue(int value);
AsmExpression* createRegister(int number);
AsmExpression* createName(const char* text);  // null for an empty text

}  // namespace kavr
