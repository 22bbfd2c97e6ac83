// State of one assembler: words, listing, labels and the collected errors; the record road and
// the text road (assembler text read line by line) both end in assembleExpressions.
#pragma once

#include <boost/bimap.hpp>
#include <boost/bimap/multiset_of.hpp>
#include <boost/bimap/unordered_set_of.hpp>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/AsmExpression.hpp"
#include "assembler/AsmParserContext.hpp"
#include "assembler/TextIndex.hpp"
#include "ir/Assembler.hpp"
#include "ir/AssemblerRecords.hpp"

namespace kavr {

struct DeviceConstants;

class AWGAssemblerImpl {
public:
  struct Message {
    std::int32_t line;
    std::string text;
  };
  using Expressions = std::vector<std::shared_ptr<AsmExpression>>;
  // Names are unique; several names may share a position, kept in insertion order.
  using Labels = boost::bimap<boost::bimaps::unordered_set_of<std::string>,
                              boost::bimaps::multiset_of<std::int32_t>>;

  explicit AWGAssemblerImpl(const DeviceConstants& constants);

  // One operand as the encoder reads it: a view into a record or a tree, never a node of its
  // own. `present` is false where a tree holds no node.
  struct Operand {
    AsmOperationType kind = AsmOperationType::value;
    std::int32_t value = 0;
    const std::string* name = nullptr;  // set for a name operand
    bool present = true;
  };

  void assembleAsmList(RecordSpan records);
  void assembleAsmList(const std::vector<Assembler>& records) { assembleAsmList(RecordSpan(records)); }
  void assembleExpressions(const Expressions& expressions, const std::vector<std::uint64_t>& lines);
  std::uint32_t evaluate(const std::shared_ptr<AsmExpression>& expression);

  // Text road. One line of text into its tree; none for an empty or comment-only line and
  // after a failed parse.
  std::shared_ptr<AsmExpression> getAST(const std::string& line);
  // One tree per instruction, label, placeholder or comment line, not encoded; `lines`, when
  // given, receives the 1-based text line of each. Throws after printing the report when any
  // line is faulty.
  Expressions assembleStringToExpressionsVec(const std::string& text, std::vector<std::uint64_t>* lines = nullptr);
  void assembleString(const std::string& text);
  void assembleFile(const std::string& path);
  // The words with the text in an image of their own; nothing after a faulty assembly.
  void writeToFile(const std::string& path);

  std::string getReport() const;
  void printOpcode(int offset) const;

  void errorMessage(const std::string& text);
  void parserMessage(int line, const std::string& text);

  const DeviceConstants& deviceConstants;
  std::string fileName;
  std::string source;
  std::vector<std::uint32_t> opcode;
  std::uint32_t memoryOffset = 0;
  std::uint64_t line = 0;
  std::vector<std::string> listing;
  // The record road builds `listing` only when it is kept; only printOpcode reads it.
  bool keepListing = true;
  std::vector<Message> errors;
  // The text road's labels; the record road fills it only while the listing is kept.
  Labels labels;
  AsmParserContext parserContext;

private:
  using Command = Assembler::Command;
  enum class TextRoad { expressions, words };
  Expressions readText(const std::string& text, TextRoad road, std::vector<std::uint64_t>& lines);
  std::shared_ptr<AsmExpression> parseLine(void* scanner, std::string_view line);

  // Labels defined, the listing kept; then the words, and the report when any record is faulty.
  void collectLabels(RecordSpan records, TextIndex& index);
  void finishWords();

  // One word of a command with the operands `args`.
  std::uint32_t encode(Command cmd, std::span<const Operand> args);
  // The word of a record in the shapes the compiler emits nearly always, read off the record
  // itself; false for any other shape and for an operand the encoders would refuse, which
  // then go through `encode` and its messages. Inlined into the record loop, which calls it
  // for every record.
  [[gnu::always_inline]] inline bool encodeCommon(const Assembler& record, std::uint32_t& word) const;
  std::uint32_t opcode0(Command cmd, std::span<const Operand> args);
  std::uint32_t opcode1(Command cmd, std::span<const Operand> args);
  std::uint32_t opcode2(Command cmd, std::span<const Operand> args);
  std::uint32_t opcode3(Command cmd, std::span<const Operand> args);
  std::uint32_t opcode4(Command cmd, std::span<const Operand> args);
  std::uint32_t opcode5(Command cmd, std::span<const Operand> args);
  // Operand readers: the field value, or 0 after recording the error. `layout` names
  // the layout in the message about a missing operand.
  std::uint32_t getReg(const Operand& op, int layout);
  std::uint32_t getVal(const Operand& op, int bits, int layout);
  std::uint32_t refuseReg(const Operand& op, int layout);
  std::uint32_t readValue(const Operand& op, int bits, int layout);
  void argumentCountError(Command cmd, int layout, int expected);

  // Reused for every instruction, so encoding allocates nothing once it has grown.
  std::vector<Operand> operands;
  // While the record road encodes: its labels by name, viewing the records' texts.
  const TextIndex* recordLabels_ = nullptr;
};

}  // namespace kavr
