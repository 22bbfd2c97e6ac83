// Encoding of instruction records into sequencer words.
// Needs: the final records (physical registers, labels as names). Produces: one word per
// instruction, labels resolved to word positions, a closing `end`; or a report of every
// faulty operand and one QZAWGCompilerException.
#include "assembler/AWGAssemblerImpl.hpp"

#include <algorithm>
#include <boost/throw_exception.hpp>
#include <cstdio>
#include <iostream>

#include "common/ErrorMessages.hpp"
#include "device/DeviceConstants.hpp"
#include "support/Exception.hpp"

namespace kavr {

namespace {

// Instruction words come in two shapes:
//
//   nibble form (load, nibble)            byte form (byte)
//   31    28 27  24 23  20 19        0    31      24 23  20 19        0
//  +--------+------+------+-----------+  +----------+------+-----------+
//  |  cmd   | regA | regB |   value   |  |   cmd    | reg  |   value   |
//  +--------+------+------+-----------+  +----------+------+-----------+
//
// The byte form's value is 24 bits wide for cwvf and fb (no register) and 5 bits for
// wtrigi. threeBytes packs regA and three 8-bit values at bits 16, 8 and 0; twoHalves two
// 14-bit values at bits 14 and 0. No command selects either.
constexpr int kRegAShift = 24;
constexpr int kRegBShift = 20;
constexpr int kValueBits = 20;
constexpr int kWideValueBits = 24;
constexpr int kTriggerBits = 5;
constexpr int kByteFieldBits = 8;
constexpr int kHalfFieldBits = 14;

// nop is the value 1 in records but executes as `addi R0, R0, 0`.
constexpr std::uint32_t kNopWord = 0x40000000u;

using Layout = Assembler::OpcodeType;

// Messages name a layout by its number.
constexpr int number(Layout layout) { return static_cast<int>(layout); }

std::uint32_t word(Assembler::Command cmd) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(cmd));
}

bool isRegisterAlu(Assembler::Command cmd) {
  using C = Assembler::Command;
  switch (cmd) {
    case C::addr: case C::subr: case C::andr: case C::orr: case C::xnorr: case C::xorr:
      return true;
    default:
      return false;
  }
}

constexpr std::size_t kOperandsAtFirst = 8;

const char* const kSyntaxError = "Syntax error while assembling machine code";

}  // namespace

AWGAssemblerImpl::AWGAssemblerImpl(const DeviceConstants& constants) : deviceConstants(constants) {}

void AWGAssemblerImpl::errorMessage(const std::string& text) {
  errors.push_back({static_cast<std::int32_t>(line), text});
  parserContext.setSyntaxError();
}

void AWGAssemblerImpl::parserMessage(int msgLine, const std::string& text) {
  errors.push_back({msgLine, text});
  parserContext.setSyntaxError();
}

void AWGAssemblerImpl::assembleAsmList(RecordSpan records) {
  parserContext.clearSyntaxError();
  parserContext.setErrorCallback([this](int l, const std::string& t) { parserMessage(l, t); });
  opcode.clear();
  opcode.reserve(records.size() + 1);
  TextIndex index(records.size() / 8);
  collectLabels(records, index);
  recordLabels_ = &index;
  struct Forget {
    const TextIndex*& labels;
    ~Forget() { labels = nullptr; }
  } forget{recordLabels_};

  // The operands are read straight from the records: no tree per instruction or operand.
  line = 0;
  const bool passEmpty = records.holdsEmpty();
  for (const Assembler& record : records) {
    if (passEmpty && record.command == Command::none) continue;
    ++line;
    switch (record.command) {
      case Command::label:
      case Command::msg:
      case Command::err:
      case Command::none:
      case Command::comment:
        continue;
      default:
        break;
    }
    if (std::uint32_t common; encodeCommon(record, common)) {
      opcode.push_back(common);
      continue;
    }
    // Written in place into the reused vector, which grows only for a record with more
    // operands than any before it: no capacity check per operand.
    const std::size_t most = record.leadingImmediates.size() + 3 + record.immediates.size() + 1;
    if (operands.size() < most) operands.resize(std::max(most, kOperandsAtFirst));
    Operand* const first = operands.data();
    Operand* out = first;
    for (const Immediate& imm : record.leadingImmediates) *out++ = {AsmOperationType::value, static_cast<int>(imm)};
    if (record.destReg.isValid()) *out++ = {AsmOperationType::reg, record.destReg.number};
    if (record.mainReg.isValid()) *out++ = {AsmOperationType::reg, record.mainReg.number};
    if (record.sourceReg.isValid()) *out++ = {AsmOperationType::reg, record.sourceReg.number};
    for (const Immediate& imm : record.immediates) *out++ = {AsmOperationType::value, static_cast<int>(imm)};
    if (!record.label.empty()) *out++ = {AsmOperationType::name, 0, &record.label.str()};
    opcode.push_back(encode(record.command, std::span<const Operand>(first, out)));
  }
  finishWords();
}

