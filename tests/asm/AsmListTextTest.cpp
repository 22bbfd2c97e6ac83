// Text forms of the instruction list: the listing, the serialised lines with placeholder nodes
// as JSON, reading them back into equal entries and node trees, and the refusal of bad text.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ir/AsmList.hpp"
#include "ir/Node.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using Cmd = Assembler::Command;
using Asm = AsmList::Asm;
using T = Node::NodeType;

// Spliced in for the config objects of a placeholder's JSON. ExactLines compares whole lines byte
// for byte, so the key order and the spelling of each value here have to match the writer. The
// channel mask 4294967295 is all 32 bits set, written as an unsigned number.
const std::string kDefaultConfig =
    R"({"channelMask":4294967295,"rate":0,"suppress":0,"is4Channel":false,"markerBits":0,"trigger":0,)"
    R"("precompFlags":0,"now":false,"hold":false,"dummy":false})";

// The tests fill this by position, so the field order is part of its use: command, leading values,
// dest, main, source, values, label, comment. A register of -1 stands for an operand that is not
// there. Moving a field would silently shift the registers in the calls below, since three of them
// are plain ints.
struct Rec {
  Cmd cmd;
  Assembler::Immediates leading{};
  int dest = -1, main = -1, source = -1;
  Assembler::Immediates imms{};
  std::string label{};
  std::string comment{};
};

// Builds an instruction entry and draws one id for it from the shared counter. Messages, errors
// and comments get disableOpt whatever the caller passes, because the reader sets it on them
// without a marker in the text; with the flag off, expectSameEntries would report a difference
// after a round trip.
Asm entry(Rec const& r, bool disableOpt = false) {
  Asm e;
  e.id = Asm::createUniqueID();
  e.line = 40 + e.id;
  Assembler& a = e.instruction;
  a.command = r.cmd;
  a.leadingImmediates = r.leading;
  a.destReg = AsmRegister(r.dest);
  a.mainReg = AsmRegister(r.main);
  a.sourceReg = AsmRegister(r.source);
  a.immediates = r.imms;
  a.label = r.label;
  a.comment = r.comment;
  e.disableOpt = disableOpt || r.cmd == Cmd::msg || r.cmd == Cmd::err || r.cmd == Cmd::comment;
  return e;
}

Asm label(std::string const& name) { return entry({Cmd::label, {}, -1, -1, -1, {}, name}); }

// A placeholder entry with its node, as the placeholder emitters make it.
Asm placeholder(T type, int devices = 1) {
  // The command is left at its default, so such an entry is told from a removed instruction by its
  // node alone. The node gets the entry's id as asmId, and the writer looks that id up to find the
  // position it puts in the text.
  Asm e;
  e.id = Asm::createUniqueID();
  e.node = std::make_shared<Node>(type, e.id, devices);
  return e;
}

// Sets both directions of a next link. The next pointer owns the child while parent is a weak
// pointer, so the pair forms no ownership cycle. Branch and loop bodies are not tied this way: the
// tests set those pointers and the parent by hand.
void link(Node::Ptr const& parent, Node::Ptr const& child) {
  parent->next = child;
  child->parent = parent;
}

void expectSameImmediates(Assembler::Immediates const& want, Assembler::Immediates const& got) {
  // A fatal assertion leaves only this helper, which is enough to keep the loop from indexing past
  // the end of got; the caller goes on with its remaining checks.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i].holdsText()) {
      EXPECT_EQ(got[i].text(), want[i].text());
    } else {
      // Numbers are compared as 32-bit patterns, so a value made as unsigned and one read as
      // signed still match: -524288 and 4294443008 count as the same.
      EXPECT_EQ(static_cast<unsigned>(got[i]), static_cast<unsigned>(want[i]));
    }
  }
}

// Entries in order, empty entries of the original left out (they have no text form).
void expectSameEntries(AsmList const& want, AsmList const& got) {
  // Pointers into want.entries, valid as long as that list is not changed. They line the surviving
  // entries up with the ones read back, so index i means the same entry on both sides even after a
  // dropped one.
  std::vector<Asm const*> kept;
  for (auto const& e : want.entries) {
    if (e.instruction.command != Cmd::none || e.node) kept.push_back(&e);
  }
  ASSERT_EQ(got.entries.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + ": " + kept[i]->instruction.str(true));
    Assembler const& w = kept[i]->instruction;
    Assembler const& g = got.entries[i].instruction;
    EXPECT_EQ(g.command, w.command);
    expectSameImmediates(w.leadingImmediates, g.leadingImmediates);
    EXPECT_EQ(g.destReg, w.destReg);
    EXPECT_EQ(g.mainReg, w.mainReg);
    EXPECT_EQ(g.sourceReg, w.sourceReg);
    expectSameImmediates(w.immediates, g.immediates);
    EXPECT_EQ(g.label, w.label);
    EXPECT_EQ(g.comment, w.comment);
    EXPECT_EQ(got.entries[i].disableOpt, kept[i]->disableOpt);
    // Checks only that a node is there on both sides. Its links are the business of
    // expectNodesWired, and its fields are covered where a test compares the text written a second
    // time.
    EXPECT_EQ(got.entries[i].node != nullptr, kept[i]->node != nullptr);
  }
}

