// One sequencer instruction record and the command set. The command table below is the
// single source of the enum, the mnemonic lookup and every per-command property.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/AsmRegister.hpp"
#include "ir/Immediate.hpp"
#include "ir/ImmediateList.hpp"
#include "ir/OptionalText.hpp"

namespace kavr {

class RecordSpan;

// mnemonic, instruction word with empty operand fields, operand layout of the encoder
// (Assembler::OpcodeType), cycles, register use (Assembler::RegUse), register order of the
// operands (Assembler::RegOrder).
#define KAVR_ASM_COMMAND_TABLE(X)                             \
  X(prf,    0x10000000u, nibble, 1, reads,       mainSource)  \
  X(wprf,   0xF0000000u, byte,   1, none,        none)        \
  X(wvf,    0x20000000u, nibble, 1, reads,       mainSource)  \
  X(wvfi,   0x30000000u, nibble, 1, reads,       mainSource)  \
  X(wvfs,   0x30000001u, nibble, 1, reads,       source)      \
  X(wvfe,   0xFA000000u, byte,   1, reads,       source)      \
  X(wvfei,  0xFB000000u, byte,   1, reads,       none)        \
  X(wvfet,  0xFC000000u, byte,   1, reads,       source)      \
  X(wwvf,   0xF1000000u, byte,   1, none,        none)        \
  X(cwvf,   0xF2000000u, byte,   1, none,        none)        \
  X(cwvfr,  0xF9000000u, byte,   1, reads,       source)      \
  X(brz,    0xF3000000u, byte,   3, reads,       source)      \
  X(brnz,   0xF4000000u, byte,   3, reads,       source)      \
  X(brgz,   0xF5000000u, byte,   3, reads,       source)      \
  X(addi,   0x40000000u, nibble, 1, readsWrites, destSource)  \
  X(addiu,  0x50000000u, nibble, 1, readsWrites, destSource)  \
  X(addr,   0x60000000u, nibble, 1, updatesMain, mainSource)  \
  X(subr,   0x60000001u, nibble, 1, updatesMain, mainSource)  \
  X(andi,   0x70000000u, nibble, 1, readsWrites, destSource)  \
  X(andiu,  0x80000000u, nibble, 1, readsWrites, destSource)  \
  X(andr,   0x60000002u, nibble, 1, updatesMain, mainSource)  \
  X(ori,    0x90000000u, nibble, 1, readsWrites, destSource)  \
  X(oriu,   0xA0000000u, nibble, 1, readsWrites, destSource)  \
  X(orr,    0x60000003u, nibble, 1, updatesMain, mainSource)  \
  X(xnori,  0xB0000000u, nibble, 1, readsWrites, destSource)  \
  X(xnoriu, 0xC0000000u, nibble, 1, readsWrites, destSource)  \
  X(xnorr,  0x60000004u, nibble, 1, updatesMain, mainSource)  \
  X(ssl,    0x60000005u, nibble, 1, updatesMain, mainSource)  \
  X(ssr,    0x60000006u, nibble, 1, updatesMain, mainSource)  \
  X(xorr,   0x60000007u, nibble, 1, updatesMain, mainSource)  \
  X(ld,     0xD0000000u, load,   1, writesDest,  dest)        \
  X(st,     0xF6000000u, byte,   1, reads,       source)      \
  X(wtrig,  0xE0000000u, nibble, 1, reads,       mainSource)  \
  X(wtrigi, 0xFD000000u, byte,   1, none,        none)        \
  X(jmp,    0xFE000000u, byte,   1, none,        none)        \
  X(trap,   0xF7000000u, byte,   1, none,        none)        \
  X(irpt,   0xF8000000u, byte,   1, none,        none)        \
  X(end,    0x00000000u, bare,   0, none,        none)        \
  X(nop,    0x00000001u, nibble, 1, none,        none)        \
  X(wwvfq,  0xF0000000u, byte,   1, none,        none)        \
  X(msg,    0x00000003u, bare,   0, none,        none)        \
  X(err,    0x00000005u, bare,   0, none,        none)        \
  X(fb,     0xFF000000u, byte,   1, none,        none)

class Assembler {
public:
  enum class Command : std::int32_t {
#define KAVR_ASM_ENUM(name, word, layout, cycles, use, order) name = static_cast<std::int32_t>(word),
    KAVR_ASM_COMMAND_TABLE(KAVR_ASM_ENUM)
#undef KAVR_ASM_ENUM
    none = -1,    // empty entry, or placeholder entry when the list entry has a node
    label = 2,    // label entry: `label` holds its name
    comment = 4,  // comment-only entry: `comment` holds the text
  };

