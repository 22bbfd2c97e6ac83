// The optimiser of the instruction list: dead code before the prefetch pass; one-step jumps,
// labels, register zeroing, unread writes and register allocation onto R1..R15 after it.
// Every pass edits the working list in place and deletes an entry by setting its command to -1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/CancelCallback.hpp"
#include "assembler/TextIndex.hpp"
#include "common/StageException.hpp"
#include "ir/AsmList.hpp"

namespace kavr {

namespace reguse {
class RegisterSlots;
class RegisterIds;
class Occurrences;
}

// `line` is the source line of the entry at which the registers ran out.
class OptimizeException : public StageException {
public:
  OptimizeException(std::string message, std::int32_t line)
      : StageException(std::move(message), "Optimize Exception"), line(line) {}

  std::int32_t line = 0;
};

class AsmOptimize {
public:
  using MessageCallback = std::function<void(const std::string& text, int line)>;

  // Flag bits selecting the passes.
  static constexpr std::uint64_t kOneStepJumps = 0x1;
  static constexpr std::uint64_t kLabels = 0x2;
  static constexpr std::uint64_t kDeadCode = 0x4;
  static constexpr std::uint64_t kRegisterZeroing = 0x8;  // also deletes unread writes
  static constexpr std::uint64_t kRegisters = 0x10;

  AsmOptimize(unsigned registerCount, std::uint64_t flags, MessageCallback errorCallback,
              MessageCallback infoCallback, std::weak_ptr<CancelCallback> cancelCallback);

  // Both take the list by value and hand the working list back: a caller that moves its list
  // in copies nothing. The working list is empty afterwards, except when optimizePostWaveform
  // throws OptimizeException: then it holds the list as it was handed in, for the caller to
  // take back.
  AsmList optimizePreWaveform(AsmList input);
  AsmList optimizePostWaveform(AsmList input);

  // Raises the thread's virtual-register counter above every register of the list.
  int prepareResources(const AsmList& input) const;

  // The passes, on the working list.
  void deadCodeElimination();
  void oneStepJumpElimination();
  void removeUnusedLabels();
  void mergeLabels();
  void mergeRegisterZeroing();
  int removeUnusedRegs();
  void registerAllocation(int highestRegister);
  int splitConstRegisters(int highestRegister);
  void reportUserMessages();

  void registerUpdate(std::span<const int> positions, AsmRegister from, AsmRegister to);

  // The register-use terms of the passes, one question at a time (each scans the list; the
  // passes answer them for all registers at once instead).
  static bool isRead(const AsmList::Asm& entry, AsmRegister reg);
  static bool isWritten(const AsmList::Asm& entry, AsmRegister reg);
  // Some branch before position `before` names the label.
  static bool isLabelCalled(const AsmList& list, const std::string& label, std::size_t before);
  // No entry after `from` other than `skip` writes the register.
  static bool registerIsNeverWritten(const AsmList& list, AsmRegister reg, std::size_t from, std::size_t skip);
  // From `from` on: 1 read, 2 written, 3 at once for a branch reading it or a main-slot use.
  int getNextActionForReg(std::size_t from, AsmRegister reg) const;

  AsmList& workingList() { return list_; }

private:
  // Raises the thread's virtual-register counter above `highest`; returns it.
  static int raiseRegisterCounter(int highest);
  bool cancelled(const std::shared_ptr<CancelCallback>& cancel) const { return cancel && cancel->isCancelled(); }
  bool simplifyAssign(reguse::RegisterSlots& slots, std::size_t q, int reg, std::span<const int> occurrences);
  // registerAllocation; a failure leaves the registers as they were unless renameOnFailure.
  void allocateRegisters(int highestRegister, bool renameOnFailure);
  // The label passes back to back: the removal hands on where the runs of adjacent labels
  // it leaves start, so the merge walks only those.
  // The one-step jumps can hand on the labels of the branches they leave, in `named`: the
  // removal then finds its index filled (`indexed`) and walks the list once instead of twice.
  // Whichever of the two first looks at every branch also lists their positions in `branches`,
  // so the merge visits those alone; the removal lists the labels it leaves in `labels`. The
  // one-step jumps list every label there first along with `named`: the removal then visits only
  // those and keeps the ones that stay, instead of walking the list again.
  void oneStepJumpElimination(TextIndex* named, std::vector<std::uint32_t>* branches = nullptr,
                              std::vector<std::uint32_t>* labels = nullptr);
  void removeUnusedLabels(std::vector<std::size_t>* runStarts, bool indexed,
                          std::vector<std::uint32_t>* branches = nullptr, std::vector<std::uint32_t>* labels = nullptr);
  void mergeLabels(const std::vector<std::size_t>& runStarts, const std::vector<std::uint32_t>& branches);
  // The same on slots taken from the working list and kept in step with it, so the two
  // passes that run back to back read the list once. The removal also hands on its register
  // index and occurrence table (with R0), which the allocation reads in place of its own
  // while the second result is true; `stale` marks, per id, the registers of which the
  // table may still list a mention the removal took away.
  std::pair<int, bool> removeUnusedRegs(reguse::RegisterSlots& slots, const reguse::RegisterIds& ids,
                                        reguse::Occurrences& occ, std::vector<char>& stale);
  // Ascending positions that hold every branch and every label of the list, and perhaps entries
  // that are neither any more: the label passes find them, and no pass after them adds a
  // branch or a label or moves an entry, so the allocation reads these instead of the list.
  struct ControlPositions {
    std::vector<std::uint32_t> branches;
    std::vector<std::uint32_t> labels;
  };
  void allocateRegisters(int highestRegister, bool renameOnFailure, const reguse::RegisterSlots& slots,
                         const ControlPositions* control = nullptr);
  // A null `stale`: the tables were taken from the slots as they are. A null `control`: the
  // allocation finds the branches and labels itself.
  void allocateRegisters(int highestRegister, bool renameOnFailure, const reguse::RegisterSlots& slots,
                         const reguse::RegisterIds& ids, const reguse::Occurrences& occ,
                         const std::vector<char>* stale, const ControlPositions* control = nullptr);

  // An entry's edited fields as they were before one edit of a pass; the label only when the
  // edit changes it, so most edits hold no text.
  struct Edit {
    std::uint32_t position;
    Assembler::Command command;
    AsmRegister source, dest, main;
    bool hasLabel;
    OptionalText label;
  };
  // Logs entry p before a pass edits it, while keepEdits_ is set. With takeLabel the label is
  // moved into the log and left empty, for an edit that clears or replaces it.
  void keep(std::size_t p, bool takeLabel = false);
  void undoEdits(AsmList& list) const;

  unsigned registerCount_;
  std::uint64_t flags_;
  AsmList list_;
  bool keepEdits_ = false;
  std::vector<Edit> edits_;
  // The label index of the passes that look labels up, refilled by each: one array for both calls.
  TextIndex labels_;
  MessageCallback errorCallback_;
  MessageCallback infoCallback_;
  std::weak_ptr<CancelCallback> cancelCallback_;
};

}  // namespace kavr
