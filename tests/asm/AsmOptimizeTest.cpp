#include "asm/AsmOptimize.hpp"

#include <gtest/gtest.h>

#include <map>

#include "AsmText.hpp"
#include "ir/Node.hpp"
#include "values/Resources.hpp"

using namespace kavr;
using asmtext::list;
using asmtext::text;
using Lines = std::vector<std::string>;

namespace {

struct Case {
  const char* name;
  Lines in;
  Lines out;
};

struct Reported {
  std::vector<std::pair<std::string, int>> errors, infos;
};

AsmOptimize optimizer(std::uint64_t flags, Reported* r = nullptr) {
  auto sink = [](std::vector<std::pair<std::string, int>>* to) {
    return [to](const std::string& t, int line) {
      if (to) to->emplace_back(t, line);
    };
  };
  return AsmOptimize(16, flags, sink(r ? &r->errors : nullptr), sink(r ? &r->infos : nullptr), {});
}

// What straight-line code stores where: runs addi, addiu, ld and st over a register file.
std::vector<std::pair<int, long>> stores(const AsmList& l) {
  std::map<int, long> regs;
  std::vector<std::pair<int, long>> out;
  for (const auto& e : l.entries) {
    const Assembler& a = e.instruction;
    auto value = [&](const AsmRegister& r) { return r.number == 0 ? 0L : regs[r.number]; };
    switch (a.command) {
      case Assembler::Command::addi:
      case Assembler::Command::addiu: regs[a.destReg.number] = value(a.sourceReg) + int(a.immediates.at(0)); break;
      case Assembler::Command::ld: regs[a.destReg.number] = 1000 + int(a.immediates.at(0)); break;
      case Assembler::Command::st: out.emplace_back(int(a.immediates.at(0)), value(a.sourceReg)); break;
      default: break;
    }
  }
  return out;
}

// Every pass keeps what the straight-line code stores.
void runPost(std::uint64_t flags, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AsmList out = optimizer(flags).optimizePostWaveform(list(c.in));
    EXPECT_EQ(text(out), c.out);
    EXPECT_EQ(stores(out), stores(list(c.in)));
  }
}

}  // namespace