  // Operand layout of the encoder (getLayout): which fields of the word the operands fill.
  enum class OpcodeType : std::int32_t {
    bare = 0,        // the command value alone, no operands
    load = 1,        // ld: command nibble, a register in bits 27-24, a 20-bit value
    threeBytes = 2,  // a register and three 8-bit values; no command selects it
    nibble = 3,      // command nibble, registers in bits 27-24 and 23-20, a 20-bit value
    byte = 4,        // command byte, a register in bits 23-20, a value below it
    twoHalves = 5,   // two 14-bit values; no command selects it
  };

  // How a command uses its register slots (getRegUse): bit 0, sourceReg read; bit 1,
  // destReg written. mainReg is read by `reads` and `updatesMain`, written by `updatesMain`.
  enum class RegUse : std::int32_t {
    none = 0,
    reads = 1,        // sourceReg and mainReg read
    writesDest = 2,   // destReg written
    readsWrites = 3,  // sourceReg read, destReg written
    updatesMain = 7,  // sourceReg read, destReg written, mainReg read and written
  };

  // Which register slots the register operands fill, in operand order.
  enum class RegOrder : std::int32_t {
    none = 0,          // no register operand
    source = 1,        // sourceReg
    dest = 2,          // destReg
    mainSource = 3,    // mainReg, sourceReg
    destSource = 4,    // destReg, sourceReg
  };

  using PlayDummyType = std::uint32_t;
  using Immediates = ImmediateList;

  Assembler() = default;
  explicit Assembler(Command cmd) : command(cmd) {}

  // Texts and lists first, then the 4-byte fields, so the record packs into 72 bytes.
  Immediates leadingImmediates;
  Immediates immediates;
  OptionalText label;
  OptionalText comment;
  Command command = Command::none;
  AsmRegister sourceReg;
  AsmRegister destReg;
  AsmRegister mainReg;

  // Register operands a command of that order takes.
  static constexpr int registerOperands(RegOrder order) {
    switch (order) {
      case RegOrder::none: return 0;
      case RegOrder::source:
      case RegOrder::dest: return 1;
      case RegOrder::mainSource:
      case RegOrder::destSource: return 2;
    }
    return 0;
  }

  // Properties of a command value; values outside the table give OpcodeType::bare, 0 cycles,
  // RegUse::none and RegOrder::none.
  static OpcodeType getLayout(Command cmd);
  static int getCycles(Command cmd);
  static RegUse getRegUse(Command cmd);
  static RegOrder getRegisterOrder(Command cmd);

  // The layout and the register use as plain numbers, the form the command set lists them in.
  static int getOpcodeType(Command cmd) { return static_cast<int>(getLayout(cmd)); }
  static int getCmdType(Command cmd) { return static_cast<int>(getRegUse(cmd)); }

  // The slots a register use reads and writes.
  static constexpr bool readsSourceReg(RegUse use) {
    return use == RegUse::reads || use == RegUse::readsWrites || use == RegUse::updatesMain;
  }
  static constexpr bool writesDestReg(RegUse use) {
    return use == RegUse::writesDest || use == RegUse::readsWrites || use == RegUse::updatesMain;
  }
  static constexpr bool readsMainReg(RegUse use) { return use == RegUse::reads || use == RegUse::updatesMain; }
  static constexpr bool writesMainReg(RegUse use) { return use == RegUse::updatesMain; }

  // First mnemonic in ascending key order with that value; empty for pseudo values.
  static std::string commandToString(Command cmd);
  // Case-insensitive; an unknown mnemonic gives Command::none.
  static Command commandFromString(const std::string& text);
  // The mnemonic table, keyed by lower-case mnemonic.
  static const std::map<std::string, Command>& cmdMap();

  // Puts register operands, given in operand order, into the slots that the register order
  // of `command` names; an operand beyond the order's count is not placed.
  void placeRegisters(AsmRegister first, AsmRegister second = AsmRegister());

