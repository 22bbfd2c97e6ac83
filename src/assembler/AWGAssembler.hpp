// The sequencer assembler: instruction records in, 32-bit instruction words out, with a
// listing and a report of every operand error before it fails the compilation once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ir/Assembler.hpp"

namespace kavr {

struct DeviceConstants;
class AWGAssemblerImpl;

class AWGAssembler {
public:
  explicit AWGAssembler(const DeviceConstants& constants);
  ~AWGAssembler();
  AWGAssembler(const AWGAssembler&) = delete;
  AWGAssembler& operator=(const AWGAssembler&) = delete;

  // Throws QZAWGCompilerException after printing the report when any record is faulty.
  void assembleAsmList(const std::vector<Assembler>& records);
  const std::vector<std::uint32_t>& getOpcode() const;
  std::string getReport() const;
  void printOpcode(int offset);

  AWGAssemblerImpl& impl() { return *impl_; }

private:
  std::unique_ptr<AWGAssemblerImpl> impl_;
};

}  // namespace kavr