TEST(AsmOptimize, DeadCode) {
  const std::vector<Case> cases = {
      {"code after a jump up to a called label",
       {"jmp L", "addi R1, R0, 1", "L:", "addi R2, R0, 2"},
       {"jmp L", "L:", "addi R2, R0, 2"}},
      {"a label only later branches name does not revive",
       {"brz R0, L", "addi R1, R0, 1", "K:", "st R1, 3", "msg gone", "L:", "st R2, 5", "brnz R1, K"},
       {"brz R0, L", "K:", "L:", "st R2, 5", "brnz R1, K"}},
      {"a conditional branch keeps what follows",
       {"brz R1, L", "addi R1, R0, 1", "L:"},
       {"brz R1, L", "addi R1, R0, 1", "L:"}},
      {"branches in dead code do not call a label",
       {"jmp L", "jmp K", "K:", "addi R1, R0, 1", "L:"},
       {"jmp L", "K:", "L:"}},
      {"code before the first jump and after the end stays",
       {"addi R1, R0, 1", "brz R0, E", "nop", "E:", "end"},
       {"addi R1, R0, 1", "brz R0, E", "E:", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(optimizer(AsmOptimize::kDeadCode).optimizePreWaveform(list(c.in))), c.out);
    EXPECT_EQ(text(optimizer(0xFF & ~AsmOptimize::kDeadCode).optimizePreWaveform(list(c.in))), text(list(c.in)));
  }
}

TEST(AsmOptimize, DeadPlaceholderUnlinksItsNode) {
  auto root = std::make_shared<Node>(Node::NodeType::load, 100, 1);
  auto dead = std::make_shared<Node>(Node::NodeType::play, 101, 1);
  auto after = std::make_shared<Node>(Node::NodeType::play, 102, 1);
  root->next = dead;
  dead->parent = root;
  dead->next = after;
  after->parent = dead;

  AsmList in = list({"jmp L", "-", "L:", "-"});
  in.entries[1].node = dead;
  in.entries[3].node = after;
  const AsmList out = optimizer(AsmOptimize::kDeadCode).optimizePreWaveform(in);
  EXPECT_EQ(out.entries[1].instruction.command, Assembler::Command::none);
  EXPECT_EQ(out.entries[1].node, dead);
  EXPECT_EQ(out.entries[3].node, after);
  EXPECT_EQ(root->next, after);
  EXPECT_EQ(after->parent.lock(), root);
}

TEST(AsmOptimize, OneStepJumps) {
  runPost(AsmOptimize::kOneStepJumps, {
      {"branch to the next entry", {"brnz R2, L", "L:"}, {"L:"}},
      {"protected branch stays", {"brnz R2, L #disableOpt", "L:"}, {"brnz R2, L", "L:"}},
      {"other labels and empty entries are skipped", {"jmp L", "K:", "-", "L:", "end"}, {"K:", "L:", "end"}},
      {"an instruction in between keeps it", {"jmp L", "nop", "L:"}, {"jmp L", "nop", "L:"}},
      {"a branch in between keeps the first", {"brnz R1, L", "jmp L", "L:"}, {"brnz R1, L", "L:"}},
      {"backward branches stay", {"L:", "brnz R1, L", "K:"}, {"L:", "brnz R1, L", "K:"}},
  });
}

TEST(AsmOptimize, Labels) {
  runPost(AsmOptimize::kLabels, {
      {"adjacent labels merge into the first",
       {"A:", "B:", "jmp A", "jmp B"},
       {"A:", "jmp A", "jmp A"}},
      {"an unnamed label goes first", {"A:", "B:", "jmp B"}, {"B:", "jmp B"}},
      {"a run collapses", {"A:", "B:", "C:", "nop", "jmp C", "brz R1, B", "jmp A"},
       {"A:", "nop", "jmp A", "brz R1, A", "jmp A"}},
      {"an empty entry stops the run", {"A:", "-", "B:", "jmp A", "jmp B"}, {"A:", "B:", "jmp A", "jmp B"}},
      {"unnamed labels go", {"X:", "nop", "Y:"}, {"nop"}},
      {"retargeted branches follow a later merge",
       {"A:", "B:", "nop", "X:", "A:", "jmp B", "jmp A", "jmp X"},
       {"A:", "nop", "X:", "jmp X", "jmp X", "jmp X"}},
  });
}

// The label passes called one by one find the runs of adjacent labels themselves: the same
// list as when the removal hands them on, whatever removed labels leave between them.
TEST(AsmOptimize, LabelPassesAloneMatchThePipeline) {
  const Lines cases[] = {
      {"A:", "B:", "jmp B", "C:", "D:", "E:", "nop", "jmp E", "jmp C"},
      {"A:", "U:", "B:", "jmp A", "jmp B"},
      {"nop", "U:", "A:", "B:", "jmp B", "X:", "Y:", "jmp X", "jmp Y"},
      {"A:", "B:", "nop", "X:", "A:", "jmp B", "jmp A", "jmp X"},
      {"A:", "-", "B:", "U:", "C:", "D:", "V:", "jmp A", "jmp B", "jmp C", "jmp D"},
      {"A:", "B:", "C:", "nop", "D:", "E:", "jmp E", "jmp A", "jmp C", "jmp D"},
  };
  for (const Lines& in : cases) {
    SCOPED_TRACE(in.front() + " " + in.back());
    AsmOptimize alone = optimizer(0);
    alone.workingList() = list(in);
    alone.removeUnusedLabels();
    alone.mergeLabels();
    EXPECT_EQ(text(alone.workingList()), text(optimizer(AsmOptimize::kLabels).optimizePostWaveform(list(in))));
    // After the one-step jumps, the removal visits only the labels they listed.
    AsmOptimize after = optimizer(0);
    after.workingList() = list(in);
    after.oneStepJumpElimination();
    after.removeUnusedLabels();
    after.mergeLabels();
    EXPECT_EQ(text(after.workingList()),
              text(optimizer(AsmOptimize::kOneStepJumps | AsmOptimize::kLabels).optimizePostWaveform(list(in))));
  }
  // With the one-step jumps first, which hand on the labels of the branches they leave: a
  // label only a removed jump named goes, one a protected jump names stays.
  const Lines jumps = {"jmp A", "A:", "nop", "brnz R1, B #disableOpt", "B:", "C:", "jmp C", "D:", "jmp D"};
  AsmOptimize alone = optimizer(0);
  alone.workingList() = list(jumps);
  alone.oneStepJumpElimination();
  alone.removeUnusedLabels();
  alone.mergeLabels();
  const Lines expected = {"nop", "brnz R1, B", "B:", "jmp B", "D:", "jmp D"};
  EXPECT_EQ(text(alone.workingList()), expected);
  EXPECT_EQ(text(optimizer(AsmOptimize::kOneStepJumps | AsmOptimize::kLabels).optimizePostWaveform(list(jumps))),
            expected);
}

// Enough labels that the lookup table by text outgrows the room it starts with, and texts
// sharing a prefix, so that colliding slots have to be told apart by the whole text.
TEST(AsmOptimize, ManyLabelsKeepExactlyTheNamedOnes) {
  Lines in, out, branches;
  for (int i = 0; i < 300; ++i) {
    const std::string label = "end" + std::to_string(i);
    in.push_back(label + ":");
    in.push_back("nop");
    if (i % 3 == 0) {
      out.push_back(label + ":");
      branches.push_back("brnz R1, " + label);
    }
    out.push_back("nop");
  }
  in.insert(in.end(), branches.begin(), branches.end());
  out.insert(out.end(), branches.begin(), branches.end());
  runPost(AsmOptimize::kLabels, {{"every third label named", in, out}});
  // The same labels under dead code: each named label ends the dead run the jump before it starts.
  Lines dead = {"jmp end0"};
  Lines alive = dead;
  for (int i = 0; i < 300; ++i) {
    const std::string label = "end" + std::to_string(i);
    dead.push_back(label + ":");
    alive.push_back(label + ":");
    dead.push_back(i % 3 == 0 ? "jmp end" + std::to_string(i + 3) : "nop");
    if (i % 3 == 0) alive.push_back(dead.back());
  }
  EXPECT_EQ(text(optimizer(AsmOptimize::kDeadCode).optimizePreWaveform(list(dead))), alive);
}

// The label passes share one index: what one pass put into it must be gone for the next,
// in the same call and from the first call to the second.
TEST(AsmOptimize, LabelPassesStartFromAnEmptyIndex) {
  AsmOptimize both = optimizer(AsmOptimize::kDeadCode | AsmOptimize::kLabels);
  const Lines pre = {"brnz R1, L", "L:", "brnz R1, K", "K:"};
  EXPECT_EQ(text(both.optimizePreWaveform(list(pre))), pre);
  EXPECT_EQ(text(both.optimizePostWaveform(list({"L:", "nop", "K:", "nop", "M:", "nop", "jmp M"}))),
            (Lines{"nop", "nop", "M:", "nop", "jmp M"}));
  // A branch to a label the list lacks closes no loop, so R5 is free again right after its read.
  runPost(AsmOptimize::kLabels | AsmOptimize::kRegisters,
          {{"a name only a branch gave", {"st R5, 1", "addi R6, R0, 2", "st R6, 2", "nop", "brnz R0, X"},
            {"st R1, 1", "addi R1, R0, 2", "st R1, 2", "nop", "brnz R0, X"}}});
}

TEST(AsmOptimize, RegisterZeroing) {
  runPost(AsmOptimize::kRegisterZeroing, {
      {"pair merges", {"addi R3, R0, 0", "addiu R3, R3, 5"}, {"addiu R3, R0, 5"}},
      {"protected addi", {"addi R3, R0, 0 #disableOpt", "addiu R3, R3, 5"}, {"addi R3, R0, 0", "addiu R3, R3, 5"}},
      {"not zero", {"addi R3, R0, 1", "addiu R3, R3, 5"}, {"addi R3, R0, 1", "addiu R3, R3, 5"}},
      {"other register", {"addi R3, R0, 0", "addiu R4, R3, 5"}, {"addi R3, R0, 0", "addiu R4, R3, 5"}},
      {"not adjacent", {"addi R3, R0, 0", "nop", "addiu R3, R3, 5"}, {"addi R3, R0, 0", "nop", "addiu R3, R3, 5"}},
  });
}

TEST(AsmOptimize, UnreadWrites) {
  const std::uint64_t both = AsmOptimize::kRegisterZeroing | AsmOptimize::kRegisters;
  runPost(both, {
      {"unread write goes", {"addi R1, R0, 1", "addi R2, R0, 2", "st R2, 7"}, {"addi R1, R0, 2", "st R1, 7"}},
      {"write in the last entry goes", {"st R1, 7", "addi R2, R0, 3"}, {"st R1, 7"}},
      {"overwritten before any read", {"addi R1, R0, 1", "addi R1, R0, 2"}, {"addi R1, R0, 2"}},
      {"read by a branch", {"addi R1, R0, 1", "L:", "brnz R1, L"}, {"addi R1, R0, 1", "L:", "brnz R1, L"}},
      {"copy folds into the write", {"ld R1, 5", "addi R2, R1, 0", "st R2, 6"}, {"ld R1, 5", "st R1, 6"}},
      {"copy stays when the source is read again",
       {"ld R1, 5", "addi R2, R1, 0", "st R2, 6", "st R1, 7"},
       {"ld R1, 5", "addi R2, R1, 0", "st R2, 6", "st R1, 7"}},
      {"a copy's target above every other number, which nothing reads, is still packed",
       {"ld R1, 5", "addi R20, R1, 0"}, {"ld R1, 5"}},
      {"the same among other registers",
       {"ld R3, 1", "addi R20, R3, 0", "ld R4, 2", "st R4, 2"}, {"ld R1, 1", "ld R1, 2", "st R1, 2"}},
      {"a write through the main slot is not retargeted",
       {"addr R1, R3", "addi R2, R1, 0", "st R2, 6"},
       {"addr R1, R2", "addi R2, R1, 0", "st R2, 6"}},
  });
  // Without the zeroing flag only the registers are packed.
  runPost(AsmOptimize::kRegisters, {
      {"unread write stays", {"addi R1, R0, 1", "addi R2, R0, 2", "st R2, 7"},
       {"addi R1, R0, 1", "addi R1, R0, 2", "st R1, 7"}},
  });
}

namespace {

// A hundred short ranges met in reverse list order, as the packing meets them in ascending
// register number, inside one range that spans them all: the short ones share one register
// and the long one takes the next. `packed` gives the list as the packing leaves it.
Lines reverseRanges(bool packed) {
  auto reg = [&](int virt, int phys) { return "R" + std::to_string(packed ? phys : virt); };
  Lines l{"addi " + reg(5000, 2) + ", R0, 7"};
  for (int k = 100; k >= 1; --k) {
    l.push_back("addi " + reg(1000 + k, 1) + ", R0, " + std::to_string(k));
    l.push_back("st " + reg(1000 + k, 1) + ", " + std::to_string(k));
  }
  l.push_back("st " + reg(5000, 2) + ", 7");
  return l;
}

}  // namespace

TEST(AsmOptimize, RegisterPacking) {
  runPost(AsmOptimize::kRegisters, {
      {"lowest free register", {"addi R7, R0, 1", "st R7, 1", "addi R9, R0, 2", "st R9, 2"},
       {"addi R1, R0, 1", "st R1, 1", "addi R1, R0, 2", "st R1, 2"}},
      {"touching ranges stay apart", {"addi R1, R0, 1", "addi R2, R1, 3", "st R2, 4"},
       {"addi R1, R0, 1", "addi R2, R1, 3", "st R2, 4"}},
      {"a range fits between two",
       {"addi R1, R0, 1", "st R1, 1", "nop", "addi R3, R0, 3", "st R3, 3", "nop", "addi R2, R0, 2", "st R2, 2"},
       {"addi R1, R0, 1", "st R1, 1", "nop", "addi R1, R0, 3", "st R1, 3", "nop", "addi R1, R0, 2", "st R1, 2"}},
      {"overlapping ranges take the next register",
       {"addi R1, R0, 1", "addi R2, R0, 2", "st R1, 1", "addi R3, R0, 3", "st R2, 2", "st R3, 3"},
       {"addi R1, R0, 1", "addi R2, R0, 2", "st R1, 1", "addi R1, R0, 3", "st R2, 2", "st R1, 3"}},
      {"live into a loop: held up to the closing branch",
       {"addi R1, R0, 5", "addi R3, R0, 4", "L:", "st R1, 9", "addi R2, R0, 1", "st R2, 8", "addi R3, R3, -1",
        "brnz R3, L", "addi R4, R0, 2", "st R4, 1"},
       {"addi R1, R0, 5", "addi R3, R0, 4", "L:", "st R1, 9", "addi R2, R0, 1", "st R2, 8", "addi R3, R3, -1",
        "brnz R3, L", "addi R1, R0, 2", "st R1, 1"}},
      {"huge virtual numbers", {"ld R2147483647, 1", "ld R5, 2", "st R5, 2", "st R2147483647, 1"},
       {"ld R2, 1", "ld R1, 2", "st R1, 2", "st R2, 1"}},
      {"written first inside the loop: not extended",
       {"addi R3, R0, 4", "L:", "addi R1, R0, 5", "st R1, 9", "addi R2, R0, 1", "st R2, 8", "addi R3, R3, -1",
        "brnz R3, L"},
       {"addi R2, R0, 4", "L:", "addi R1, R0, 5", "st R1, 9", "addi R1, R0, 1", "st R1, 8", "addi R2, R2, -1",
        "brnz R2, L"}},
      {"ranges met in reverse list order", reverseRanges(false), reverseRanges(true)},
  });
}

namespace {

// count values loaded from device addresses and all read at the end: none is a constant.
Lines liveValues(int count) {
  Lines l;
  for (int r = 1; r <= count; ++r) l.push_back("ld R" + std::to_string(100 + r) + ", " + std::to_string(r));
  for (int r = 1; r <= count; ++r) l.push_back("st R" + std::to_string(100 + r) + ", " + std::to_string(r));
  return l;
}

}  // namespace

TEST(AsmOptimize, FifteenLiveValuesFit) {
  Lines expected;
  for (int r = 1; r <= 15; ++r) expected.push_back("ld R" + std::to_string(r) + ", " + std::to_string(r));
  for (int r = 1; r <= 15; ++r) expected.push_back("st R" + std::to_string(r) + ", " + std::to_string(r));
  EXPECT_EQ(text(optimizer(0xFF).optimizePostWaveform(list(liveValues(15)))), expected);
}

TEST(AsmOptimize, SixteenLiveValuesRunOutOfRegisters) {
  try {
    optimizer(0xFF).optimizePostWaveform(list(liveValues(16)));
    FAIL() << "no exception";
  } catch (const OptimizeException& e) {
    EXPECT_STREQ(e.what(), "run out of free registers, please reduce complexity");
    EXPECT_EQ(e.line, 16);  // the load of the sixteenth value
  }
  // Fewer physical registers run out sooner.
  AsmOptimize small(4, AsmOptimize::kRegisters, {}, {}, {});
  EXPECT_THROW(small.optimizePostWaveform(list(liveValues(4))), OptimizeException);
  EXPECT_NO_THROW(small.optimizePostWaveform(list(liveValues(3))));
}

namespace {

// count constants loaded up front and read after `gap` other instructions.
Lines farConstants(int count, int gap, Lines extraLoads = {}) {
  Lines l = std::move(extraLoads);
  for (int r = 1; r <= count; ++r) l.push_back("addi R" + std::to_string(100 + r) + ", R0, " + std::to_string(r));
  for (int i = 0; i < gap; ++i) l.push_back("nop");
  for (int r = 1; r <= count; ++r) l.push_back("st R" + std::to_string(100 + r) + ", " + std::to_string(r));
  return l;
}

}  // namespace

namespace {

// Every entry with all it carries, empty ones included.
Lines everything(const AsmList& l) {
  Lines out;
  for (const auto& e : l.entries) {
    const Assembler& a = e.instruction;
    out.push_back(std::to_string(e.id) + " " + std::to_string(e.line) + " " +
                  std::to_string(static_cast<int>(a.command)) + " [" + a.label + "] " + a.str(false) +
                  (e.disableOpt ? " #disableOpt" : ""));
  }
  return out;
}

}  // namespace

TEST(AsmOptimize, FailedAllocationHandsTheListBackAsItCame) {
  // Sixteen loaded values live at once cannot be split. Before the allocation every other
  // pass has edited the list: a one-step jump, an unused and two adjacent labels, a zeroing
  // pair, a write nobody reads and a copy of the only read.
  Lines in = {"jmp A", "A:", "B:", "brnz R1, B", "U:", "addi R90, R0, 0", "addiu R90, R90, 7", "st R90, 90",
              "addi R91, R0, 1", "ld R92, 5", "addi R93, R92, 0", "st R93, 93"};
  const Lines values = liveValues(16);
  in.insert(in.end(), values.begin(), values.end());
  const AsmList original = list(in);
  for (std::uint64_t flags : {std::uint64_t{0xFF}, std::uint64_t{AsmOptimize::kRegisters}}) {
    SCOPED_TRACE(flags);
    AsmOptimize o = optimizer(flags);
    EXPECT_THROW(o.optimizePostWaveform(original), OptimizeException);
    EXPECT_EQ(everything(o.workingList()), everything(original));
  }
  // The constants split before the second attempt lengthen the list; the re-loads go as well.
  Lines split = farConstants(16, 20);
  for (int r = 1; r <= 16; ++r) split.push_back("ld R" + std::to_string(200 + r) + ", " + std::to_string(r));
  for (int r = 1; r <= 16; ++r) split.push_back("st R" + std::to_string(200 + r) + ", " + std::to_string(r));
  const AsmList splitOriginal = list(split);
  AsmOptimize o = optimizer(0xFF);
  EXPECT_THROW(o.optimizePostWaveform(splitOriginal), OptimizeException);
  EXPECT_EQ(everything(o.workingList()), everything(splitOriginal));
}

TEST(AsmOptimize, SplitConstantsWhenRegistersRunOut) {
  // Every reader is far from its load: each gets a re-load right in front, the loads go.
  Lines expected(20, "nop");
  for (int r = 1; r <= 16; ++r) {
    expected.push_back("addi R1, R0, " + std::to_string(r));
    expected.push_back("st R1, " + std::to_string(r));
  }
  const AsmList out = optimizer(AsmOptimize::kRegisters).optimizePostWaveform(list(farConstants(16, 20)));
  EXPECT_EQ(text(out), expected);
  EXPECT_EQ(stores(out), stores(list(farConstants(16, 20))));
}

TEST(AsmOptimize, SplitKeepsLoadsWithNearReaders) {
  // The first constant is also read three instructions after its load: that load stays.
  Lines in = farConstants(16, 20);
  in.insert(in.begin() + 16, "st R101, 0");
  const AsmList result = optimizer(AsmOptimize::kRegisters).optimizePostWaveform(list(in));
  EXPECT_EQ(stores(result), stores(list(in)));
  const Lines out = text(result);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], "addi R1, R0, 1");
  EXPECT_EQ(out[1], "st R1, 0");
  EXPECT_EQ(std::count(out.begin(), out.end(), "addi R1, R0, 1"), 2);  // the far reader's re-load too
}

