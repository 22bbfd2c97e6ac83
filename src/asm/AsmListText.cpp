// Text forms of the instruction list: the listing printed by the driver, and the serialised form
// (assembler lines, placeholders carrying their node as JSON) that a dump holds and that the
// driver's round trip reads back. Reading is reading outside input: faults throw, never crash.
#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/throw_exception.hpp>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "assembler/AWGAssembler.hpp"
#include "assembler/AWGAssemblerImpl.hpp"
#include "assembler/AsmExpression.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/AsmList.hpp"
#include "ir/Node.hpp"
#include "support/Exception.hpp"

namespace kavr {

namespace {

using Command = Assembler::Command;
using Expressions = std::vector<std::shared_ptr<AsmExpression>>;

struct LineRecord {
  std::shared_ptr<AsmExpression> tree;
  std::size_t line;  // 1-based line of the text
};

constexpr std::string_view kPlaceholderPrefix = "placeholder # ";
constexpr std::string_view kDisableOptMarker = " #disableOpt";
const char* const kSyntaxError = "Syntax error while assembling machine code";

bool optimiserTextCommand(Command c) { return c == Command::msg || c == Command::comment || c == Command::err; }

// ---------------------------------------------------------------------------------------------
// One line of assembler text into one expression tree, with the tokens and grammar below.
//
//   line    : (empty) | inst | inst DISABLE_OPT
//   inst    : PLACEHOLDER_LINE | cmd | cmd argList | lbl | lbl cmd | lbl cmd argList
//   lbl     : STRING ':'
//   cmd     : STRING
//   argList : arg | argList ',' arg
//   arg     : REGISTER | NUMBER | STRING
//
// Tokens take the longest match, the earlier rule on a tie (so R15 is a register, R1a a name,
// 0x1F a number, 0X1F the number 0 and the name X1F). "/*" ... "*/" may span lines and "//"
// runs to the end of the line; inside a comment only the comment delimiters and a placeholder
// line are recognised.

enum class Tok { end, reg, str, number, placeholder, disableOpt, colon, comma };

const char* tokenName(Tok t) {
  switch (t) {
    case Tok::end: return "end of file";
    case Tok::reg: return "REGISTER";
    case Tok::str: return "STRING";
    case Tok::number: return "NUMBER";
    case Tok::placeholder: return "PLACEHOLDER_LINE";
    case Tok::disableOpt: return "DISABLE_OPT";
    case Tok::colon: return "':'";
    case Tok::comma: return "','";
  }
  return "invalid token";
}

struct Token {
  Tok kind = Tok::end;
  std::string text;
  std::int32_t value = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

class LineScanner {
public:
  LineScanner(std::string_view line, AsmParserContext& context) : line_(line), ctx_(context) {}

