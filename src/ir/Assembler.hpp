// One sequencer instruction record and the command set. The command table below is the
// single source of the enum, the mnemonic lookup and every per-command property.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/AsmRegister.hpp"
#include "ir/Immediate.hpp"

namespace kavr {

// mnemonic, instruction word with empty operand fields, operand layout of the encoder,
// cycles, register use (bit 0 source read, bit 1 destination written; 7 adds the main
// register read and written), register order of the operands (Assembler::RegOrder).
#define KAVR_ASM_COMMAND_TABLE(X)        \
  X(prf,    0x10000000u, 3, 1, 1, 3)     \
  X(wprf,   0xF0000000u, 4, 1, 0, 0)     \
  X(wvf,    0x20000000u, 3, 1, 1, 3)     \
  X(wvfi,   0x30000000u, 3, 1, 1, 3)     \
  X(wvfs,   0x30000001u, 3, 1, 1, 1)     \
  X(wvfe,   0xFA000000u, 4, 1, 1, 1)     \
  X(wvfei,  0xFB000000u, 4, 1, 1, 0)     \
  X(wvfet,  0xFC000000u, 4, 1, 1, 1)     \
  X(wwvf,   0xF1000000u, 4, 1, 0, 0)     \
  X(cwvf,   0xF2000000u, 4, 1, 0, 0)     \
  X(cwvfr,  0xF9000000u, 4, 1, 1, 1)     \
  X(brz,    0xF3000000u, 4, 3, 1, 1)     \
  X(brnz,   0xF4000000u, 4, 3, 1, 1)     \
  X(brgz,   0xF5000000u, 4, 3, 1, 1)     \
  X(addi,   0x40000000u, 3, 1, 3, 4)     \
  X(addiu,  0x50000000u, 3, 1, 3, 4)     \
  X(addr,   0x60000000u, 3, 1, 7, 3)     \
  X(subr,   0x60000001u, 3, 1, 7, 3)     \
  X(andi,   0x70000000u, 3, 1, 3, 4)     \
  X(andiu,  0x80000000u, 3, 1, 3, 4)     \
  X(andr,   0x60000002u, 3, 1, 7, 3)     \
  X(ori,    0x90000000u, 3, 1, 3, 4)     \
  X(oriu,   0xA0000000u, 3, 1, 3, 4)     \
  X(orr,    0x60000003u, 3, 1, 7, 3)     \
  X(xnori,  0xB0000000u, 3, 1, 3, 4)     \
  X(xnoriu, 0xC0000000u, 3, 1, 3, 4)     \
  X(xnorr,  0x60000004u, 3, 1, 7, 3)     \
  X(ssl,    0x60000005u, 3, 1, 7, 3)     \
  X(ssr,    0x60000006u, 3, 1, 7, 3)     \
  X(xorr,   0x60000007u, 3, 1, 7, 3)     \
  X(ld,     0xD0000000u, 1, 1, 2, 2)     \
  X(st,     0xF6000000u, 4, 1, 1, 1)     \
  X(wtrig,  0xE0000000u, 3, 1, 1, 3)     \
  X(wtrigi, 0xFD000000u, 4, 1, 0, 0)     \
  X(jmp,    0xFE000000u, 4, 1, 0, 0)     \
  X(trap,   0xF7000000u, 4, 1, 0, 0)     \
  X(irpt,   0xF8000000u, 4, 1, 0, 0)     \
  X(end,    0x00000000u, 0, 0, 0, 0)     \
  X(nop,    0x00000001u, 3, 1, 0, 0)     \
  X(wwvfq,  0xF0000000u, 4, 1, 0, 0)     \
  X(msg,    0x00000003u, 0, 0, 0, 0)     \
  X(err,    0x00000005u, 0, 0, 0, 0)     \
  X(fb,     0xFF000000u, 4, 1, 0, 0)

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

  // Which register slots the register operands fill, in operand order.
  enum class RegOrder : std::int32_t {
    none = 0,          // no register operand
    source = 1,        // sourceReg
    dest = 2,          // destReg
    mainSource = 3,    // mainReg, sourceReg
    destSource = 4,    // destReg, sourceReg
  };

  using PlayDummyType = std::uint32_t;

  Assembler() = default;
  explicit Assembler(Command cmd) : command(cmd) {}

  Command command = Command::none;
  std::vector<Immediate> leadingImmediates;
  AsmRegister sourceReg;
  AsmRegister destReg;
  AsmRegister mainReg;
  std::vector<Immediate> immediates;
  std::string label;
  std::string comment;

  // Properties of a command value; values outside the table give 0 (RegOrder::none).
  static int getOpcodeType(Command cmd);
  static int getCycles(Command cmd);
  static int getCmdType(Command cmd);
  static RegOrder getRegisterOrder(Command cmd);

  // First mnemonic in ascending key order with that value; empty for pseudo values.
  static std::string commandToString(Command cmd);
  // Case-insensitive; an unknown mnemonic gives Command::none.
  static Command commandFromString(const std::string& text);
  // The mnemonic table, keyed by lower-case mnemonic.
  static const std::map<std::string, Command>& cmdMap();

  std::optional<int> highestRegisterNumber() const;
  std::string str(bool withComment = true) const;
};

}  // namespace kavr