TEST(AsmOptimize, SplitTwoEntryConstant) {
  // A constant made of addi and addiu is re-loaded as the same pair.
  Lines in = farConstants(15, 20, {"addi R99, R0, 700", "addiu R99, R99, 900"});
  in.push_back("st R99, 99");
  const AsmList result = optimizer(AsmOptimize::kRegisters).optimizePostWaveform(list(in));
  EXPECT_EQ(stores(result), stores(list(in)));
  const Lines out = text(result);
  const Lines tail(out.end() - 3, out.end());
  EXPECT_EQ(tail, (Lines{"addi R1, R0, 700", "addiu R1, R1, 900", "st R1, 99"}));
  EXPECT_EQ(std::count(out.begin(), out.end(), "addi R1, R0, 700"), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), "addiu R1, R1, 900"), 1);
}

TEST(AsmOptimize, ConstantWrittenAgainIsNotSplit) {
  // Sixteen far constants, the first written again later: it cannot be split, the others are.
  Lines in = farConstants(16, 20);
  in.push_back("addi R101, R0, 50");
  in.push_back("st R101, 50");
  const AsmList result = optimizer(AsmOptimize::kRegisters).optimizePostWaveform(list(in));
  EXPECT_EQ(stores(result), stores(list(in)));
  const Lines out = text(result);
  EXPECT_EQ(out.front(), "addi R1, R0, 1");  // its load stays in place
  EXPECT_EQ(std::count(out.begin(), out.end(), "addi R2, R0, 2"), 1);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& s) { return s.starts_with("addi"); }), 17);
}