  Token next() {
    while (pos_ < line_.size()) {
      const std::string_view rest = line_.substr(pos_);
      // The placeholder rule reads the rest of the line, so it is always the longest match.
      if (rest.starts_with("placeholder #")) {
        pos_ = line_.size();
        return {Tok::placeholder, std::string(rest)};
      }
      if (rest.starts_with("/*")) {
        pos_ += 2;
        if (!ctx_.isComment()) ctx_.startBlockComment();
        continue;
      }
      if (rest.starts_with("*/")) {
        pos_ += 2;
        if (ctx_.isComment()) {
          ctx_.endBlockComment();
        } else {
          ctx_.raiseError("unexpected token '*/'");
        }
        continue;
      }
      if (rest.starts_with("//")) {
        pos_ += 2;
        if (!ctx_.isComment()) ctx_.startLineComment();
        continue;
      }
      if (isBlank(rest[0])) {
        ++pos_;
        continue;
      }
      Token t;
      const std::size_t length = match(rest, t);
      if (length == 0) {
        ++pos_;
        if (!ctx_.isComment()) ctx_.raiseError("Unexpected character");
        continue;
      }
      pos_ += length;
      if (!ctx_.isComment()) return t;
    }
    return {Tok::end, {}};
  }

private:
  // Length of the token at the start of rest (0: none) and the token itself.
  std::size_t match(std::string_view rest, Token& t) {
    const char c = rest[0];
    if (c == ',' || c == ':') {
      t.kind = c == ',' ? Tok::comma : Tok::colon;
      return 1;
    }
    if (rest.starts_with("#disableOpt")) {
      t.kind = Tok::disableOpt;
      return 11;
    }
    if (c == '"') return quoted(rest, t);

    std::size_t decimal = 0;
    if (c == '+' || c == '-' || isDigit(c)) {
      std::size_t i = (c == '+' || c == '-') ? 1 : 0;
      const std::size_t digits = i;
      while (i < rest.size() && isDigit(rest[i])) ++i;
      if (i > digits) decimal = i;
    }
    std::size_t hex = 0;
    if (rest.starts_with("0x")) {
      std::size_t i = 2;
      while (i < rest.size() && isHex(rest[i])) ++i;
      if (i > 2) hex = i;
    }
    std::size_t reg = 0;
    if ((c == 'r' || c == 'R') && rest.size() > 1 && isDigit(rest[1])) {
      std::size_t i = 1;
      while (i < rest.size() && isDigit(rest[i])) ++i;
      reg = i;
    }
    std::size_t name = 0;
    if (isNameStart(c)) {
      std::size_t i = 1;
      while (i < rest.size() && isNameChar(rest[i])) ++i;
      name = i;
    }

    const std::size_t longest = std::max({decimal, hex, reg, name});
    if (longest == 0) return 0;
    t.text = std::string(rest.substr(0, longest));
    if (decimal == longest || hex == longest) {
      t.kind = Tok::number;
      t.value = number(t.text, hex == longest);
    } else if (reg == longest) {
      t.kind = Tok::reg;
      t.value = registerNumber(t.text);
    } else {
      t.kind = Tok::str;
    }
    return longest;
  }

  // A double-quoted text in which a backslash escapes the next character, quotes included.
  static std::size_t quoted(std::string_view rest, Token& t) {
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == '\\') {
        ++i;
      } else if (rest[i] == '"') {
        t.kind = Tok::str;
        t.text = std::string(rest.substr(0, i + 1));
        return i + 1;
      }
    }
    return 0;
  }

  // Any 32-bit pattern, written signed or unsigned; wider numbers are refused.
  std::int32_t number(const std::string& text, bool hexadecimal) {
    std::size_t i = 0;
    bool negative = false;
    if (!hexadecimal && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      i = 1;
    }
    if (hexadecimal) i = 2;
    const std::uint64_t limit = negative ? 0x80000000ull : 0xFFFFFFFFull;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
      const char d = text[i];
      const unsigned digit = isDigit(d) ? unsigned(d - '0') : unsigned((d | 0x20) - 'a' + 10);
      v = v * (hexadecimal ? 16 : 10) + digit;
      if (v > limit) {
        ctx_.raiseError("number out of range: " + text);
        return 0;
      }
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(negative ? (0u - static_cast<std::uint32_t>(v)) : v);
    return static_cast<std::int32_t>(bits);
  }

  std::int32_t registerNumber(const std::string& text) {
    std::int64_t v = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
      v = v * 10 + (text[i] - '0');
      if (v > std::numeric_limits<std::int32_t>::max()) {
        ctx_.raiseError("register number out of range: " + text);
        return 0;
      }
    }
    return static_cast<std::int32_t>(v);
  }

  std::string_view line_;
  std::size_t pos_ = 0;
  AsmParserContext& ctx_;
};

class LineParser {
public:
  LineParser(std::string_view line, AsmParserContext& context) : scanner_(line, context), ctx_(context) {}