// Links of the nodes read back lead to the nodes the entries hold, and each node names its entry.
void expectNodesWired(AsmList const& got) {
  // Raw pointers for identity checks; the entries of got keep the nodes alive. The asmId check
  // expects one entry per node, so a list in which two entries with different ids share a node
  // would fail it.
  std::vector<Node*> held;
  for (auto const& e : got.entries) {
    if (!e.node) continue;
    held.push_back(e.node.get());
    EXPECT_EQ(e.node->asmId, e.id);
  }
  // Null counts as held, since a missing link is legal. A weak parent or play reference whose node
  // is gone locks to null and passes as well, so tests that need a given link check it by name.
  auto isHeld = [&](Node const* n) { return !n || std::find(held.begin(), held.end(), n) != held.end(); };
  for (Node* n : held) {
    EXPECT_TRUE(isHeld(n->next.get()));
    EXPECT_TRUE(isHeld(n->loop.get()));
    EXPECT_TRUE(isHeld(n->parent.lock().get()));
    for (auto const& b : n->branches) EXPECT_TRUE(isHeld(b.get()));
    for (auto const& p : n->play) EXPECT_TRUE(isHeld(p.lock().get()));
  }
}

// Resets the id counter first, so the first numbered entry read gets id 0 and ids match text
// positions. Entries made earlier keep their ids, which may then occur in both lists.
AsmList readBack(std::string const& text) {
  Asm::createUniqueID(true);
  return AsmList::deserialize(text);
}

// One list with an instruction of every operand layout, messages, labels and comments.
AsmList everyLayout() {
  Asm::createUniqueID(true);
  AsmList l;
  l.append(label("loop_3"));
  l.append(entry({Cmd::addi, {}, 3, -1, 0, {5}}));                      // dest, source, value
  l.append(entry({Cmd::addiu, {}, 3, -1, 3, {-524288}}));
  l.append(entry({Cmd::addr, {}, -1, 1, 2}));                          // main, source
  l.append(entry({Cmd::xnorr, {}, -1, 7, 7}));
  l.append(entry({Cmd::ld, {}, 4, -1, -1, {12u}}));                    // dest, address
  l.append(entry({Cmd::st, {}, -1, -1, 1, {33u}}));                    // source, address
  // The label operand refers to the entry at the top of the list. This branch carries the flag and
  // the next one does not, so the marker is tested both written and left out.
  l.append(entry({Cmd::brz, {}, -1, -1, 2, {}, "loop_3"}, true));      // source, label
  l.append(entry({Cmd::brgz, {}, -1, -1, 2, {}, "loop_3"}));
  l.append(entry({Cmd::wvfs, {1}, -1, -1, 3, {100}}));                 // leading value, source, value
  l.append(entry({Cmd::prf, {}, -1, 5, 6, {0xFFFFF}}));
  l.append(entry({Cmd::cwvf, {}, -1, -1, -1, {0x400003}}));            // value only
  l.append(entry({Cmd::wtrigi, {}, -1, -1, -1, {17}}));
  // A forward reference: end_1 is defined near the end of the list, so the reader has to accept a
  // label name before its definition.
  l.append(entry({Cmd::jmp, {}, -1, -1, -1, {}, "end_1"}));            // label only
  l.append(entry({Cmd::wwvf}));                                        // no operands
  l.append(entry({Cmd::nop}, true));
  l.append(entry({Cmd::msg, {}, -1, -1, -1, {"hello"}}));
  // The quotes belong to the text of the immediate and have to come back with it.
  l.append(entry({Cmd::err, {}, -1, -1, -1, {"\"two words\""}}));
  l.append(entry({Cmd::msg, {}, -1, -1, -1, {""}}));
  l.append(entry({Cmd::comment, {}, -1, -1, -1, {}, "", "a comment line"}));
  l.append(entry({Cmd::addi, {}, 9, -1, 0, {1}, "", "with comment"}));
  // Both a comment and the marker end up behind the operands, so the reader has to cut the marker
  // off without leaving it in the comment.
  l.append(entry({Cmd::ssl, {}, -1, 9, 9, {}, "", "comment and flag"}, true));
  l.append(entry({Cmd::none}));                                        // removed instruction
  l.append(label("end_1"));
  l.append(entry({Cmd::end}));
  return l;
}

