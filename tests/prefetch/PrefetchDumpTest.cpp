// The schedule-tree dump: the line of every node kind with its pass state, the bracketed
// suppress prefix, the indentation of bodies, and the stream left as it was found.
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/LogCapture.hpp"
#include "prefetch/PrefetchFixture.hpp"

namespace kavr {
namespace {

using test::Pass;
using test::PlayArgs;
using test::NodePtr;
using test::T;
using testing::LogCapture;

std::string dump(const Prefetch& pass, const NodePtr& node = nullptr, int indent = 0) {
  ::testing::internal::CaptureStdout();
  pass.print(node, indent);
  return ::testing::internal::GetCapturedStdout();
}

// Every node of the tree below n.
void collect(const NodePtr& n, std::vector<NodePtr>& out) {
  for (auto m = n; m; m = m->next) {
    out.push_back(m);
    for (const auto& b : m->branches) collect(b, out);
    collect(m->loop, out);
  }
}

// A tree of every kind with hand-set states: "a" is 100 samples, 224 bytes on the device.
struct Scene {
  explicit Scene(bool direct = false) : p(AwgDeviceType::taldrumSg, 1, direct) {
    p.wave("a", 100);
    p.wave("b", 40, 2);
    load = p.indexLoad("a");
    play = p.play("a", PlayArgs{.rate = -1, .suppress = 0x3FFF0});
    branch = p.branch();
    auto loop = p.loop(), emptyLoop = p.loop();
    const std::vector<NodePtr> inBodies{p.setvar(5), p.rate(4), p.prefetch("b"), p.unlock("a"),
                                        p.node(T::sync_dravona)};
    Pass::bodies(branch, {{inBodies[0]}, {}, {inBodies[1], inBodies[2]}});
    Pass::body(loop, {inBodies[3], inBodies[4]});
    p.program({load, play, branch, loop, emptyLoop, p.precomp(2), p.node(T::sync_pontra), p.node(T::awg_ready),
               p.lock("b"), p.zero()});
    int id = 1;
    for (auto n = p.root; n; n = n->next) n->asmId = id++;
    for (const auto& n : inBodies) n->asmId = id++;
    pass = std::make_unique<Prefetch>(p.make());
    std::vector<NodePtr> all;
    collect(p.root, all);
    for (const auto& n : all) pass->state(n);
    // The load fetches "a" into a slot at 4096 through R3 (its direct address in R9); the
    // play keeps it ready afterwards.
    auto& ls = pass->state(load);
    ls.slot = std::make_shared<Cache::Pointer>();
    ls.slot->address = 4096;
    ls.cacheAddressReg = AsmRegister(3);
    ls.directAddressReg = AsmRegister(9);
    ls.budget = 0xFFFFFFFFu;
    load->play.push_back(play);
    play->load = load;
    play->globalRate = 2;
    play->config.precompFlags = 1;
    auto& ps = pass->state(play);
    ps.cacheAddressReg = AsmRegister(3);
    ps.directAddressReg = AsmRegister(9);
    ps.playState = Cache::PointerState::ready;
    ps.segments = 2;
  }