  // The tree of the line; null for an empty or comment-only line and after a syntax error.
  std::shared_ptr<AsmExpression> parse() {
    Token t = scanner_.next();
    if (t.kind == Tok::end) return nullptr;
    std::shared_ptr<AsmExpression> inst;
    if (t.kind == Tok::placeholder) {
      inst = addNode(t.text);
      t = scanner_.next();
    } else if (t.kind == Tok::str) {
      Token u = scanner_.next();
      std::optional<std::string> label;
      std::optional<std::string> name;
      if (u.kind == Tok::colon) {
        label = t.text;
        u = scanner_.next();
        if (u.kind == Tok::str) {
          name = u.text;
          u = scanner_.next();
        }
      } else {
        name = t.text;
      }
      Expressions args;
      if (name && (u.kind == Tok::reg || u.kind == Tok::number || u.kind == Tok::str)) {
        while (true) {
          args.push_back(argument(u));
          u = scanner_.next();
          if (u.kind != Tok::comma) break;
          u = scanner_.next();
          if (u.kind != Tok::reg && u.kind != Tok::number && u.kind != Tok::str) {
            syntaxError(u, "REGISTER or STRING or NUMBER");
            return nullptr;
          }
        }
      }
      inst = addCommand(std::move(args), name, label);
      t = std::move(u);
    } else {
      syntaxError(t, "end of file");
      return nullptr;
    }
    inst->disableOpt = t.kind == Tok::disableOpt;
    if (inst->disableOpt) t = scanner_.next();
    if (t.kind != Tok::end) {
      syntaxError(t, "end of file");
      return nullptr;
    }
    return inst;
  }

private:
  static std::shared_ptr<AsmExpression> argument(const Token& t) {
    if (t.kind == Tok::reg) return std::shared_ptr<AsmExpression>(createRegister(t.value));
    if (t.kind == Tok::number) return std::shared_ptr<AsmExpression>(createValue(t.value));
    return std::shared_ptr<AsmExpression>(createName(t.text.c_str()));
  }

  void syntaxError(const Token& unexpected, const char* expecting) {
    ctx_.raiseError(std::string("syntax error, unexpected ") + tokenName(unexpected.kind) + ", expecting " +
                    expecting);
    ctx_.setSyntaxError();
  }

  std::shared_ptr<AsmExpression> addCommand(Expressions args, const std::optional<std::string>& name,
                                            const std::optional<std::string>& label) {
    auto e = std::make_shared<AsmExpression>();
    e->kind = AsmOperationType::command;
    e->args = std::move(args);
    e->value = ctx_.programCounter();
    if (name) {
      const std::string mnemonic = name->substr(0, name->find(' '));
      e->command = Assembler::commandFromString(mnemonic);
      if (e->command == Command::none) ctx_.raiseError("unknown command: " + mnemonic);
    }
    if (label) {
      if (ctx_.hasLabel(*label)) ctx_.raiseError("label " + *label + " defined multiple times");
      ctx_.addLabel(*label);
      if (!name) e->command = Command::label;
      e->label = AsmParserContext::Label{ctx_.programCounter(), *label};
    }
    if (name) ctx_.incrementProgramCounter();
    return e;
  }

  std::shared_ptr<AsmExpression> addNode(const std::string& text) {
    auto e = std::make_shared<AsmExpression>();
    e->kind = AsmOperationType::command;
    e->command = Command::none;
    const std::size_t hash = text.find('#');
    if (text.find('#', hash + 1) != std::string::npos) {
      ctx_.raiseError("line needs to contain exactly one '#' character");
      return e;
    }
    std::string node = text.substr(hash + 1);
    const auto first = node.find_first_not_of(" \t\r\f\v");
    node = first == std::string::npos ? std::string() : node.substr(first, node.find_last_not_of(" \t\r\f\v") + 1 - first);
    e->node = std::move(node);
    return e;
  }

  LineScanner scanner_;
  AsmParserContext& ctx_;
};

std::string afterLineComment(std::string_view line) {
  const auto at = line.find("//");
  return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 2));
}