  std::optional<int> highestRegisterNumber() const;
  std::string str(bool withComment = true) const;
  // The same text at the end of `out`.
  void appendTo(std::string& out, bool withComment = true) const;
  // The listing of the records (empty ones left out): a label and its colon padded to eight
  // columns, the line going on with what follows; an instruction with its comment, indented by
  // eight blanks unless it follows a label, and a line break.
  static void appendListing(std::string& out, RecordSpan records);
};

static_assert(sizeof(Assembler) == 72, "a record costs what it holds: its lists pack beside the 4-byte fields");

// The command properties, readable inline: no call per lookup.
namespace command_table {

struct CommandProps {
  Assembler::OpcodeType layout;
  int cycles;
  Assembler::RegUse use;
  Assembler::RegOrder order;
};

struct CommandEntry {
  std::int32_t value;
  CommandProps props;
};

// The table sorted by command value, the first row of each value kept; a lookup goes through the
// slot table below, with no hashing and nothing built at run time.
inline constexpr auto kPropsByValue = [] {
  std::array rows{
#define KAVR_ASM_PROPS(name, word, layout, cycles, use, order)                                  \
    CommandEntry{static_cast<std::int32_t>(word),                                              \
                 CommandProps{Assembler::OpcodeType::layout, cycles, Assembler::RegUse::use,    \
                              Assembler::RegOrder::order}},
      KAVR_ASM_COMMAND_TABLE(KAVR_ASM_PROPS)
#undef KAVR_ASM_PROPS
  };
  // Insertion sort: stable, so of two rows with one value the first comes first.
  for (std::size_t i = 1; i < rows.size(); ++i)
    for (std::size_t j = i; j > 0 && rows[j].value < rows[j - 1].value; --j) std::swap(rows[j], rows[j - 1]);
  return rows;
}();

// Every command value differs from the others in its top byte or its low three bits, so
// these eleven bits pick a slot of a small table; the row found is then checked against the
// whole value. The passes ask for a command's properties once per entry or more.
inline constexpr std::size_t kSlotCount = std::size_t{1} << 11;
constexpr std::size_t slotOf(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return ((v >> 24) << 3) | (v & 7u);
}

// Per slot the row of that value plus one (0: no row); of the rows sharing a value, the first.
template <typename Rows>
constexpr std::array<std::uint8_t, kSlotCount> rowBySlot(const Rows& rows) {
  static_assert(std::tuple_size_v<Rows> < 255);
  std::array<std::uint8_t, kSlotCount> bySlot{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::uint8_t& slot = bySlot[slotOf(rows[i].value)];
    if (slot == 0) {
      slot = static_cast<std::uint8_t>(i + 1);
    } else if (rows[slot - 1].value != rows[i].value) {
      throw "two command values share a slot";  // stops the compile: the table is built at compile time
    }
  }
  return bySlot;
}

inline constexpr auto kPropsRowBySlot = rowBySlot(kPropsByValue);

constexpr const CommandProps* findProps(Assembler::Command cmd) {
  const auto value = static_cast<std::int32_t>(cmd);
  const std::uint8_t row = kPropsRowBySlot[slotOf(value)];
  return row != 0 && kPropsByValue[row - 1].value == value ? &kPropsByValue[row - 1].props : nullptr;
}

}  // namespace command_table

inline Assembler::OpcodeType Assembler::getLayout(Command cmd) {
  const command_table::CommandProps* p = command_table::findProps(cmd);
  return p ? p->layout : OpcodeType::bare;
}

inline int Assembler::getCycles(Command cmd) {
  const command_table::CommandProps* p = command_table::findProps(cmd);
  return p ? p->cycles : 0;
}

inline Assembler::RegUse Assembler::getRegUse(Command cmd) {
  const command_table::CommandProps* p = command_table::findProps(cmd);
  return p ? p->use : RegUse::none;
}

inline Assembler::RegOrder Assembler::getRegisterOrder(Command cmd) {
  const command_table::CommandProps* p = command_table::findProps(cmd);
  return p ? p->order : RegOrder::none;
}

// Inline: the emitters place the registers of nearly every entry they build.
inline void Assembler::placeRegisters(AsmRegister first, AsmRegister second) {
  switch (getRegisterOrder(command)) {
    case RegOrder::none: break;
    case RegOrder::source: sourceReg = first; break;
    case RegOrder::dest: destReg = first; break;
    case RegOrder::mainSource: mainReg = first; sourceReg = second; break;
    case RegOrder::destSource: destReg = first; sourceReg = second; break;
  }
}

}  // namespace kavr