TEST(AsmListText, ExactLines) {
  Asm::createUniqueID(true);
  // Uses up ids 0 to 9, so the label below gets id 10 and the placeholder 13. The expected text
  // still says asmId 2: the writer puts down the position among the written entries, not the id.
  for (int i = 0; i < 10; ++i) Asm::createUniqueID();
  AsmList l;
  l.append(label("loop_3"));
  l.append(entry({Cmd::addi, {}, 3, -1, 0, {5}}, true));
  l.append(entry({Cmd::none}));  // takes no number
  l.append(placeholder(T::setvar));
  // Set by hand so that the expected JSON can name a fixed number.
  l.entries.back().node->nodeId = 4;
  l.entries.back().node->indexOffsetReg = AsmRegister(3);
  l.append(entry({Cmd::msg, {}, -1, -1, -1, {"hi"}}));
  l.append(entry({Cmd::addi, {}, 9, -1, 0, {1}, "", "c"}));
  l.append(entry({Cmd::comment, {}, -1, -1, -1, {}, "", "note"}));

  // Comments start 24 characters after the tab: "addi R9, R0, 1" takes 14 and is padded with 10
  // spaces. The msg line has no marker although its flag is set, as the flag is implied there. The
  // removed instruction leaves no line.
  const std::string expected =
      "loop_3:\n"
      "\taddi R3, R0, 5 #disableOpt\n"
      R"(placeholder # {"nodeId":4,"asmId":2,"wavesPerDev":[""],"deviceIndex":-1,"type":"setvar",)"
      R"("length":0,"lengthReg":-1,"indexOffsetReg":3,"tableIndex":-1,"play":[],"next":-1,"branches":[],)"
      R"("loop":-1,"parent":-1,"globalRate":-1,"defaultPrecompFlags":0,"loopBodyRunsAtLeastOnce":false,)"
      R"("branchMaySkipAllBodies":false,"trig":0,"config":)" +
      kDefaultConfig + R"(,"currentCwvf":)" + kDefaultConfig + R"(,"incomingCwvf":)" + kDefaultConfig +
      "}\n"
      "\tmsg hi\n"
      "\taddi R9, R0, 1          // c\n"
      "\t                        // note\n";
  EXPECT_EQ(l.serialize(), expected);

  // Maps an entry id to the number written as asmId, here 13 to 7. The 24 characters compared end
  // just after that number, at the start of the next key.
  std::unordered_map<std::int32_t, std::int32_t> positions{{l.entries[3].id, 7}};
  EXPECT_EQ(l.entries[3].serializeNodeToJsonString(positions).substr(0, 24), R"({"nodeId":4,"asmId":7,"w)");

  // Ids are the text positions again; lines are the count of entries made before.
  AsmList back = readBack(expected);
  // Seven entries were appended; the removed instruction is lost in the text, which leaves six.
  ASSERT_EQ(back.entries.size(), 6u);
  // The comment entry draws no id and holds -1, yet it still counts for the line numbers checked
  // beside it.
  const std::vector<int> ids{0, 1, 2, 3, 4, -1};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(back.entries[i].id, ids[i]) << i;
    EXPECT_EQ(back.entries[i].line, static_cast<int>(i)) << i;
  }
  EXPECT_TRUE(back.entries[1].disableOpt);
  EXPECT_TRUE(back.entries[3].disableOpt);  // msg: by default, no marker written
  EXPECT_FALSE(back.entries[4].disableOpt);
  EXPECT_EQ(back.entries[2].node->asmId, 2);
  EXPECT_EQ(back.entries[2].node->indexOffsetReg, AsmRegister(3));
  EXPECT_EQ(back.entries[5].instruction.command, Cmd::comment);
  EXPECT_EQ(back.entries[5].instruction.comment, "note");
  // Ids now equal positions, so writing the list again has to give the same text.
  EXPECT_EQ(back.serialize(), expected);
}

TEST(AsmListText, EmptyListAndEmptyText) {
  EXPECT_EQ(AsmList().serialize(), "");
  EXPECT_TRUE(readBack("").entries.empty());
  // Blank lines and a block comment running over a line end produce no entries at all.
  EXPECT_TRUE(readBack("\n\n   \n/* a\n b */\n").entries.empty());
}