// The operands in their order are the registers (destination, main, source), then the
// immediates, then the label: these shapes give the same word as opcode3 and opcode4 would,
// which keep every refusal and every rarer shape.
bool AWGAssemblerImpl::encodeCommon(const Assembler& record, std::uint32_t& out) const {
  const Command cmd = record.command;
  const std::uint64_t registers = deviceConstants.registerCount;
  // A negative number turns huge here, so one comparison refuses it too.
  auto fits = [registers](const AsmRegister& r) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.number)) < registers;
  };
  constexpr std::uint32_t kValueMask = (1u << kValueBits) - 1u;
  if (!record.leadingImmediates.empty()) return false;
  switch (Assembler::getLayout(cmd)) {
    case Layout::nibble: {
      // Two registers, the source second; then at most one value.
      const AsmRegister& first = record.destReg.isValid() ? record.destReg : record.mainReg;
      if (!record.sourceReg.isValid() || record.destReg.isValid() == record.mainReg.isValid() || !fits(first) ||
          !fits(record.sourceReg) || !record.label.empty() || cmd == Command::nop || cmd == Command::wvfs)
        return false;
      const std::uint32_t registerFields = word(cmd) | static_cast<std::uint32_t>(first.number) << kRegAShift |
                                           static_cast<std::uint32_t>(record.sourceReg.number) << kRegBShift;
      if (record.immediates.empty()) {
        out = registerFields;
        return true;
      }
      if (record.immediates.size() != 1 || isRegisterAlu(cmd)) return false;
      const int value = static_cast<int>(record.immediates[0]);
      if (value > static_cast<int>(kValueMask)) return false;
      out = registerFields | (static_cast<std::uint32_t>(value) & kValueMask);
      return true;
    }
    case Layout::byte: {
      // At most the source register, then one value or label.
      if (record.destReg.isValid() || record.mainReg.isValid()) return false;
      const bool named = !record.label.empty();
      if (record.immediates.size() + (named ? 1 : 0) != 1) return false;
      std::uint32_t value;
      if (named) {
        const int* at = recordLabels_ ? recordLabels_->find(record.label.str()) : nullptr;
        if (!at) return false;
        value = static_cast<std::uint32_t>(*at) & kValueMask;
      } else {
        const int n = static_cast<int>(record.immediates[0]);
        if (n > static_cast<int>(kValueMask)) return false;
        value = static_cast<std::uint32_t>(n) & kValueMask;
      }
      if (record.sourceReg.isValid()) {
        if (!fits(record.sourceReg) || (cmd == Command::st && value >= deviceConstants.userRegisterCount)) return false;
        out = word(cmd) | static_cast<std::uint32_t>(record.sourceReg.number) << kRegBShift | value;
        return true;
      }
      if (cmd != Command::jmp) return false;
      out = word(cmd) | value;
      return true;
    }
    default:
      return false;
  }
}

