// A register operand of an instruction record. Declared outside the namespace: every
// stage names it unqualified. Numbers are virtual until register allocation.
#pragma once

#include <cstdint>

class AsmRegister {
public:
  AsmRegister() = default;
  AsmRegister(int n) : number(n > 0 ? n : 0), valid(n >= 0) {}

  bool isValid() const { return valid; }
  operator int() const { return number; }

  // Two invalid registers are the same whatever number they carry.
  bool operator==(const AsmRegister& other) const {
    return valid == other.valid && (!valid || number == other.number);
  }

  // Marks the scratch entries that register allocation inserts.
  static AsmRegister magicSkipRegister() { return AsmRegister(0x7FFFFFFF); }

  std::int32_t number = 0;
  bool valid = false;
};