TEST(AsmListText, EveryLayoutRoundTrips) {
  AsmList l = everyLayout();
  const std::string text = l.serialize();
  AsmList back = readBack(text);
  expectSameEntries(l, back);
  EXPECT_EQ(back.serialize(), text);
  // The last numbered entry: every entry but the comment and the removed one drew an id.
  EXPECT_EQ(back.entries.back().id, static_cast<int>(l.entries.size()) - 3);
}

// The nodes of placeholders come back as one tree with the same fields and links, whatever
// the ids the entries carried before, and the reader moves no node id counter.
TEST(AsmListText, NodeTreeRoundTrips) {
  Asm::createUniqueID(true);
  // Pushes the entry ids to 50 and up, well away from the text positions, so an id written
  // unchanged as asmId would show.
  for (int i = 0; i < 50; ++i) Asm::createUniqueID();
  AsmList l;
  // Returns a shared pointer by value, so the handles below stay good when the entries vector
  // grows and moves its elements.
  auto add = [&](T type) {
    l.append(placeholder(type, 2));
    return l.entries.back().node;
  };
  // Positions matter for the index checks at the end: root 0, play 2, branch 3, yes 4, no 5, loop
  // 7, inLoop 8, lock 9, tail 10, removed 11. The label at 1 and the brz at 6 take up places
  // without a node.
  auto root = add(T::load);
  l.append(label("start"));
  auto play = add(T::play);
  auto branch = add(T::branch);
  auto yes = add(T::setvar);
  auto no = add(T::rate);
  l.append(entry({Cmd::brz, {}, -1, -1, 4, {}, "start"}, true));
  auto loop = add(T::loop);
  auto inLoop = add(T::plainload);
  auto lock = add(T::lock);
  auto tail = add(T::unlock);
  auto removed = add(T::setprecomp);
  l.append(entry({Cmd::none}));

  link(root, play);
  link(play, branch);
  // The empty slot in the middle has to keep its place, or the third branch would move to index 1.
  branch->branches = {yes, nullptr, no};
  yes->parent = branch;
  no->parent = branch;
  branch->branchMaySkipAllBodies = true;
  link(branch, loop);
  loop->loop = inLoop;
  inLoop->parent = loop;
  loop->loopBodyRunsAtLeastOnce = true;
  link(inLoop, lock);
  link(loop, tail);
  // A weak reference next to the owning next link from root to the same node. The reader refuses a
  // node that is linked twice by owning links, but a play reference does not count towards that.
  root->play = {play};
  // A one-way link: loop does not point back, and the entry is what keeps this node alive.
  removed->parent = loop;  // unlinked by dead-code removal: still names its old parent
  // A '#' parts the word placeholder from its JSON and "//" begins a comment on instruction lines.
  // Inside a wave name neither may act that way; the empty comment checked at the end confirms it
  // for "//".
  play->wavesPerDev = {"wave#1", "a//b"};
  play->deviceIndex = 1;
  play->config.channelMask = 3;
  play->config.hold = true;
  play->lengthReg = AsmRegister(6);
  play->length = 1024;
  inLoop->indexOffsetReg = AsmRegister(2);
  no->globalRate = 3;
  // Equals 3221225472, which is above the signed 32-bit maximum of 2147483647, so the value has to
  // travel as unsigned.
  removed->defaultPrecompFlags = 0xC0000000u;
  lock->wavesPerDev[0] = "w";
  lock->deviceIndex = 0;
  tail->trig = 5;

  // Read after the last node is made and before the text is read, so a change can only come from
  // writing or reading.
  const int nodeIds = Node::idCounter_;
  const std::string text = l.serialize();
  AsmList back = readBack(text);
  EXPECT_EQ(Node::idCounter_, nodeIds);
  expectSameEntries(l, back);
  expectNodesWired(back);
  // This also covers node fields with no check of their own below, such as length, globalRate,
  // trig and the config.
  EXPECT_EQ(back.serialize(), text);

  auto node = [&](std::size_t i) { return back.entries[i].node; };
  EXPECT_EQ(node(0)->next, node(2));
  ASSERT_EQ(node(3)->branches.size(), 3u);
  EXPECT_EQ(node(3)->branches[0], node(4));
  EXPECT_EQ(node(3)->branches[1], nullptr);
  EXPECT_EQ(node(3)->branches[2], node(5));
  EXPECT_EQ(node(7)->loop, node(8));
  EXPECT_EQ(node(8)->next, node(9));
  EXPECT_EQ(node(9)->parent.lock(), node(8));
  EXPECT_EQ(node(0)->play.at(0).lock(), node(2));
  EXPECT_EQ(node(11)->parent.lock(), node(7));
  EXPECT_EQ(node(2)->wavesPerDev, (std::vector<Node::WaveName>{"wave#1", "a//b"}));
  EXPECT_EQ(back.entries[2].instruction.comment, "");
}