// The line records of a text, one per instruction, label, placeholder or comment line. Every
// fault is collected in the assembler's report; then the report is printed and the call fails.
std::vector<LineRecord> readLines(AWGAssemblerImpl& assembler, const std::string& text) {
  AsmParserContext& ctx = assembler.parserContext;
  ctx.clearSyntaxError();
  ctx.setErrorCallback([&assembler](int l, const std::string& t) { assembler.parserMessage(l, t); });
  assembler.line = 0;

  std::vector<LineRecord> records;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + begin, end - begin);
    begin = end + 1;

    std::shared_ptr<AsmExpression> tree = LineParser(line, ctx).parse();
    ++assembler.line;
    if (tree) {
      assembler.listing.emplace_back(line);
      tree->comment = afterLineComment(line);
      records.push_back({std::move(tree), assembler.line});
    } else if (ctx.isLineComment()) {
      assembler.listing.emplace_back(line);
      auto comment = std::make_shared<AsmExpression>();
      comment->command = Command::comment;
      comment->comment = afterLineComment(line);
      records.push_back({std::move(comment), assembler.line});
      ctx.incrementProgramCounter();
    }
    ctx.endLineComment();
    ctx.incrementLineNumber();
  }
  ctx.cleanStringCopies();

  if (ctx.hadSyntaxError()) {
    std::cout << assembler.getReport() << std::endl;
    BOOST_THROW_EXCEPTION(QZAWGCompilerException(kSyntaxError));
  }
  return records;
}

// ---------------------------------------------------------------------------------------------
// Line records into entries.

[[noreturn]] void textFault(std::size_t line, const std::string& what) {
  BOOST_THROW_EXCEPTION(
      QZAWGCompilerException("instruction list text, line " + std::to_string(line) + ": " + what));
}

std::string argumentText(const AsmExpression& arg) {
  switch (arg.kind) {
    case AsmOperationType::reg: return "R" + std::to_string(arg.value);
    case AsmOperationType::value: return std::to_string(arg.value);
    default: return arg.name;
  }
}

// Operands in the order the listing writes them: leading values, registers, values, a label.
void placeOperands(const AsmExpression& record, Assembler& a, std::size_t line) {
  enum Phase { leading, registers, trailing, name } phase = leading;
  std::vector<int> regs;
  std::vector<Immediate> lead, trail;
  const std::string mnemonic = Assembler::commandToString(a.command);
  for (const auto& arg : record.args) {
    if (!arg) continue;
    switch (arg->kind) {
      case AsmOperationType::value:
        if (phase == name) textFault(line, "operand after the label operand of " + mnemonic);
        if (phase == registers) phase = trailing;
        (phase == leading ? lead : trail).emplace_back(static_cast<int>(arg->value));
        break;
      case AsmOperationType::reg:
        if (phase == trailing || phase == name) textFault(line, "register operand out of order in " + mnemonic);
        phase = registers;
        regs.push_back(arg->value);
        break;
      default:
        if (phase == name) textFault(line, "more than one label operand in " + mnemonic);
        phase = name;
        a.label = arg->name;
        break;
    }
  }
  // Without registers leading and trailing values look alike: they are the record's
  // immediates, which is where every emitter of such a command puts them.
  if (regs.empty()) {
    a.immediates = std::move(lead);
  } else {
    a.leadingImmediates = std::move(lead);
    a.immediates = std::move(trail);
  }
  auto reg = [&](std::size_t i) { return i < regs.size() ? AsmRegister(regs[i]) : AsmRegister(); };
  a.placeRegisters(reg(0), reg(1));
}

// The writer puts one blank after "//", and a disableOpt marker behind a comment lands inside it.
std::string entryComment(const std::string& raw, bool& marker, bool markerPossible) {
  std::string c = raw;
  if (c.starts_with(' ')) c.erase(0, 1);
  if (markerPossible && c.ends_with(kDisableOptMarker)) {
    c.resize(c.size() - kDisableOptMarker.size());
    marker = true;
  }
  return c;
}

// '#' ends a placeholder line's JSON and "//" would start a comment: both are escaped, which
// leaves the JSON value unchanged.
std::string escapeForLine(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '#') {
      out += "\\u0023";
    } else if (c == '/') {
      out += "\\/";
    } else {
      out += c;
    }
  }
  return out;
}