TEST(AsmOptimize, SplitZeroingTrace) {
  // After the zeroing merge the constant is addiu X, R0, v behind an empty entry; it is
  // re-loaded as addiu N, R0, v.
  Lines in = farConstants(15, 20, {"addi R99, R0, 0", "addiu R99, R99, 9"});
  in.push_back("st R99, 99");
  const AsmList result =
      optimizer(AsmOptimize::kRegisters | AsmOptimize::kRegisterZeroing).optimizePostWaveform(list(in));
  EXPECT_EQ(stores(result), stores(list(in)));
  const Lines out = text(result);
  const Lines tail(out.end() - 2, out.end());
  EXPECT_EQ(tail, (Lines{"addiu R1, R0, 9", "st R1, 99"}));
  EXPECT_EQ(std::count(out.begin(), out.end(), "addiu R1, R0, 9"), 1);
}


TEST(AsmOptimize, ReloadNeverTakesANumberInUse) {
  // The thread's counter lags behind the numbers of the list: re-loads must not reuse one of
  // them. R1 is written again, so it keeps its load while the others are re-loaded.
  const GlobalResources freshCompilation(nullptr);  // starts the register counter at 1
  Lines in;
  for (int r = 1; r <= 16; ++r) in.push_back("addi R" + std::to_string(r) + ", R0, " + std::to_string(r));
  in.insert(in.end(), 20, "nop");
  for (int r = 16; r >= 1; --r) in.push_back("st R" + std::to_string(r) + ", " + std::to_string(r));
  in.push_back("addi R1, R0, 50");
  in.push_back("st R1, 50");
  const AsmList out = optimizer(AsmOptimize::kRegisters).optimizePostWaveform(list(in));
  EXPECT_EQ(stores(out), stores(list(in)));
  EXPECT_GT(Resources::getRegisterNumber(), 16);
}