// The words look labels up in `index`; the bimap, which only the listing printout reads, is
// filled only while the listing is kept.
void AWGAssemblerImpl::collectLabels(RecordSpan records, TextIndex& index) {
  labels.clear();
  line = 0;
  std::int32_t wordCounter = 0;
  const bool passEmpty = records.holdsEmpty();
  for (const Assembler& record : records) {
    if (passEmpty && record.command == Command::none) continue;
    ++line;
    switch (record.command) {
      case Command::label:
        // A name defined twice keeps its first position.
        if (index.insertIfAbsent(record.label.str(), wordCounter) && keepListing)
          labels.insert(Labels::value_type(record.label, wordCounter));
        continue;
      case Command::msg:
      case Command::err:
        std::cout << "Warning (line: " << line << "): "
                  << "contains asm print statement (msg or err)! " << std::endl;
        continue;
      case Command::none:
      case Command::comment:
        // Neither yields a word: encoded, they would put `end` (0) or a stray 4 into the
        // middle of the program and shift every later label.
        continue;
      default:
        break;
    }
    if (keepListing) listing.push_back(record.str(true));
    ++wordCounter;
  }
}

void AWGAssemblerImpl::finishWords() {
  if (parserContext.hadSyntaxError()) {
    std::cout << getReport() << std::endl;
    BOOST_THROW_EXCEPTION(QZAWGCompilerException(kSyntaxError));
  }
  if (!opcode.empty() && opcode.back() != 0) opcode.push_back(0);
}

void AWGAssemblerImpl::assembleExpressions(const Expressions& expressions,
                                           const std::vector<std::uint64_t>& exprLines) {
  opcode.clear();
  opcode.reserve(expressions.size() + 1);
  labels.clear();
  for (const auto& e : expressions) {
    if (e && e->label) labels.insert(Labels::value_type(e->label->name, e->label->position));
  }
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    line = i < exprLines.size() ? exprLines[i] : 0;
    const auto& e = expressions[i];
    if (e && e->command == Command::label) continue;
    opcode.push_back(evaluate(e));
  }
  finishWords();
}

std::uint32_t AWGAssemblerImpl::evaluate(const std::shared_ptr<AsmExpression>& expression) {
  if (!expression || expression->kind != AsmOperationType::command) return 0;
  const Command cmd = expression->command;
  if (cmd == Command::none) return 0;
  operands.clear();
  for (const auto& arg : expression->args) {
    if (arg) operands.push_back({arg->kind, arg->value, &arg->name});
    else operands.push_back({AsmOperationType::value, 0, nullptr, false});
  }
  return encode(cmd, operands);
}

std::uint32_t AWGAssemblerImpl::encode(Command cmd, std::span<const Operand> args) {
  switch (Assembler::getLayout(cmd)) {
    case Layout::bare: break;
    case Layout::load: return opcode1(cmd, args);
    case Layout::threeBytes: return opcode2(cmd, args);
    case Layout::nibble: return opcode3(cmd, args);
    case Layout::byte: return opcode4(cmd, args);
    case Layout::twoHalves: return opcode5(cmd, args);
  }
  return opcode0(cmd, args);
}

// The common case inline, every refusal out of line: each word reads two or three operands.
std::uint32_t AWGAssemblerImpl::getReg(const Operand& op, int layout) {
  if (op.present && op.kind == AsmOperationType::reg && op.value >= 0 &&
      static_cast<std::uint64_t>(op.value) < deviceConstants.registerCount) [[likely]]
    return static_cast<std::uint32_t>(op.value);
  return refuseReg(op, layout);
}

std::uint32_t AWGAssemblerImpl::refuseReg(const Operand& op, int layout) {
  if (!op.present) {
    // The catalogue's text takes the layout twice.
    errorMessage(ErrorMessages::format(ErrorMessageT::opcodeRegisterMissing, layout, layout));
    return 0;
  }
  if (op.kind != AsmOperationType::reg) {
    errorMessage(ErrorMessages::format(ErrorMessageT::expectedRegister));
    return 0;
  }
  if (op.value < 0 || static_cast<std::uint64_t>(op.value) >= deviceConstants.registerCount) {
    errorMessage(ErrorMessages::format(ErrorMessageT::noSuchRegister));
    return 0;
  }
  return static_cast<std::uint32_t>(op.value);
}