// Every node read from the text must sit in a tree: held by at most one link, no node reachable
// from itself, parent chains ending. Later passes walk these links without bounds.
void checkTree(const std::vector<Node::Ptr>& nodes) {
  std::unordered_map<const Node*, const Node*> holder;
  auto hold = [&](const Node& by, const Node::Ptr& child) {
    if (!child) return;
    if (!holder.emplace(child.get(), &by).second)
      BOOST_THROW_EXCEPTION(QZAWGCompilerException("instruction list text: schedule node " +
                                                   std::to_string(child->nodeId) + " is linked more than once"));
  };
  for (const auto& n : nodes) {
    hold(*n, n->next);
    hold(*n, n->loop);
    for (const auto& b : n->branches) hold(*n, b);
  }

  std::unordered_map<const Node*, bool> reached;
  std::vector<const Node*> pending;
  for (const auto& n : nodes) {
    if (!holder.count(n.get())) pending.push_back(n.get());
  }
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    if (!reached.emplace(n, true).second) continue;
    if (n->next) pending.push_back(n->next.get());
    if (n->loop) pending.push_back(n->loop.get());
    for (const auto& b : n->branches) {
      if (b) pending.push_back(b.get());
    }
  }
  for (const auto& n : nodes) {
    if (!reached.count(n.get()))
      BOOST_THROW_EXCEPTION(QZAWGCompilerException("instruction list text: schedule node " +
                                                   std::to_string(n->nodeId) + " lies on a cycle of links"));
  }

  enum State { unseen, walking, done };
  std::unordered_map<const Node*, State> state;
  for (const auto& n : nodes) {
    std::vector<const Node*> path;
    Node::Ptr cur = n;
    while (cur && state[cur.get()] == unseen) {
      state[cur.get()] = walking;
      path.push_back(cur.get());
      cur = cur->parent.lock();
    }
    if (cur && state[cur.get()] == walking)
      BOOST_THROW_EXCEPTION(QZAWGCompilerException("instruction list text: schedule node " +
                                                   std::to_string(cur->nodeId) + " is its own ancestor"));
    for (const Node* p : path) state[p] = done;
  }
}

}  // namespace

std::string AsmList::Asm::serializeNodeToJsonString(
    const std::unordered_map<std::int32_t, std::int32_t>& asmIdMap) const {
  return boost::json::serialize(node->toJson(asmIdMap));
}

void AsmList::print(bool showPlaceholders, std::ostream& os, bool withPrefix) const {
  for (const Asm& e : entries) {
    if (withPrefix) os << std::setw(3) << e.line << " (" << std::setw(3) << e.id << "): ";
    if (e.instruction.command != Command::none) {
      os << e.instruction.str(true) << '\n';
    } else if (!showPlaceholders) {
      os << '\n';
    } else if (e.node) {
      os << "// placeholder: " << e.node->toString() << '\n';
    } else {
      os << "// <empty command>\n";
    }
  }
}

std::string AsmList::serialize() const {
  std::unordered_map<std::int32_t, std::int32_t> positions;
  std::int32_t position = 0;
  for (const Asm& e : entries) {
    const Command c = e.instruction.command;
    if (c == Command::comment || (c == Command::none && !e.node)) continue;
    positions.try_emplace(e.id, position++);
  }

  std::string text;
  for (const Asm& e : entries) {
    const Command c = e.instruction.command;
    if (c == Command::none) {
      if (!e.node) continue;
      text += kPlaceholderPrefix;
      text += escapeForLine(e.serializeNodeToJsonString(positions));
      text += '\n';
      continue;
    }
    std::string line = e.instruction.str(true);
    // A line break would end the entry early and make the rest of its text read as entries.
    if (line.find('\n') != std::string::npos)
      throw std::invalid_argument("instruction list entry " + std::to_string(e.id) +
                                  " holds a line break and has no text form");
    text += line;
    if (e.disableOpt && !optimiserTextCommand(c)) text += kDisableOptMarker;
    text += '\n';
  }
  return text;
}

AsmList AsmList::deserialize(const std::string& text) { return parseStringToAsmList(text).first; }

