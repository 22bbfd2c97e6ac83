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

// Grammar actions of the assembler text. Each takes over the nodes it is given.
// A command node (command 0) holding `node` as its first operand, or none for null.
AsmExpression* createArgList(AsmExpression* node);
AsmExpression* appendArgList(AsmExpression* list, AsmExpression* node);
// The line's command node: `args` (or a new node) with the mnemonic of `name` looked up and
// the label, if any, defined at `programCounter`. Faults go to the context's error sink.
AsmExpression* addCommand(AsmParserContext* context, AsmExpression* args, AsmExpression* name,
                          int programCounter, const char* label);
// A placeholder line: command -1 with the text after its one '#', trimmed, as `node`.
AsmExpression* addNode(AsmParserContext* context, const char* text);

// Debug text of a tree: one line per node, operands indented by two blanks.
std::string str(const std::shared_ptr<AsmExpression>& expression);

}  // namespace kavr