// Long lines and bytes beyond ASCII where the text allows them: names, comments, node JSON.
TEST(AsmListText, LongAndNonAsciiContentRoundTrips) {
  Asm::createUniqueID(true);
  AsmList l;
  const std::string longLabel(100000, 'l');
  l.append(label(longLabel));
  // The literal is split after \x9f because a hex escape takes in as many hex digits as follow,
  // and the letter e would be one of them. The comment also holds a second "//", which has to stay
  // part of it.
  l.append(entry({Cmd::addi, {}, 1, -1, 0, {2}, "", "Gr\xc3\xbc\xc3\x9f" "e // " + std::string(1 << 20, 'c')}));
  l.append(placeholder(T::play));
  l.entries.back().node->wavesPerDev = {"w\xc3\xa4ve#1//" + std::string(1 << 20, 'w')};
  l.append(entry({Cmd::jmp, {}, -1, -1, -1, {}, longLabel}, true));
  const std::string text = l.serialize();
  AsmList back = readBack(text);
  expectSameEntries(l, back);
  // Needed because expectSameEntries looks only at whether a node is present, not at its wave
  // names.
  EXPECT_EQ(back.entries[2].node->wavesPerDev, l.entries[2].node->wavesPerDev);
  EXPECT_EQ(back.serialize(), text);
}

// Two entries may hold one node (list copies share nodes); reading keeps them sharing it.
TEST(AsmListText, SharedNodeStaysShared) {
  Asm::createUniqueID(true);
  AsmList l;
  l.append(placeholder(T::load));
  l.append(placeholder(T::play));
  link(l.entries[0].node, l.entries[1].node);
  // The copied entry points to the same node, so two placeholder lines are written from one object
  // and carry the same nodeId.
  l.append(l.entries[1]);
  AsmList back = readBack(l.serialize());
  ASSERT_EQ(back.entries.size(), 3u);
  // Compares pointers, not contents: two equal but separate nodes would fail here.
  EXPECT_EQ(back.entries[1].node, back.entries[2].node);
  EXPECT_EQ(back.entries[0].node->next, back.entries[1].node);
}

TEST(AsmListText, FlagsByDefaultAndMarker) {
  struct Case {
    std::string line;
    Cmd cmd;
    bool disableOpt;
  };
  // Covers the marker on an instruction, on a label, behind a comment, and on an err line that has
  // the flag anyway. The placeholder has no incomingCwvf key and an empty wave list, and the
  // reader accepts both; it stays without the flag.
  const std::vector<Case> cases{
      {"\tbrz R2, l #disableOpt", Cmd::brz, true},
      {"\tbrz R2, l", Cmd::brz, false},
      {"\tmsg hi", Cmd::msg, true},
      {"\terr \"x\" #disableOpt", Cmd::err, true},
      {"l: #disableOpt", Cmd::label, true},
      {"\tnop // c #disableOpt", Cmd::nop, true},
      {"placeholder # " + std::string(R"({"nodeId":0,"asmId":0,"wavesPerDev":[],"deviceIndex":-1,)"
                                      R"("type":"load","length":0,"lengthReg":-1,"indexOffsetReg":-1,)"
                                      R"("tableIndex":-1,"play":[],"next":-1,"branches":[],"loop":-1,)"
                                      R"("parent":-1,"globalRate":-1,"defaultPrecompFlags":0,)"
                                      R"("loopBodyRunsAtLeastOnce":false,"branchMaySkipAllBodies":false,)"
                                      R"("trig":0,"config":)") +
           kDefaultConfig + R"(,"currentCwvf":)" + kDefaultConfig + "}",
       Cmd::none, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.line);
    AsmList back = readBack(c.line + "\n");
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].instruction.command, c.cmd);
    EXPECT_EQ(back.entries[0].disableOpt, c.disableOpt);
    // For the nop line the comment has to be "c" alone, with the marker and the space before it
    // gone.
    EXPECT_EQ(back.entries[0].instruction.comment, c.cmd == Cmd::nop ? "c" : "");
  }
}

