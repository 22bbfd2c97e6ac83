// Control-flow and message passes of the optimiser and the order in which the two calls run
// them; the register passes are in AsmOptimizeRegisters.cpp.
#include "asm/AsmOptimize.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "asm/AsmRegisterUse.hpp"
#include "ir/Node.hpp"

namespace kavr {

using namespace reguse;

namespace {
constexpr std::size_t kEditsAtFirst = 1024;
}


AsmOptimize::AsmOptimize(unsigned registerCount, std::uint64_t flags, MessageCallback errorCallback,
                         MessageCallback infoCallback, std::weak_ptr<CancelCallback> cancelCallback)
    : registerCount_(registerCount),
      flags_(flags),
      errorCallback_(std::move(errorCallback)),
      infoCallback_(std::move(infoCallback)),
      cancelCallback_(std::move(cancelCallback)) {}

AsmList AsmOptimize::optimizePreWaveform(AsmList input) {
  list_ = std::move(input);
  if (flags_ & kDeadCode) deadCodeElimination();
  return std::move(list_);
}

AsmList AsmOptimize::optimizePostWaveform(AsmList input) {
  list_ = std::move(input);
  // Only the allocation can fail. The passes before it log the fields they edit, so the list
  // as it came can be rebuilt for that case from the log instead of from a copy of every entry.
  edits_.clear();
  keepEdits_ = (flags_ & kRegisters) != 0;
  // Short lists edit about every other entry: room for that up front spares the log's regrowth,
  // and a bound keeps a long list from holding room it may never fill.
  if (keepEdits_) edits_.reserve(std::min<std::size_t>(list_.entries.size() / 2, kEditsAtFirst));
  const bool oneStep = (flags_ & kOneStepJumps) != 0;
  const bool labelPasses = (flags_ & kLabels) != 0;
  ControlPositions control;
  // About one branch and one label in eight entries.
  if (labelPasses) control.branches.reserve(list_.entries.size() / 8);
  if (labelPasses) control.labels.reserve(list_.entries.size() / 8);
  if (oneStep)
    oneStepJumpElimination(labelPasses ? &labels_ : nullptr, &control.branches, labelPasses ? &control.labels : nullptr);
  if (labelPasses) {
    std::vector<std::size_t> runStarts;
    removeUnusedLabels(&runStarts, oneStep, &control.branches, &control.labels);
    mergeLabels(runStarts, control.branches);
  }
  // Without the label passes nobody listed the branches and labels.
  const ControlPositions* const found = labelPasses ? &control : nullptr;
  if (flags_ & kRegisterZeroing) mergeRegisterZeroing();
  if (flags_ & kRegisters) {
    RegisterIds ids;
    RegisterSlots slots(list_, ids);
    Occurrences occ(slots, ids);
    std::vector<char> stale;
    const auto [highest, tablesHold] = removeUnusedRegs(slots, ids, occ, stale);
    keepEdits_ = false;
    try {
      if (tablesHold)
        allocateRegisters(highest, false, slots, ids, occ, &stale, found);
      else
        allocateRegisters(highest, false, slots, found);
    } catch (const OptimizeException&) {
      // The second attempt starts from the list as it was, with long-lived constants split.
      // Splitting inserts entries, so the list as it came is rebuilt from a copy first.
      AsmList original = list_;
      undoEdits(original);
      std::vector<Edit>().swap(edits_);
      try {
        allocateRegisters(splitConstRegisters(highest), false);
      } catch (const OptimizeException&) {
        list_ = std::move(original);
        throw;
      }
    }
  }
  std::vector<Edit>().swap(edits_);
  reportUserMessages();
  return std::move(list_);
}

void AsmOptimize::keep(std::size_t p, bool takeLabel) {
  if (!keepEdits_) return;
  Assembler& a = list_.entries[p].instruction;
  edits_.push_back({static_cast<std::uint32_t>(p), a.command, a.sourceReg, a.destReg, a.mainReg, takeLabel,
                    takeLabel ? std::move(a.label) : OptionalText()});
}

// Latest edit first, so each entry ends with the fields it had before its first edit.
void AsmOptimize::undoEdits(AsmList& list) const {
  for (auto e = edits_.rbegin(); e != edits_.rend(); ++e) {
    Assembler& a = list.entries[e->position].instruction;
    a.command = e->command;
    a.sourceReg = e->source;
    a.destReg = e->dest;
    a.mainReg = e->main;
    if (e->hasLabel) a.label = e->label;
  }
}

// Needs: placeholders still in the list. Produces: everything after an unconditional jump up
// to the next label that an earlier branch names deleted, and their nodes unlinked.
void AsmOptimize::deadCodeElimination() {
  TextIndex& called = labels_;  // targets of the branches seen so far
  called.reset(list_.entries.size() / 8);
  bool unreachable = false;
  for (auto& e : list_.entries) {
    Assembler& a = e.instruction;
    if (unreachable) {
      if (isLabel(e)) {
        unreachable = !called.contains(a.label.str());
        continue;
      }
      if (e.node) Node::remove(e.node);
      a.command = Cmd::none;
      continue;
    }
    if (isBranch(a.command)) {
      called.insert(a.label.str());
      if (isUnconditionalJump(a)) unreachable = true;
    }
  }
}

// Needs: nothing. Produces: no branch whose target label follows it with nothing but labels,
// comments and empty entries in between (unless the branch is protected).
void AsmOptimize::oneStepJumpElimination() { oneStepJumpElimination(nullptr); }

// `branches` is filled only along with `named`.
void AsmOptimize::oneStepJumpElimination(TextIndex* named, std::vector<std::uint32_t>* branches,
                                         std::vector<std::uint32_t>* labels) {
  // The walks of the passes read the entries through a plain pointer: the list's own index
  // reloads its offsets at every step. No pass here adds or takes away an entry.
  AsmList::Asm* const entries = list_.entries.data();
  const std::size_t n = list_.entries.size();
  if (named) named->reset(n / 8);
  for (std::size_t i = 0; i < n; ++i) {
    Assembler& branch = entries[i].instruction;
    if (!isBranch(branch.command)) {
      if (labels && branch.command == Cmd::label) labels->push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    bool stays = true;
    // The skipped run ends at the next instruction, so each entry is looked at for one branch only.
    for (std::size_t k = i + 1; k < n && !entries[i].disableOpt; ++k) {
      const auto& next = entries[k];
      if (isEmpty(next) || isComment(next)) continue;
      if (!isLabel(next)) break;
      if (next.instruction.label == branch.label) {
        keep(i);
        branch.command = Cmd::none;
        stays = false;
        break;
      }
    }
    if (named && stays) {  // a protected branch stays too
      named->insert(branch.label.str());
      if (branches) branches->push_back(static_cast<std::uint32_t>(i));
    }
  }
}

// Needs: nothing. Produces: only labels that some branch names.
void AsmOptimize::removeUnusedLabels() { removeUnusedLabels(nullptr, false); }

void AsmOptimize::removeUnusedLabels(std::vector<std::size_t>* runStarts, bool indexed,
                                     std::vector<std::uint32_t>* branches, std::vector<std::uint32_t>* labels) {
  TextIndex& named = labels_;
  if (!indexed) {
    named.reset(list_.entries.size() / 8);
    const AsmList::Asm* const all = list_.entries.data();
    for (std::size_t i = 0; i < list_.entries.size(); ++i)
      if (isBranch(all[i].instruction.command)) {
        named.insert(all[i].instruction.label.str());
        if (branches) branches->push_back(static_cast<std::uint32_t>(i));
      }
  }
  AsmList::Asm* const entries = list_.entries.data();
  if (indexed && labels) {
    // Only the labels the one-step pass listed are visited; the list keeps those that stay. Two
    // labels are adjacent when their positions are, and a run ends at the first that is not.
    std::size_t kept = 0;
    std::int64_t previous = -2;  // the last label that stays
    bool inRun = false;
    for (std::size_t k = 0; k < labels->size(); ++k) {
      const std::uint32_t i = (*labels)[k];
      auto& e = entries[i];
      if (!named.contains(e.instruction.label.str())) {
        keep(i, true);
        e.instruction.command = Cmd::none;
        e.instruction.label.clear();
        inRun = false;
        continue;
      }
      (*labels)[kept++] = i;
      const bool adjacent = previous + 1 == static_cast<std::int64_t>(i);
      if (!adjacent) inRun = false;
      if (runStarts && adjacent && !inRun) {
        runStarts->push_back(i - 1);
        inRun = true;
      }
      previous = i;
    }
    labels->resize(kept);
    return;
  }
  bool previousIsLabel = false, inRun = false;
  const std::size_t n = list_.entries.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto& e = entries[i];
    bool label = isLabel(e);
    if (label && !named.contains(e.instruction.label.str())) {
      keep(i, true);
      e.instruction.command = Cmd::none;
      e.instruction.label.clear();
      label = false;
    }
    if (labels && label) labels->push_back(static_cast<std::uint32_t>(i));
    if (runStarts && label && previousIsLabel && !inRun) {
      runStarts->push_back(i - 1);
      inRun = true;
    }
    if (!label) inRun = false;
    previousIsLabel = label;
  }
}

// Needs: nothing. Produces: no two directly adjacent labels; the branches to the later ones
// name the first of each run.
void AsmOptimize::mergeLabels() {
  const auto& entries = list_.entries;
  std::vector<std::size_t> runStarts;
  std::vector<std::uint32_t> branches;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (isBranch(entries[i].instruction.command)) branches.push_back(static_cast<std::uint32_t>(i));
    if (i >= 1 && isLabel(entries[i]) && isLabel(entries[i - 1]) && (i == 1 || !isLabel(entries[i - 2])))
      runStarts.push_back(i - 1);
  }
  mergeLabels(runStarts, branches);
}