std::uint32_t AWGAssemblerImpl::getVal(const Operand& op, int bits, int layout) {
  const std::uint32_t mask = (1u << bits) - 1u;
  if (op.present && op.kind == AsmOperationType::value &&
      static_cast<std::int64_t>(op.value) <= static_cast<std::int64_t>(mask)) [[likely]]
    return static_cast<std::uint32_t>(op.value) & mask;
  return readValue(op, bits, layout);
}

// Names and refusals.
std::uint32_t AWGAssemblerImpl::readValue(const Operand& op, int bits, int layout) {
  const std::uint32_t mask = (1u << bits) - 1u;
  if (!op.present) {
    errorMessage(ErrorMessages::format(ErrorMessageT::opcodeValueMissing, layout, layout));
    return 0;
  }
  switch (op.kind) {
    case AsmOperationType::value:
      // Negative numbers keep their low bits in two's complement.
      if (static_cast<std::int64_t>(op.value) > static_cast<std::int64_t>(mask)) {
        errorMessage(ErrorMessages::format(ErrorMessageT::valueOutOfBitRange, op.value, bits));
        return 0;
      }
      return static_cast<std::uint32_t>(op.value) & mask;
    case AsmOperationType::name: {
      if (recordLabels_) {
        const int* at = recordLabels_->find(*op.name);
        if (!at) {
          errorMessage(ErrorMessages::format(ErrorMessageT::labelNotFound, *op.name));
          return 0;
        }
        return static_cast<std::uint32_t>(*at) & mask;
      }
      auto it = labels.left.find(*op.name);
      if (it == labels.left.end()) {
        errorMessage(ErrorMessages::format(ErrorMessageT::labelNotFound, *op.name));
        return 0;
      }
      return static_cast<std::uint32_t>(it->second) & mask;
    }
    default:
      errorMessage(ErrorMessages::format(ErrorMessageT::expectedValue));
      return 0;
  }
}

void AWGAssemblerImpl::argumentCountError(Command cmd, int layout, int expected) {
  errorMessage(
      ErrorMessages::format(ErrorMessageT::instructionArgCount, Assembler::commandToString(cmd), layout, expected));
}

std::uint32_t AWGAssemblerImpl::opcode0(Command cmd, std::span<const Operand> args) {
  if (args.empty()) return word(cmd);
  argumentCountError(cmd, number(Layout::bare), 0);
  return 0;
}

std::uint32_t AWGAssemblerImpl::opcode1(Command cmd, std::span<const Operand> args) {
  constexpr int layout = number(Layout::load);
  if (args.size() < 2) {
    argumentCountError(cmd, layout, 2);
    return 0;
  }
  return word(cmd) | getReg(args[0], layout) << kRegAShift | getVal(args[1], kValueBits, layout);
}

std::uint32_t AWGAssemblerImpl::opcode2(Command cmd, std::span<const Operand> args) {
  constexpr int layout = number(Layout::threeBytes);
  if (args.size() != 4) {
    argumentCountError(cmd, layout, 4);
    return 0;
  }
  return word(cmd) | getReg(args[0], layout) << kRegAShift |
         getVal(args[1], kByteFieldBits, layout) << (2 * kByteFieldBits) |
         getVal(args[2], kByteFieldBits, layout) << kByteFieldBits |
         getVal(args[3], kByteFieldBits, layout);
}