std::pair<AsmList, std::string> AsmList::parseStringToAsmList(const std::string& text) {
  AWGAssembler assembler(getDeviceConstants(AwgDeviceType::pontra));
  const std::vector<LineRecord> records = readLines(assembler.impl(), text);

  AsmList list;
  std::vector<std::int32_t> idAtPosition;  // ids of the numbered entries, in text order
  std::unordered_map<std::int32_t, boost::json::value> jsonById;
  std::unordered_map<int, Node::Ptr> nodesById;
  std::vector<Node::Ptr> nodes;  // each node once, in text order
  std::vector<std::size_t> nodeLine;

  std::int32_t count = 0;
  auto add = [&](Asm e) {
    e.line = count++;
    if (e.id != -1) idAtPosition.push_back(e.id);
    list.entries.push_back(std::move(e));
  };

  for (const LineRecord& lr : records) {
    const AsmExpression& record = *lr.tree;
    const std::size_t r = lr.line;
    if (record.label) {
      Asm e;
      e.id = Asm::createUniqueID(false);
      e.instruction.command = Command::label;
      e.instruction.label = record.label->name;
      e.disableOpt = record.disableOpt;
      add(std::move(e));
      if (record.command == Command::label) continue;
    }

    Asm e;
    Assembler& a = e.instruction;
    a.command = record.command;
    bool marker = record.disableOpt;
    if (record.command == Command::msg || record.command == Command::err) {
      e.id = Asm::createUniqueID(false);
      a.immediates.emplace_back(record.args.empty() || !record.args.front() ? std::string()
                                                                            : argumentText(*record.args.front()));
      a.comment = entryComment(record.comment, marker, false);
    } else if (record.command == Command::comment) {
      a.comment = entryComment(record.comment, marker, false);
    } else {
      e.id = Asm::createUniqueID(false);
      placeOperands(record, a, r);
      a.comment = entryComment(record.comment, marker, !record.node);
    }
    e.disableOpt = marker || optimiserTextCommand(a.command);

    if (record.node) {
      boost::json::value json;
      Node::Ptr node;
      try {
        json = boost::json::parse(*record.node);
      } catch (const std::exception& ex) {
        textFault(r, std::string("placeholder node is not JSON: ") + ex.what());
      }
      try {
        node = Node::fromJson(json);
      } catch (const std::exception& ex) {
        textFault(r, std::string("placeholder node: ") + ex.what());
      }
      // Entries may share a node; its text then repeats, and one node serves them all again.
      auto [known, isNew] = nodesById.try_emplace(node->nodeId, node);
      if (isNew) {
        nodes.push_back(node);
        nodeLine.push_back(r);
      }
      e.node = known->second;
      jsonById.emplace(e.id, std::move(json));
    }
    add(std::move(e));
  }

  // A node names its entry by text position; the entry read there carries a fresh id.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::int32_t p = nodes[i]->asmId;
    if (p < 0 || static_cast<std::size_t>(p) >= idAtPosition.size())
      textFault(nodeLine[i], "schedule node " + std::to_string(nodes[i]->nodeId) + " names entry " +
                                 std::to_string(p) + ", but the text holds " +
                                 std::to_string(idAtPosition.size()) + " entries");
    nodes[i]->asmId = idAtPosition[static_cast<std::size_t>(p)];
  }
  try {
    std::unordered_map<const Node*, bool> installed;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      const Asm& e = list.entries[i];
      if (!e.node || !installed.emplace(e.node.get(), true).second) continue;
      try {
        e.node->installPointers(nodesById, jsonById.at(e.id));
      } catch (const std::exception& ex) {
        const auto at = std::find(nodes.begin(), nodes.end(), e.node) - nodes.begin();
        textFault(nodeLine[static_cast<std::size_t>(at)], std::string("placeholder node links: ") + ex.what());
      }
    }
    checkTree(nodes);
  } catch (...) {
    // Links of a faulty text may form cycles that shared ownership would never free.
    for (const auto& n : nodes) {
      n->next.reset();
      n->loop.reset();
      n->branches.clear();
    }
    throw;
  }

  return {std::move(list), assembler.getReport()};
}

}  // namespace kavr