// `runStarts`: the first label of each run of two or more directly adjacent labels, ascending;
// `branches`: the positions of every branch, ascending.
void AsmOptimize::mergeLabels(const std::vector<std::size_t>& runStarts, const std::vector<std::uint32_t>& branches) {
  if (runStarts.empty()) return;
  auto& entries = list_.entries;
  // Only branches to a label that directly follows another one can ever be retargeted.
  std::unordered_set<std::string> merged;
  for (std::size_t i : runStarts)
    for (std::size_t k = i + 1; k < entries.size() && isLabel(entries[k]); ++k)
      merged.insert(entries[k].instruction.label);
  std::unordered_map<std::string, std::vector<std::size_t>> branchesTo;
  for (std::uint32_t i : branches) {
    const Assembler& a = entries[i].instruction;
    if (merged.contains(a.label)) branchesTo[a.label].push_back(i);
  }

  for (std::size_t i : runStarts) {
    const std::string first = entries[i].instruction.label;
    for (std::size_t k = i + 1; k < entries.size() && isLabel(entries[k]); ++k) {
      Assembler& label = entries[k].instruction;
      if (label.label != first) {
        auto from = branchesTo.find(label.label);
        if (from != branchesTo.end()) {
          auto moved = std::move(from->second);
          branchesTo.erase(from);
          for (std::size_t b : moved) {
            keep(b, true);
            entries[b].instruction.label = first;
          }
          // A first label may itself follow another label further on.
          if (merged.contains(first)) {
            auto& into = branchesTo[first];
            into.insert(into.end(), moved.begin(), moved.end());
          }
        }
      }
      keep(k, true);
      label.command = Cmd::none;
      label.label.clear();
    }
  }
}