// Text the writer never makes but the assembler syntax allows.
TEST(AsmListText, OperandForms) {
  // Nine lines give nine entries, though not one each: the first yields a label and an
  // instruction, and the block comment spreads over two lines before wwvf. Mnemonics and registers
  // are taken in either case and come out in one form, and 0x1F is written back as 31.
  AsmList back = readBack(
      "a: brz R2, a // back\n"
      "\tADDI r1, R0, 0x1F\n"
      "/* block\n"
      " still comment */ wwvf\n"
      "\tcwvf 4294967295\n"
      "\tst R1, -2147483648\n"
      "\tmsg R3\n"
      "\tmsg 12\n"
      "\tmsg\n");
  // The 15 spaces bring the comment to the usual column: "brz R2, a" takes 9 of the 24 characters.
  std::vector<std::string> want{"a:",         "\tbrz R2, a" + std::string(15, ' ') + "// back", "\taddi R1, R0, 31",
                                "\twwvf",     "\tcwvf -1",                    "\tst R1, -2147483648",
                                "\tmsg R3",   "\tmsg 12",                     "\tmsg "};
  ASSERT_EQ(back.entries.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(back.entries[i].instruction.str(true), want[i]) << i;
  EXPECT_EQ(back.entries[1].instruction.comment, "back");
  // Values are read as signed numbers with the same 32 bits.
  EXPECT_EQ(back.entries[4].instruction.immediates.at(0), Immediate(-1));
}

// Reads text that should be refused and returns the exception's message followed by what was
// printed to stdout, so a case can look for its words in either place. If nothing was thrown, the
// fixed reply drops the printed output.
std::string failureText(std::string const& text) {
  testing::internal::CaptureStdout();
  std::string what;
  try {
    readBack(text);
  } catch (std::exception const& e) {
    what = e.what();
  }
  // Comes after the catch so that capturing ends on both paths; gtest allows one stdout capture at
  // a time.
  const std::string out = testing::internal::GetCapturedStdout();
  if (what.empty()) return "<no exception>";
  return what + "\n" + out;
}

// Builds the JSON of one node without its link keys, which the overrides have to supply, so they
// cannot be empty. They go last, and the "wrong kind" case depends on that: it repeats "length"
// with a string, and is refused only if the later value counts.
std::string nodeJson(std::string const& overrides, std::string const& type = "load") {
  return R"({"nodeId":0,"asmId":0,"wavesPerDev":[""],"deviceIndex":-1,"type":")" + type +
         R"(","length":0,"lengthReg":-1,"indexOffsetReg":-1,"tableIndex":-1,"play":[],"globalRate":-1,)"
         R"("defaultPrecompFlags":0,"loopBodyRunsAtLeastOnce":false,"branchMaySkipAllBodies":false,"trig":0,)"
         R"("config":)" +
         kDefaultConfig + R"(,"currentCwvf":)" + kDefaultConfig + "," + overrides + "}";
}

std::string withIds(int nodeId, int asmId, std::string const& links) {
  std::string j = nodeJson(links);
  // The count 10 is the length of "nodeId":0 with its quotes, and 9 below that of "asmId":0. Both
  // have to match what nodeJson writes, for otherwise the replacement eats into the next key or
  // throws when nothing is found.
  j.replace(j.find(R"("nodeId":0)"), 10, "\"nodeId\":" + std::to_string(nodeId));
  j.replace(j.find(R"("asmId":0)"), 9, "\"asmId\":" + std::to_string(asmId));
  return "placeholder # " + j + "\n";
}

// -1 means no link, but the keys themselves are required: a node that leaves out parent is
// refused.
const std::string kNoLinks = R"("next":-1,"branches":[],"loop":-1,"parent":-1)";