TEST(AsmOptimize, UserMessages) {
  const Lines in = {"msg hello", "nop", "err broken", "jmp E", "msg dead", "E:"};
  {
    Reported r;
    const AsmList pre = optimizer(0xFF, &r).optimizePreWaveform(list(in));
    const AsmList out = optimizer(0xFF, &r).optimizePostWaveform(pre);
    EXPECT_EQ(r.infos, (std::vector<std::pair<std::string, int>>{{"hello", 1}}));
    EXPECT_EQ(r.errors, (std::vector<std::pair<std::string, int>>{{"broken", 3}}));
    EXPECT_EQ(text(out), (Lines{"nop"}));  // the jump only skipped the dead message
  }
  {
    Reported r;
    const AsmList out = optimizer(0, &r).optimizePostWaveform(list(in));
    EXPECT_EQ(r.infos.size(), 2u);
    EXPECT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(text(out), text(list(in)));
  }
  // Without callbacks the messages are dropped, not a crash.
  EXPECT_NO_THROW(AsmOptimize(16, 0xFF, {}, {}, {}).optimizePostWaveform(list(in)));
}

TEST(AsmOptimize, CancelStopsAllocation) {
  struct Cancelled : CancelCallback {
    bool isCancelled() const override { return true; }
  };
  auto cancel = std::make_shared<Cancelled>();
  AsmOptimize o(16, 0xFF, {}, {}, cancel);
  const Lines in = liveValues(20);
  EXPECT_EQ(text(o.optimizePostWaveform(list(in))), text(list(in)));
}

