// Builders of assembler expression nodes.
#include "assembler/AsmExpression.hpp"

namespace kavr {

std::string toString(AsmOperationType kind) {
  switch (kind) {
    case AsmOperationType::command: return "cmd";
    case AsmOperationType::reg: return "reg";
    case AsmOperationType::name: return "name";
    case AsmOperationType::value: return "value";
  }
  return "?";
}

AsmExpression* createValue(int value) {
  auto* e = new AsmExpression;
  e->kind = AsmOperationType::value;
  e->value = value;
  return e;
}

AsmExpression* createRegister(int number) {
  auto* e = new AsmExpression;
  e->kind = AsmOperationType::reg;
  e->value = number;
  return e;
}

AsmExpression* createName(const char* text) {
  if (text == nullptr || *text == '\0') return nullptr;
  auto* e = new AsmExpression;
  e->kind = AsmOperationType::name;
  e->name = text;
  return e;
}

}  // namespace kavr
