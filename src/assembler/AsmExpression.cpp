// Builders of assembler expression nodes, the grammar actions of the assembler text and the
// debug text of a tree.
#include "assembler/AsmExpression.hpp"

#include <memory>
#include <string_view>

#include "support/Logging.hpp"

namespace kavr {

// Builds and prints the trees that stand for assembler lines. The grammar actions pass raw
// pointers: operands are gathered into an argument list, and addCommand turns that list into the
// line's command node, or makes a node when there are no operands. addNode builds placeholder
// lines instead. The builders skip null operands, and addCommand and addNode report faults through
// the context, often still returning a node so that parsing can go on.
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

AsmExpression* createArgList(AsmExpression* node) {
  auto* list = new AsmExpression;
  // This command is only provisional: addCommand replaces it with the looked-up mnemonic, or with
  // label when the line has no mnemonic.
  list->command = Assembler::Command::end;
  if (node) list->args.emplace_back(node);
  return list;
}

AsmExpression* appendArgList(AsmExpression* list, AsmExpression* node) {
  if (!list) list = createArgList(nullptr);
  if (node) list->args.emplace_back(node);
  return list;
}

AsmExpression* addCommand(AsmParserContext* context, AsmExpression* args, AsmExpression* name,
                          int programCounter, const char* label) {
  // Both nodes are owned from the first statement on, so the early return below frees them. The
  // name node is always freed here, since only its text is used.
  std::unique_ptr<AsmExpression> owned(args);
  std::unique_ptr<AsmExpression> nameNode(name);
  if (!nameNode && !label) {
    context->raiseError("line needs to contain label, command, or both");
    return nullptr;
  }
  if (!owned) owned = std::make_unique<AsmExpression>();
  owned->kind = AsmOperationType::command;
  owned->value = programCounter;
  if (nameNode) {
    // Only the text before the first blank is looked up: "abc x" gives "abc". Without a blank,
    // find returns npos and substr takes the whole name.
    const std::string mnemonic = nameNode->name.substr(0, nameNode->name.find(' '));
    owned->command = Assembler::commandFromString(mnemonic);
    if (owned->command == Assembler::Command::none) context->raiseError("unknown command: " + mnemonic);
  }
  if (label) {
    // A repeated label is reported, but the node still carries it, and adding it to the set again
    // changes nothing.
    if (context->hasLabel(label)) context->raiseError("label " + std::string(label) + " defined multiple times");
    context->addLabel(label);
    if (!nameNode) owned->command = Assembler::Command::label;
    owned->label = AsmParserContext::Label{programCounter, label};
  }
  return owned.release();
}

AsmExpression* addNode(AsmParserContext* context, const char* text) {
  if (!text) {
    context->raiseError("line needs to contain node");
    return nullptr;
  }
  auto* e = new AsmExpression;
  e->command = Assembler::Command::none;
  const std::string_view line(text);
  const std::size_t hash = line.find('#');
  if (hash == std::string_view::npos || line.find('#', hash + 1) != std::string_view::npos) {
    context->raiseError("line needs to contain exactly one '#' character");
    // The node goes back with its `node` field unset, which tells it apart from a placeholder
    // whose text is merely empty.
    return e;
  }
  constexpr std::string_view blanks = " \t\n\v\f\r";
  std::string_view node = line.substr(hash + 1);
  const std::size_t first = node.find_first_not_of(blanks);
  // For " a b ", first is 1 and the last non-blank is at 3, so 3 + 1 - 1 = 3 characters remain: "a
  // b". Text of blanks only becomes an empty string; the test keeps npos out of substr.
  node = first == std::string_view::npos ? std::string_view() : node.substr(first, node.find_last_not_of(blanks) + 1 - first);
  e->node = std::string(node);
  return e;
}

std::string str(const std::shared_ptr<AsmExpression>& expression) {
  if (!expression) return {};
  const AsmExpression& e = *expression;
  std::string out;
  switch (e.kind) {
    case AsmOperationType::command: out = Assembler::commandToString(e.command); break;
    case AsmOperationType::reg: out = "R" + std::to_string(e.value); break;
    case AsmOperationType::name: out = e.name; break;
    case AsmOperationType::value: out = std::to_string(e.value); break;
    default:
      KAVR_LOG(debug) << "Unknown AsmOperationType with code " << static_cast<int>(e.kind) << ".";
      break;
  }
  out += " (" + toString(e.kind) + ")\n";
  for (const auto& arg : e.args) out += "  " + str(arg);
  return out;
}

}  // namespace kavr