// The cases run from tokens and syntax through the JSON of a single node to the links between
// nodes. Next, loop and branches own their targets, so a cycle among them would keep its nodes
// alive for good, and a node may have one owner only. Parent links are weak but may not form a
// ring either.
TEST(AsmListText, MalformedTextIsRefused) {
  struct Case {
    std::string name;
    std::string text;
    std::string says;
  };
  // A valid line in itself; the truncated case cuts it in half.
  const std::string full = withIds(0, 0, kNoLinks);
  // The number cases sit one past what OperandForms accepts: 4294967296 after 4294967295, and
  // -2147483649 after -2147483648. The NUL case gives its length, 8, since the string would
  // otherwise stop at the NUL. The missing key case removes 11 characters after the brace,
  // "nodeId":0 and its comma. A placeholder line inside a block comment is still read as one, so
  // bad JSON there is an error.
  const std::vector<Case> cases{
      {"unknown mnemonic", "\tfoo R1\n", "Assembler Error (line: 1): unknown command: foo"},
      {"stray character", "\tnop\n\taddi R1, R0, $\n", "(line: 2): Unexpected character"},
      {"truncated operands", "\taddi R1,\n",
       "syntax error, unexpected end of file, expecting REGISTER or STRING or NUMBER"},
      {"missing comma", "\taddi R1 R2\n", "syntax error, unexpected REGISTER, expecting end of file"},
      {"lone number", "5\n", "syntax error, unexpected NUMBER, expecting end of file"},
      {"bad register", "\taddi R99999999999, R0, 1\n", "register number out of range: R99999999999"},
      {"wide number", "\taddi R1, R0, 4294967296\n", "number out of range: 4294967296"},
      {"wide negative", "\taddi R1, R0, -2147483649\n", "number out of range: -2147483649"},
      {"label twice", "a:\n\tnop\na:\n", "(line: 3): label a defined multiple times"},
      {"comment end", "*/\n", "unexpected token '*/'"},
      {"NUL and high bytes", std::string("\tnop \0\xff\n", 8), "Unexpected character"},
      {"second hash", "placeholder # {\"a\":1} # x\n", "line needs to contain exactly one '#' character"},
      {"no json", "placeholder #\n", "line 1: placeholder node is not JSON"},
      {"placeholder inside a block comment", "/*\nplaceholder # {bad}\n*/\n", "line 2: placeholder node is not JSON"},
      {"truncated json", full.substr(0, full.size() / 2) + "\n", "placeholder node is not JSON"},
      {"deep json", "placeholder # " + std::string(100000, '[') + "\n", "placeholder node is not JSON"},
      {"json array", "placeholder # [1]\n", "placeholder node: "},
      {"missing key", "placeholder # " + nodeJson(kNoLinks).replace(1, 11, "") + "\n", "placeholder node: "},
      {"unknown kind", "placeholder # " + nodeJson(kNoLinks, "unknown") + "\n",
       "placeholder node: unordered_map::at: key not found"},
      {"wrong kind", "placeholder # " + nodeJson(R"("length":"x",)" + kNoLinks) + "\n", "placeholder node: "},
      {"missing link key", withIds(0, 0, R"("next":-1,"branches":[],"loop":-1)"), "placeholder node links: "},
      {"fractional link", withIds(0, 0, R"("next":1.5,"branches":[],"loop":-1,"parent":-1)"),
       "placeholder node links: "},
      {"entry past the end", "\tnop\n" + withIds(0, 5, kNoLinks),
       "line 2: schedule node 0 names entry 5, but the text holds 2 entries"},
      {"negative entry", withIds(0, -1, kNoLinks), "names entry -1"},
      {"next to itself", withIds(3, 0, R"("next":3,"branches":[],"loop":-1,"parent":-1)"),
       "schedule node 3 lies on a cycle"},
      {"two-node cycle",
       withIds(1, 0, R"("next":2,"branches":[],"loop":-1,"parent":2)") +
           withIds(2, 1, R"("next":-1,"branches":[],"loop":1,"parent":1)"),
       "lies on a cycle"},
      {"held twice",
       withIds(1, 0, R"("next":3,"branches":[],"loop":-1,"parent":-1)") +
           withIds(2, 1, R"("next":-1,"branches":[3],"loop":-1,"parent":-1)") + withIds(3, 2, kNoLinks),
       "schedule node 3 is linked more than once"},
      {"parent cycle",
       withIds(1, 0, R"("next":-1,"branches":[],"loop":-1,"parent":2)") +
           withIds(2, 1, R"("next":-1,"branches":[],"loop":-1,"parent":1)"),
       "is its own ancestor"},
      {"operand after label", "\tjmp a, 5\n", "line 1: operand after the label operand of jmp"},
      {"register after values", "\taddi R1, 5, R2\n", "register operand out of order in addi"},
      {"two labels", "\tjmp a, b\n", "more than one label operand in jmp"},
      {"a mnemonic of 1 MB", "\tnop\n\t" + std::string(1 << 20, 'q') + "\n", "(line: 2): unknown command: qqqq"},
      {"a line of 100000 commas", "\tnop " + std::string(100000, ',') + "\n",
       "syntax error, unexpected ',', expecting end of file"},
      {"non-ASCII mnemonic", "\t\xe6\x97\xa5 R1\n", "(line: 1): Unexpected character"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = failureText(c.text);
    // Looks for a part of the text only, so a case can leave out the wording around it; the full
    // text is shown on failure.
    EXPECT_NE(got.find(c.says), std::string::npos) << got;
  }
}

TEST(AsmListText, SyntaxErrorsReportEveryLine) {
  const std::string got = failureText("\tfoo\n\tnop\n\tbar R1\n");
  EXPECT_EQ(got,
            "Syntax error while assembling machine code\n"
            "Assembler Error (line: 1): unknown command: foo\n"
            "Assembler Error (line: 3): unknown command: bar\n\n");
}

// An unknown node number is reported but not refused, unlike a cycle or a double link. The link
// stays null and the list is still returned. The -1 in branches prints nothing, since it is the
// normal way to write an empty link.
TEST(AsmListText, UnknownNodeLinksStayEmpty) {
  testing::internal::CaptureStdout();
  AsmList back = readBack(withIds(0, 0, R"("next":99,"branches":[-1],"loop":-1,"parent":-1)"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "attempting to install ptr to  node 99 which is not present.\n");
  ASSERT_EQ(back.entries.size(), 1u);
  EXPECT_EQ(back.entries[0].node->next, nullptr);
  // One null element, not an empty vector: the slot is kept.
  EXPECT_EQ(back.entries[0].node->branches, std::vector<Node::Ptr>{nullptr});
}

TEST(AsmListText, WritingRefusals) {
  Asm::createUniqueID(true);
  AsmList l;
  l.append(placeholder(T::play));
  // The list has a single entry with id 0, so 999 has no position to be written and the lookup
  // throws.
  l.entries[0].node->asmId = 999;
  EXPECT_THROW(l.serialize(), std::out_of_range);

  AsmList broken;
  // Written as it stands, the line break would end the msg line and the rest would be read as a
  // placeholder of its own, so the writer throws instead.
  broken.append(entry({Cmd::msg, {}, -1, -1, -1, {"a\nplaceholder # {}"}}));
  EXPECT_THROW(broken.serialize(), std::invalid_argument);
}

TEST(AsmListPrint, Lines) {
  Asm::createUniqueID(true);
  AsmList l;
  std::ostringstream none;
  // An empty list prints nothing, not even a prefix.
  l.print(true, none, true);
  EXPECT_EQ(none.str(), "");

  l.append(label("loop_3"));
  l.entries.back().line = 0;
  l.append(entry({Cmd::addi, {}, 3, -1, 0, {5}, "", "c"}));
  l.entries.back().line = 7;
  l.append(placeholder(T::play));
  l.entries.back().line = 1234;
  // The entry's id and the node's asmId are changed together, so the prefix and the node text both
  // show 12. The counter is not touched: the next entry still draws 3.
  l.entries.back().id = 12;
  l.entries.back().node->asmId = 12;
  l.append(entry({Cmd::none}));
  l.entries.back().line = 8;

  struct Case {
    bool showPlaceholders;
    bool withPrefix;
    std::string text;
  };
  // The prefix pads line and id to three places, and a wider number such as 1234 is printed in
  // full. Turning placeholders off blanks the text of the placeholder and of the removed
  // instruction but keeps their lines, whereas serialize drops the removed one.
  const std::vector<Case> cases{
      {true, true,
       "  0 (  0): loop_3:\n"
       "  7 (  1): \taddi R3, R0, 5          // c\n"
       "1234 ( 12): // placeholder: Node (asm id 12, type play)\n"
       "  8 (  3): // <empty command>\n"},
      {false, true,
       "  0 (  0): loop_3:\n"
       "  7 (  1): \taddi R3, R0, 5          // c\n"
       "1234 ( 12): \n"
       "  8 (  3): \n"},
      {true, false,
       "loop_3:\n"
       "\taddi R3, R0, 5          // c\n"
       "// placeholder: Node (asm id 12, type play)\n"
       "// <empty command>\n"},
  };
  for (auto const& c : cases) {
    std::ostringstream os;
    l.print(c.showPlaceholders, os, c.withPrefix);
    EXPECT_EQ(os.str(), c.text);
  }

  // A placeholder whose node the dead-code pass unlinked still shows it.
  auto parent = std::make_shared<Node>(T::load, 0, 1);
  // Gives the node a parent to be unlinked from. The entry still owns the node after the removal,
  // so the listing can go on describing it.
  link(parent, l.entries[2].node);
  Node::remove(l.entries[2].node);
  std::ostringstream os;
  l.print(true, os, false);
  EXPECT_NE(os.str().find("// placeholder: Node (asm id 12, type play)"), std::string::npos);
}

}  // namespace
}  // namespace kavr
