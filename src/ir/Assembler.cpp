// Command-table lookups and the one-line text form of an instruction record.
#include "ir/Assembler.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "ir/AssemblerRecords.hpp"

namespace kavr {

namespace {

struct MnemonicEntry {
  std::int32_t value;
  std::string_view mnemonic;
};

// Sorted by command value, with the first mnemonic in ascending order kept for a value that
// several share, so the text form needs no map walk.
constexpr auto kMnemonicByValue = [] {
  std::array rows{
#define KAVR_ASM_MNEMONIC_ROW(name, word, layout, cycles, use, order) \
    MnemonicEntry{static_cast<std::int32_t>(word), std::string_view(#name)},
      KAVR_ASM_COMMAND_TABLE(KAVR_ASM_MNEMONIC_ROW)
#undef KAVR_ASM_MNEMONIC_ROW
  };
  for (std::size_t i = 1; i < rows.size(); ++i)
    for (std::size_t j = i; j > 0 && (rows[j].value < rows[j - 1].value ||
                                      (rows[j].value == rows[j - 1].value && rows[j].mnemonic < rows[j - 1].mnemonic));
         --j)
      std::swap(rows[j], rows[j - 1]);
  return rows;
}();

constexpr auto kMnemonicRowBySlot = command_table::rowBySlot(kMnemonicByValue);

std::string_view mnemonicOf(Assembler::Command cmd) {
  const auto value = static_cast<std::int32_t>(cmd);
  const std::uint8_t row = kMnemonicRowBySlot[command_table::slotOf(value)];
  return row != 0 && kMnemonicByValue[row - 1].value == value ? kMnemonicByValue[row - 1].mnemonic
                                                               : std::string_view();
}

// The digits of a number at p, at most 11 characters; returns their end.
template <typename Number>
[[gnu::always_inline]] inline char* putNumber(char* p, Number n) {
  const auto u = static_cast<std::make_unsigned_t<Number>>(n);
  if (u < 10u) {  // most registers and immediates of a listing
    *p++ = static_cast<char>('0' + u);
  } else if (u < 100u) {  // the other physical registers
    *p++ = static_cast<char>('0' + u / 10);
    *p++ = static_cast<char>('0' + u % 10);
  } else {
    p = std::to_chars(p, p + 11, n).ptr;
  }
  return p;
}

// A listing line is written into a buffer on the stack and joins the caller's text in few
// appends: most lines are a dozen short pieces, each a capacity check when appended alone.
// Each field makes room for its longest form once and then writes unchecked. A whole listing
// goes through one larger buffer, so its lines join the text a few at a time.
template <std::size_t Size>
class LineWriter {
public:
  explicit LineWriter(std::string& out) : out_(out) {}
  ~LineWriter() { flush(); }

  // A number field: a separator, a prefix of up to two characters, the digits and a comma.
  static constexpr std::size_t kNumberField = 4 + 11;  // 11: "-2147483648"

  // Inlined, so the fill count stays in a register over a line.
  [[gnu::always_inline]] void room(std::size_t n) {
    if (n > sizeof buffer_ - used_) flush();
  }
  // Unchecked: after room().
  [[gnu::always_inline]] void add(char c) { buffer_[used_++] = c; }
  template <typename Number>
  [[gnu::always_inline]] void addNumber(Number n) {
    used_ = static_cast<std::size_t>(putNumber(buffer_ + used_, n) - buffer_);
  }

  [[gnu::always_inline]] void put(char c) {
    room(1);
    add(c);
  }
  void put(std::string_view text) {
    if (text.size() > sizeof buffer_ - used_) {
      flush();
      out_.append(text);
      return;
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  // The mnemonic with its padding bytes: a fixed copy, of which only `size` bytes count.
  [[gnu::always_inline]] void put(const char (&padded)[8], std::size_t size) {
    room(sizeof padded);
    std::memcpy(buffer_ + used_, padded, sizeof padded);
    used_ += size;
  }
  // " <immediate>," ; a text immediate, rare, goes through put.
  [[gnu::always_inline]] void immediateField(const Immediate& imm) {
    if (imm.holdsText()) {
      put(' ');
      put(std::string_view(imm.text()));
      put(',');
      return;
    }
    room(kNumberField);
    add(' ');
    if (imm.holdsUnsigned()) addNumber(static_cast<unsigned int>(imm));
    else addNumber(static_cast<int>(imm));
    add(',');
  }
  // " R<number>,"
  [[gnu::always_inline]] void registerField(const AsmRegister& reg) {
    if (!reg.isValid()) return;
    room(kNumberField);
    add(' ');
    add('R');
    addNumber(reg.number);
    add(',');
  }
  // Room for `n` characters in one place, written through the cursor returned and handed
  // back by commit: a local cursor stays in a register, where the fill count, which any char
  // store may alias, is stored and reloaded at each character. At most the buffer's size.
  [[gnu::always_inline]] char* claim(std::size_t n) {
    room(n);
    return buffer_ + used_;
  }
  [[gnu::always_inline]] void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }
  static constexpr std::size_t capacity() { return Size; }

  // Drops a trailing comma, the last character written.
  [[gnu::always_inline]] void dropComma() {
    if (used_ != 0) {
      if (buffer_[used_ - 1] == ',') --used_;
    } else if (!out_.empty() && out_.back() == ',') {
      out_.pop_back();
    }
  }
  // `n` blanks, at most a buffer's room.
  void pad(std::size_t n) {
    room(n);
    std::memset(buffer_ + used_, ' ', n);
    used_ += n;
  }
  // An empty buffer appends nothing: a fresh writer claiming its first line reads no byte of it.
  std::string& flush() {
    if (used_ != 0) out_.append(buffer_, used_);
    used_ = 0;
    return out_;
  }
  // Where the next character lands in the caller's text.
  std::size_t position() const { return out_.size() + used_; }

private:
  std::string& out_;
  std::size_t used_ = 0;
  char buffer_[Size];
};

// The mnemonics padded to eight bytes, by row of kMnemonicByValue.
struct PaddedMnemonic {
  char text[8];
  std::uint8_t size;
};
constexpr auto kPaddedMnemonics = [] {
  std::array<PaddedMnemonic, kMnemonicByValue.size()> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view m = kMnemonicByValue[i].mnemonic;
    if (m.size() > sizeof rows[i].text) throw "a mnemonic longer than its padded row";
    for (std::size_t k = 0; k < m.size(); ++k) rows[i].text[k] = m[k];
    rows[i].size = static_cast<std::uint8_t>(m.size());
  }
  return rows;
}();

// The padded mnemonic of a command value; the empty row for pseudo values.
const PaddedMnemonic& paddedMnemonicOf(Assembler::Command cmd) {
  static constexpr PaddedMnemonic kNone{};
  const auto value = static_cast<std::int32_t>(cmd);
  const std::uint8_t row = kMnemonicRowBySlot[command_table::slotOf(value)];
  return row != 0 && kMnemonicByValue[row - 1].value == value ? kPaddedMnemonics[row - 1] : kNone;
}

// getCmdType's number is a bit set (bit 0 sourceReg read, bit 1 destReg written); the named
// predicates must read it the same way.
constexpr bool slotPredicatesMatchBits(Assembler::RegUse use) {
  const int bits = static_cast<int>(use);
  return Assembler::readsSourceReg(use) == ((bits & 1) != 0) && Assembler::writesDestReg(use) == ((bits & 2) != 0);
}
static_assert(slotPredicatesMatchBits(Assembler::RegUse::none) && slotPredicatesMatchBits(Assembler::RegUse::reads) &&
              slotPredicatesMatchBits(Assembler::RegUse::writesDest) &&
              slotPredicatesMatchBits(Assembler::RegUse::readsWrites) &&
              slotPredicatesMatchBits(Assembler::RegUse::updatesMain));

}  // namespace

const std::map<std::string, Assembler::Command>& Assembler::cmdMap() {
  static const std::map<std::string, Command> table = {
#define KAVR_ASM_MNEMONIC(name, word, layout, cycles, use, order) {#name, Command::name},
      KAVR_ASM_COMMAND_TABLE(KAVR_ASM_MNEMONIC)
#undef KAVR_ASM_MNEMONIC
  };
  return table;
}

std::string Assembler::commandToString(Command cmd) { return std::string(mnemonicOf(cmd)); }

Assembler::Command Assembler::commandFromString(const std::string& text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto& table = cmdMap();
  auto it = table.find(lower);
  return it == table.end() ? Command::none : it->second;
}

std::optional<int> Assembler::highestRegisterNumber() const {
  std::optional<int> highest;
  for (const AsmRegister* reg : {&sourceReg, &destReg, &mainReg}) {
    if (reg->isValid() && (!highest || reg->number > *highest)) highest = reg->number;
  }
  return highest;
}

std::string Assembler::str(bool withComment) const {
  std::string text;
  text.reserve(command == Command::label ? label.size() + 1 : 32 + label.size() + comment.size());
  appendTo(text, withComment);
  return text;
}

namespace {

// " <number>," at p for a numeric immediate; returns the end.
[[gnu::always_inline]] inline char* putNumeric(char* p, const Immediate& imm) {
  *p++ = ' ';
  p = imm.holdsUnsigned() ? putNumber(p, static_cast<unsigned int>(imm)) : putNumber(p, static_cast<int>(imm));
  *p++ = ',';
  return p;
}

// " R<number>," at p when the slot holds a register; returns the end.
[[gnu::always_inline]] inline char* putRegister(char* p, const AsmRegister& reg) {
  if (!reg.isValid()) return p;
  *p++ = ' ';
  *p++ = 'R';
  p = putNumber(p, reg.number);
  *p++ = ',';
  return p;
}

// No immediate or one number: the shape of nearly every record, whose fields have a bound.
[[gnu::always_inline]] inline bool atMostOneNumber(const Assembler::Immediates& imms) {
  return imms.empty() || (imms.size() == 1 && !imms[0].holdsText());
}

// The instruction (not a label) after `indent` blanks, at most eight, for the common shapes:
// written through one claim of the longest such line. False, with nothing written, for any
// other shape.
template <std::size_t Size>
[[gnu::always_inline]] inline bool writeCommonInstruction(LineWriter<Size>& line, const Assembler& a,
                                                          std::size_t indent, char*& start, char*& end) {
  constexpr std::size_t kField = LineWriter<Size>::kNumberField;
  if (!atMostOneNumber(a.leadingImmediates) || !atMostOneNumber(a.immediates)) return false;
  const std::size_t most = 8 + 1 + 8 + 5 * kField + 1 + a.label.size();
  if (most > LineWriter<Size>::capacity()) return false;
  char* p = line.claim(most);
  std::memcpy(p, "        ", 8);
  p += indent;
  start = p;
  *p++ = '\t';
  const PaddedMnemonic& mnemonic = paddedMnemonicOf(a.command);
  std::memcpy(p, mnemonic.text, sizeof mnemonic.text);
  p += mnemonic.size;
  if (!a.leadingImmediates.empty()) p = putNumeric(p, a.leadingImmediates[0]);
  p = putRegister(p, a.destReg);
  p = putRegister(p, a.mainReg);
  p = putRegister(p, a.sourceReg);
  if (!a.immediates.empty()) p = putNumeric(p, a.immediates[0]);
  if (!a.label.empty()) {
    *p++ = ' ';
    const std::string& label = a.label.str();
    std::memcpy(p, label.data(), label.size());
    p += label.size();
  }
  if (p[-1] == ',') --p;  // the tab stands before any comma
  line.commit(p);
  end = p;
  return true;
}

// The text of an instruction (not a label) and its comment, its columns counted from where
// it starts, after `indent` blanks (at most eight).
template <std::size_t Size>
[[gnu::always_inline]] inline void writeInstruction(LineWriter<Size>& line, const Assembler& a, bool withComment,
                                                    std::size_t indent = 0) {
  constexpr std::size_t commentColumn = 25;
  if (char *first, *last; writeCommonInstruction(line, a, indent, first, last)) {
    if (withComment && (a.command == Assembler::Command::comment || !a.comment.empty())) {
      const auto used = static_cast<std::size_t>(last - first);
      if (used < commentColumn) line.pad(commentColumn - used);
      line.put(std::string_view("// "));
      line.put(std::string_view(a.comment.str()));
    }
    return;
  }
  line.pad(indent);
  const std::size_t start = line.position();
  line.put('\t');
  const PaddedMnemonic& mnemonic = paddedMnemonicOf(a.command);
  line.put(mnemonic.text, mnemonic.size);
  for (const Immediate& imm : a.leadingImmediates) line.immediateField(imm);
  line.registerField(a.destReg);
  line.registerField(a.mainReg);
  line.registerField(a.sourceReg);
  for (const Immediate& imm : a.immediates) line.immediateField(imm);
  if (!a.label.empty()) {
    line.put(' ');
    line.put(std::string_view(a.label.str()));
  }
  line.dropComma();

  if (withComment && (a.command == Assembler::Command::comment || !a.comment.empty())) {
    const std::size_t at = line.position();
    if (at - start < commentColumn) line.pad(start + commentColumn - at);
    line.put(std::string_view("// "));
    line.put(std::string_view(a.comment.str()));
  }
}

}  // namespace

// Straight into the caller's text: a listing builds this line for every record.
void Assembler::appendTo(std::string& out, bool withComment) const {
  if (command == Command::label) {
    out += label.str();
    out += ':';
    return;
  }
  LineWriter<120> line(out);
  writeInstruction(line, *this, withComment);
}

void Assembler::appendListing(std::string& out, RecordSpan records) {
  constexpr std::size_t kLabelColumns = 8;
  LineWriter<4096> line(out);
  bool labelPending = false;
  for (const Assembler& r : records) {
    if (r.command == Command::none) continue;
    if (r.command == Command::label) {
      const std::size_t start = line.position();
      line.put(std::string_view(r.label.str()));
      line.put(':');
      if (const std::size_t used = line.position() - start; used < kLabelColumns) line.pad(kLabelColumns - used);
      labelPending = true;
      continue;
    }
    writeInstruction(line, r, true, labelPending ? 0 : kLabelColumns);
    line.put('\n');
    labelPending = false;
  }
}

}  // namespace kavr
