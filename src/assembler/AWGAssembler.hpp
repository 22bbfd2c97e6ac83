// The sequencer assembler: instruction records or assembler text in, 32-bit instruction words
// out, with a listing and a report of every error before it fails the compilation once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ir/Assembler.hpp"
#include "ir/AssemblerRecords.hpp"

namespace kavr {

struct AsmExpression;
struct DeviceConstants;
class AWGAssemblerImpl;

class AWGAssembler {
public:
  explicit AWGAssembler(const DeviceConstants& constants);
  ~AWGAssembler();
  AWGAssembler(const AWGAssembler&) = delete;
  AWGAssembler& operator=(const AWGAssembler&) = delete;

  // Throws QZAWGCompilerException after printing the report when any record is faulty.
  void assembleAsmList(RecordSpan records);
  void assembleAsmList(const std::vector<Assembler>& records) { assembleAsmList(RecordSpan(records)); }
  const std::vector<std::uint32_t>& getOpcode() const;
  std::string getReport() const;
  void printOpcode(int offset);
  // Whether assembleAsmList keeps the listing that printOpcode prints beside the words (kept
  // unless switched off; a caller that never prints it saves building it).
  void keepListing(bool keep);

  // Assembler text, one line per instruction, label or placeholder. A text is read by a fresh
  // assembler: the labels of an earlier text stay defined. Faults throw after the report.
  std::vector<std::shared_ptr<AsmExpression>> assembleStringToExpressionsVec(const std::string& text);
  void assembleString(const std::string& text);
  void assembleFile(const std::string& path);
  // The words of the last assembly with its text in an image of their own, the code 128 bytes
  // above the memory offset; nothing is written after a faulty assembly or without words.
  void setMemoryOffset(unsigned int offset);
  void writeToFile(const std::string& path);

  AWGAssemblerImpl& impl() { return *impl_; }

private:
  std::unique_ptr<AWGAssemblerImpl> impl_;
};

}  // namespace kavr