std::uint32_t AWGAssemblerImpl::opcode3(Command cmd, std::span<const Operand> args) {
  constexpr int layout = number(Layout::nibble);
  if (cmd == Command::nop) return kNopWord;
  const std::size_t n = args.size();
  if (n < 2) {
    errorMessage(
        ErrorMessages::format(ErrorMessageT::instructionTooFewArgs, Assembler::commandToString(cmd), layout, 2, n));
    return 0;
  }
  if (isRegisterAlu(cmd) && n != 2) errorMessage(ErrorMessages::format(ErrorMessageT::registerAluTwoArgs));
  if (n == 3) {
    if (cmd == Command::wvfs) {
      // The dummy flag takes the first register field; the low bit of the wvfs value
      // is not part of the word.
      return word(Command::wvfi) | getVal(args[0], 1, layout) << kRegAShift |
             getReg(args[1], layout) << kRegBShift | getVal(args[2], kValueBits, layout);
    }
    return word(cmd) | getReg(args[0], layout) << kRegAShift | getReg(args[1], layout) << kRegBShift |
           getVal(args[2], kValueBits, layout);
  }
  return word(cmd) | getReg(args[0], layout) << kRegAShift | getReg(args[1], layout) << kRegBShift;
}

std::uint32_t AWGAssemblerImpl::opcode4(Command cmd, std::span<const Operand> args) {
  constexpr int layout = number(Layout::byte);
  const std::size_t n = args.size();
  if (n == 0) {
    switch (cmd) {
      case Command::wprf:  // also wwvfq, the same word
      case Command::wwvf:
      case Command::trap:
      case Command::irpt:
      case Command::fb:
        return word(cmd);
      default:
        errorMessage(
            ErrorMessages::format(ErrorMessageT::instructionTooFewArgs, Assembler::commandToString(cmd), layout, 1, 0));
        return 0;
    }
  }
  if (n == 1) {
    switch (cmd) {
      case Command::cwvf:
      case Command::fb:
        return word(cmd) | getVal(args[0], kWideValueBits, layout);
      case Command::st:
      case Command::cwvfr:
        return word(cmd) | getReg(args[0], layout) << kRegBShift;
      case Command::wtrigi:
        return word(cmd) | getVal(args[0], kTriggerBits, layout);
      case Command::jmp:
        return word(cmd) | getVal(args[0], kValueBits, layout);
      default:
        argumentCountError(cmd, layout, 2);
        return 0;
    }
  }
  if (n == 2) {
    const std::uint32_t reg = getReg(args[0], layout) << kRegBShift;
    const std::uint32_t value = getVal(args[1], kValueBits, layout);
    if (cmd == Command::st && value >= deviceConstants.userRegisterCount) {
      errorMessage(ErrorMessages::format(ErrorMessageT::noSuchUserRegister, deviceConstants.userRegisterCount));
      return word(cmd) | reg;
    }
    return word(cmd) | reg | value;
  }
  argumentCountError(cmd, layout, 2);
  return word(cmd);
}

std::uint32_t AWGAssemblerImpl::opcode5(Command cmd, std::span<const Operand> args) {
  constexpr int layout = number(Layout::twoHalves);
  if (args.size() != 2) {
    argumentCountError(cmd, layout, 2);
    return 0;
  }
  return word(cmd) | getVal(args[0], kHalfFieldBits, layout) << kHalfFieldBits |
         getVal(args[1], kHalfFieldBits, layout);
}

// Every report asks for it: a compile without assembler errors builds no stream for nothing.
std::string AWGAssemblerImpl::getReport() const {
  std::string out;
  for (const Message& m : errors) {
    out += "Assembler Error (line: ";
    out += std::to_string(m.line);
    out += "): ";
    out += m.text;
    out += '\n';
  }
  return out;
}

void AWGAssemblerImpl::printOpcode(int offset) const {
  char prefix[32];
  for (std::size_t i = 0; i < opcode.size(); ++i) {
    auto named = labels.right.equal_range(static_cast<std::int32_t>(i));
    if (named.first != named.second) std::cout << named.first->second << "\n";
    std::snprintf(prefix, sizeof prefix, "%08x: %08x ",
                  static_cast<unsigned int>(offset + static_cast<std::int64_t>(i)), opcode[i]);
    if (i < listing.size()) {
      std::cout << prefix << listing[i] << "\n";
    } else if (opcode[i] == 0) {
      std::cout << prefix << "\tend\n";
    }
  }
}

}  // namespace kavr