  Pass p;
  NodePtr load, play, branch;
  std::unique_ptr<Prefetch> pass;
};

const std::string z = "[       0]";

TEST(PrefetchDump, EveryKind) {
  Scene s;
  const std::string expected =
      z + "load asmID 1\n" +
      // "a" is loaded and its play keeps the slot ready: 224 bytes in use
      z + "load a (1) @ 4096 with R3 asmID 2 pointing to asmID 3 (224,4294967295)\n" +
      "[   3fff0]play a (2) @ 4096 (load-asmID 2) with R3 asmID 3 rate -1 globalRate 2 precompFlags 1\n" +
      z + "branch\n" +
      z + "  setvar  R5 asmID 12\n" +
      // the empty second body is skipped; the third opens with ten blanks and the indentation
      std::string(10, ' ') + "branch\n" +
      z + "  rate 4\n" +
      z + "  plainload b (1) with R0 asmID 14\n" +
      z + "loop\n" +
      z + "  unlock a\n" +
      z + "  sync_dravona\n" +
      // a loop without a body writes only its prefix
      z + z + "setPrecomp 0\n" +
      z + "sync_pontra asmID 8\n" +
      z + "awg_ready asmID 9\n" +
      z + "lock b\n" +
      z + "play\n";
  EXPECT_EQ(dump(*s.pass), expected);
}

TEST(PrefetchDump, RegisterFollowsTheCacheMode) {
  Scene direct(true);
  const std::string out = dump(*direct.pass, direct.load);
  EXPECT_NE(out.find("load a (1) @ 4096 with R9 asmID 2"), std::string::npos) << out;
  EXPECT_NE(out.find("play a (2) @ 4096 (load-asmID 2) with R9 asmID 3"), std::string::npos) << out;

  // A table entry shows the cache register in either mode.
  Scene table(true);
  table.play->type = T::table;
  const std::string t = dump(*table.pass, table.play);
  EXPECT_EQ(t.substr(0, t.find('\n') + 1),
            "[   3fff0]table a (2) @ 4096 (load-asmID 2) with R3 asmID 3 rate -1 globalRate 2 precompFlags 1\n");
}

TEST(PrefetchDump, SlotsPlaysAndUsedCache) {
  Scene s;
  // The play's own slot comes before the load's; a play that went is left out of the list.
  auto& ps = s.pass->state(s.play);
  ps.slot = std::make_shared<Cache::Pointer>();
  ps.slot->address = 8192;
  ps.playState = Cache::PointerState::free;
  ps.segments = 1;
  {
    auto gone = std::make_shared<Node>(T::play, 99, 1);
    s.load->play.push_back(gone);
  }
  s.pass->state(s.load).slot.reset();
  const std::string out = dump(*s.pass, s.load);
  // "a" is loaded and given back: 224 - 224 = 0
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "[       0]load a (1) with R3 asmID 2 pointing to asmID 3 (0,4294967295)\n");
  const auto second = out.substr(out.find('\n') + 1);
  EXPECT_EQ(second.substr(0, second.find('\n') + 1),
            "[   3fff0]play a (1) @ 8192 (load-asmID 2) with R3 asmID 3 rate -1 globalRate 2 precompFlags 1\n");

  // A net release shows as the unsigned 32-bit value; a load without plays has no list.
  s.load->play.clear();
  s.pass->state(s.load).segments = 2;
  const std::string released = dump(*s.pass, s.load);
  EXPECT_EQ(released.substr(0, released.find('\n') + 1),
            "[       0]load a (2) with R3 asmID 2(4294967184,4294967295)\n");
}

TEST(PrefetchDump, IndentationAndNesting) {
  Pass p;
  p.wave("a", 64);
  auto outer = p.loop(), inner = p.branch();
  Pass::bodies(inner, {{p.rate(1)}, {p.rate(2)}});
  Pass::body(outer, {inner, p.rate(3)});
  p.program({outer, p.rate(4)});
  auto pass = p.make();
  const std::string expected = z + "loop\n" + z + "  branch\n" + z + "    rate 1\n" + std::string(12, ' ') + "branch\n" + z +
                               "    rate 2\n" + z + "  rate 3\n" + z + "rate 4\n";
  EXPECT_EQ(dump(pass, outer), expected);
  // A start below the root with its own indentation.
  EXPECT_EQ(dump(pass, outer->next, 4), z + "    rate 4\n");
}

TEST(PrefetchDump, EmptyRootAndUnknownKinds) {
  Pass p;
  p.program({p.rate(1), p.rate(2)});
  auto pass = p.make();
  pass.root.reset();
  EXPECT_EQ(dump(pass), "");

  Pass q;
  auto odd = q.node(static_cast<T>(0x400));
  q.program({q.rate(1), odd, q.rate(2)});
  auto pass2 = q.make();
  // The chain ends at the unknown node, whose prefix is all it shows; the log tells why.
  LogCapture log;
  EXPECT_EQ(dump(pass2), "[       0]load asmID " + std::to_string(q.root->asmId) + "\n[       0]rate 1\n[       0]");
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Unknown Node::NodeType with code 1024."});
}

TEST(PrefetchDump, StreamStateIsKept) {
  Scene s;
  std::cout << std::hex;
  ::testing::internal::CaptureStdout();
  s.pass->print(s.load, 0);
  std::cout << 255;
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::cout << std::dec;
  // addresses and budgets stay decimal in a stream left in hexadecimal
  EXPECT_NE(out.find("@ 4096"), std::string::npos) << out;
  EXPECT_NE(out.find(",4294967295)"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 2), "ff");

  ::testing::internal::CaptureStdout();
  s.pass->print(s.load, 0);
  std::cout << 255;
  const std::string dec = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(dec.substr(dec.size() - 3), "255");
}

TEST(PrefetchDump, AddressOutputIsDecimalText) {
  std::ostringstream os;
  os << std::hex << MemSize32(4096) << " " << std::setw(6) << MemSize32(12) << "|" << std::left << std::setw(4)
     << Address32(7) << "|" << 255;
  EXPECT_EQ(os.str(), "4096     12|7   |ff");
}

}  // namespace
}  // namespace kavr