// Needs: nothing. Produces: addi X, R0, 0 directly followed by addiu X, X, v becomes
// addiu X, R0, v (the addi deleted).
void AsmOptimize::mergeRegisterZeroing() {
  AsmList::Asm* const entries = list_.entries.data();
  const std::size_t n = list_.entries.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    Assembler& p = entries[i].instruction;
    Assembler& q = entries[i + 1].instruction;
    if (entries[i].disableOpt || p.command != Cmd::addi || !(p.sourceReg == AsmRegister(0)) ||
        !isZeroImmediate(p.immediates))
      continue;
    if (q.command != Cmd::addiu || !p.destReg.isValid() || !(q.sourceReg == p.destReg) || !(q.destReg == p.destReg))
      continue;
    keep(i);
    keep(i + 1);
    p.command = Cmd::none;
    q.sourceReg = AsmRegister(0);
  }
}

// Needs: nothing. Produces: every msg and err text reported at its line; with any flag set
// the reported entries are deleted.
void AsmOptimize::reportUserMessages() {
  for (auto& e : list_.entries) {
    Assembler& a = e.instruction;
    if (a.command != Cmd::msg && a.command != Cmd::err) continue;
    const std::string text = a.immediates.empty() ? std::string() : toString(a.immediates.front());
    const MessageCallback& report = a.command == Cmd::err ? errorCallback_ : infoCallback_;
    if (report) report(text, e.line);
    if (flags_ != 0) a.command = Cmd::none;
  }
}

bool AsmOptimize::isRead(const AsmList::Asm& entry, AsmRegister reg) {
  return reg.isValid() && reads(entry.instruction, reg.number);
}

bool AsmOptimize::isWritten(const AsmList::Asm& entry, AsmRegister reg) {
  return reg.isValid() && writes(entry.instruction, reg.number);
}

bool AsmOptimize::isLabelCalled(const AsmList& list, const std::string& label, std::size_t before) {
  for (std::size_t i = 0; i < before && i < list.entries.size(); ++i) {
    const Assembler& a = list.entries[i].instruction;
    if (isBranch(a.command) && a.label == label) return true;
  }
  return false;
}

bool AsmOptimize::registerIsNeverWritten(const AsmList& list, AsmRegister reg, std::size_t from, std::size_t skip) {
  for (std::size_t i = from + 1; i < list.entries.size(); ++i)
    if (i != skip && isWritten(list.entries[i], reg)) return false;
  return true;
}

int AsmOptimize::getNextActionForReg(std::size_t from, AsmRegister reg) const {
  if (!reg.isValid()) return 0;
  int action = 0;
  for (std::size_t i = from; i < list_.entries.size() && action != 3; ++i) {
    const auto& e = list_.entries[i];
    if (isEmpty(e)) continue;
    const Assembler& a = e.instruction;
    if ((holds(a.sourceReg, reg.number) && isBranch(a.command)) || holds(a.mainReg, reg.number)) return 3;
    if (holds(a.sourceReg, reg.number)) action |= 1;
    if (holds(a.destReg, reg.number)) action |= 2;
  }
  return action;
}

}  // namespace kavr