TEST(AsmOptimize, ExceptionText) {
  EXPECT_STREQ(OptimizeException("", 3).what(), "Optimize Exception");
  EXPECT_STREQ(OptimizeException("x", 3).what(), "x");
}

TEST(AsmOptimize, NoFreshNumberLeftFailsCleanly) {
  // The list already uses the largest register number: nothing can be split, the
  // allocation reports the shortage instead of overflowing the counter.
  Lines in = farConstants(15, 20, {"addi R2147483647, R0, 3"});
  in.push_back("st R2147483647, 3");
  EXPECT_THROW(optimizer(AsmOptimize::kRegisters).optimizePostWaveform(list(in)), OptimizeException);
}

TEST(AsmOptimize, RegisterQueries) {
  const AsmList l = list({"addi R1, R0, 1", "st R1, 2", "L:", "addi R2, R1, 0", "brnz R2, L", "addr R3, R1",
                          "addi R1, R1, 1"});
  EXPECT_TRUE(AsmOptimize::isRead(l.entries[1], 1));
  EXPECT_FALSE(AsmOptimize::isWritten(l.entries[1], 1));
  EXPECT_TRUE(AsmOptimize::isRead(l.entries[5], 3));     // the main slot of addr is read
  EXPECT_TRUE(AsmOptimize::isWritten(l.entries[5], 3));  // and written
  EXPECT_FALSE(AsmOptimize::isRead(l.entries[0], AsmRegister()));
  EXPECT_FALSE(AsmOptimize::isLabelCalled(l, "L", 4));
  EXPECT_TRUE(AsmOptimize::isLabelCalled(l, "L", 5));
  EXPECT_FALSE(AsmOptimize::registerIsNeverWritten(l, 1, 0, 99));
  EXPECT_TRUE(AsmOptimize::registerIsNeverWritten(l, 1, 0, 6));
  EXPECT_TRUE(AsmOptimize::registerIsNeverWritten(l, 2, 3, 99));

  AsmOptimize o = optimizer(0xFF);
  o.workingList() = l;
  struct Case { std::size_t from; int reg; int action; };
  const Case cases[] = {{1, 1, 3}, {6, 1, 3}, {4, 2, 3}, {3, 2, 3}, {0, 9, 0}, {6, 3, 0}};
  for (const auto& c : cases) EXPECT_EQ(o.getNextActionForReg(c.from, c.reg), c.action) << c.from << " R" << c.reg;
}
