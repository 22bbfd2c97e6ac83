// The fill-in of waveform nodes: the instruction runs of loads, prefetches, plays, dummy plays,
// table entries and segmented plays, for nodes whose slots and registers a test sets by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "prefetch/Prefetch.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

using T = Node::NodeType;

// Holds what a Prefetch is built from and hand-made nodes for it. The order of use is fixed:
// wave() first, then make(), which builds the table and the pass, and only then load() and
// playOf(), which need both.
struct Fill {
  explicit Fill(AwgDeviceType type, bool direct = false, int devices = 1)
      : constants(getDeviceConstants(type)),
        front(std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path())) {
    // The configuration is completed before AsmCommands and, in make(), the pass receive it.
    config.deviceType = type;
    config.deviceCount = devices;
    config.directCache = direct;
    config.fifoPlayMode = constants.fifoPlayMode;
    commands = std::make_shared<AsmCommands>(config, front, [](const std::string&) {});
    root = commands->asmLoadPlaceholder().node;
  }

  // A waveform of `samples` per channel at `address`.
  void wave(const std::string& name, std::size_t samples, std::uint16_t channels, std::uint32_t address) {
    front->newWaveform(name, Signal(std::vector<double>(samples * channels, 0.0), channels), "test", {});
    // The table that holds the final records does not exist yet, so the address is kept here until
    // make() can set it.
    addresses[name] = address;
  }

  // Builds the table from the waveforms added so far; a later wave() would not reach it.
  Prefetch& make() {
    table = std::make_shared<WavetableIR>(*front, constants, 0, 0, boost::filesystem::path(),
                                          std::weak_ptr<CancelCallback>());
    for (const auto& [name, address] : addresses) table->getWaveformByName(name)->globalAddress = address;
    pass = std::make_unique<Prefetch>(config, constants, commands, root, table, [](const std::string&) {},
                                      std::weak_ptr<CancelCallback>());
    // Register 0 always reads zero: the test's registers start above it.
    while (Resources::getRegisterNumber() == 0) {
    }
    // The order of these draws matters to lines(): the named registers come first and base last,
    // so a register drawn afterwards by the pass has a number above base and can be shown relative
    // to it.
    dA = AsmRegister(Resources::getRegisterNumber());
    cA = AsmRegister(Resources::getRegisterNumber());
    x = AsmRegister(Resources::getRegisterNumber());
    base = Resources::getRegisterNumber();
    return *pass;
  }

  // A node for device 0. Without a waveform name its wavesPerDev entry is left as constructed, as
  // for a setvar.
  std::shared_ptr<Node> node(T type, const std::string& wave = "") {
    auto n = std::make_shared<Node>(type, AsmList::Asm::createUniqueID(), config.deviceCount);
    n->deviceIndex = 0;
    if (!wave.empty()) n->wavesPerDev[0] = wave;
    return n;
  }

  // A load with the given slot, sharing its address registers with `play`.
  std::shared_ptr<Node> load(const std::string& wave, std::uint32_t slotAddress, std::uint32_t slotSize,
                             std::uint32_t halfCount = 1, std::uint32_t mask = 0) {
    auto l = node(T::load, wave);
    auto slot = std::make_shared<Cache::Pointer>();
    slot->address = slotAddress;
    slot->size = slotSize;
    slot->halfCount = halfCount;
    slot->mask = mask;
    // The record comes from the table, so make() must have run and the name must have been given
    // to wave().
    slot->waveform = table->getWaveformByName(wave);
    // The registers go into the state the pass keeps for the node, not into the node: filling
    // reads them from there, where register allocation would otherwise have put them.
    auto& st = pass->state(l);
    st.slot = slot;
    st.directAddressReg = dA;
    st.cacheAddressReg = cA;
    return l;
  }
  // Links play and load in both directions and gives them the same registers. The links do not
  // keep the nodes alive, so the caller holds on to both while the pass works.
  std::shared_ptr<Node> playOf(const std::shared_ptr<Node>& l, const std::string& wave) {
    auto p = node(T::play, wave);
    p->load = l;
    l->play.push_back(p);
    auto& st = pass->state(p);
    st.directAddressReg = dA;
    st.cacheAddressReg = cA;
    return p;
  }

  // The entries as listing lines, with the test's registers named and fresh ones r1, r2, ...
  std::vector<std::string> lines(const AsmList& list) const {
    // Register numbers depend on what was drawn before, so the expected lines cannot contain them.
    // Names and relative numbers make the texts the same on each run.
    std::map<std::string, std::string> names{{"R" + std::to_string(dA.number), "dA"},
                                             {"R" + std::to_string(cA.number), "cA"},
                                             {"R" + std::to_string(x.number), "X"}};
    std::vector<std::string> out;
    for (const auto& e : list.entries) {
      std::string text = e.instruction.str(false);
      while (!text.empty() && (text.front() == '\t' || text.front() == ' ')) text.erase(0, 1);
      std::string renamed;
      for (std::size_t at = 0; at < text.size();) {
        if (text[at] == 'R' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
          // The whole number is read before the lookup; otherwise R12 could be taken for R1
          // followed by a 2.
          std::size_t end = at + 1;
          while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
          const std::string reg = text.substr(at, end - at);
          const int number = std::stoi(reg.substr(1));
          // The named registers are looked up first. Of the rest, those above base become
          // relative: with base 7, R9 shows as r2. Others, such as R0, keep their name.
          if (auto found = names.find(reg); found != names.end())
            renamed += found->second;
          else if (number > base)
            renamed += "r" + std::to_string(number - base);
          else
            renamed += reg;
          at = end;
          continue;
        }
        renamed += text[at++];
      }
      out.push_back(renamed);
    }
    return out;
  }

  AWGCompilerConfig config;
  // Declared before front, whose construction in the initializer list reads it: members are
  // initialized in the order of declaration.
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> front;
  std::shared_ptr<AsmCommands> commands;
  std::shared_ptr<Node> root;
  std::map<std::string, std::uint32_t> addresses;
  std::shared_ptr<WavetableIR> table;
  std::unique_ptr<Prefetch> pass;
  AsmRegister dA, cA, x;
  int base = 0;
};

using Lines = std::vector<std::string>;

// The register that reads as zero; as an operand it stands for "no register part".
AsmRegister R0() { return AsmRegister(0); }


TEST(PrefetchFill, PlayLengthsBeyondTheFieldGoThroughARegister) {
  Fill f(AwgDeviceType::dravona);
  auto& pass = f.make();
  // 0xFFFFF is the largest length written into the instruction itself. One more, 0x100000, is put
  // into a register as 256 * 4096 with a low part of 0.
  EXPECT_EQ(f.lines(pass.wvfImpl(f.dA, 0xFFFFF, false)), (Lines{"wvf dA, R0, 1048575"}));
  EXPECT_EQ(f.lines(pass.wvfImpl(f.dA, 0x100000, false)),
            (Lines{"addi r1, R0, 0", "addiu r1, r1, 256", "wvf dA, r1, 0"}));
  EXPECT_EQ(f.lines(pass.wvfImpl(f.dA, 64, true)), (Lines{"wvfi dA, R0, 64"}));
  // The register length is copied and doubled, from samples to bytes, so X itself is not changed.
  // The copy is r2 because the call with 0x100000 above already drew r1, and the numbering goes on
  // within one Fill.
  EXPECT_EQ(f.lines(pass.wvfRegImpl(R0(), f.x, false)), (Lines{"addi r2, X, 0", "ssl r2, r2", "wvf R0, r2, 0"}));
}

TEST(PrefetchFill, DummyPlayLengths) {
  Fill f(AwgDeviceType::pontra);
  auto& pass = f.make();
  EXPECT_EQ(f.lines(pass.wvfs(0, AsmRegister(-1), 0)), (Lines{"wvfs 0, R0, 0"}));
  // The instruction keeps the largest value it can hold and the register takes the rest: 1048575 +
  // 1 = 1048576.
  EXPECT_EQ(f.lines(pass.wvfs(1, f.x, 0)), (Lines{"wvfs 1, X, 0"}));
  // Beyond the field the rest of the length goes through a register.
  EXPECT_EQ(f.lines(pass.wvfs(0, AsmRegister(-1), 0x100000)), (Lines{"addi r1, R0, 1", "wvfs 0, r1, 1048575"}));
  // With two devices the register part is written in two steps, low and upper, even though the
  // upper part is 0.
  Fill grouped(AwgDeviceType::pontra, false, 2);
  auto& two = grouped.make();
  EXPECT_EQ(grouped.lines(two.wvfs(0, AsmRegister(-1), 0x100000)),
            (Lines{"addi r1, R0, 1", "addiu r1, r1, 0", "wvfs 0, r1, 1048575"}));
}

TEST(PrefetchFill, ClampToCache) {
  Fill normal(AwgDeviceType::taldrumSg);
  EXPECT_EQ(static_cast<std::uint32_t>(normal.make().clampToCache(0x100000)), 0xFFFFFu);
  Fill direct(AwgDeviceType::pontra, true);
  auto& pass = direct.make();
  // The values below hold for FIFO play mode, so the test stops if the device does not have it.
  ASSERT_TRUE(direct.config.fifoPlayMode);
  // 20000 is cut to the limit of 8192. 5000 is below the limit and is rounded up to whole lines of
  // 4096 bytes, which gives 8192 as well.
  EXPECT_EQ(static_cast<std::uint32_t>(pass.clampToCache(20000)), 8192u);
  EXPECT_EQ(static_cast<std::uint32_t>(pass.clampToCache(5000)), 8192u);
}


struct Filled {
  Lines lines;
  std::string error;
};

template <class F>
Filled runLines(F&& lines) {
  // An exception becomes a text in error with no lines, so a case in a table reports it and the
  // remaining cases still run.
  try {
    return {lines(), ""};
  } catch (const std::exception& e) {
    return {{}, e.what()};
  }
}

template <class F>
Filled run(Fill& f, F&& fill) {
  return runLines([&] { return f.lines(fill()); });
}

// The program root -> n -> n's next chain, one placeholder entry each, filled in: the lines
// each node's block holds, by node id (the program's first configuration word left out).
std::map<std::int32_t, Lines> fillBlocks(Fill& f, const std::shared_ptr<Node>& n) {
  // The given node is hung below the root, replacing what an earlier call put there. Its own next
  // chain stays and is filled in along with it.
  f.root->next = n;
  n->parent = f.root;
  AsmList list;
  // One entry per node with only the id set: the pass finds the node by that id and puts its
  // instructions in.
  for (auto k = f.root; k; k = k->next) {
    AsmList::Asm entry;
    entry.id = k->asmId;
    list.append(entry);
  }
  const AsmList filled = f.pass->fillInPlaceholders(list);
  std::map<std::int32_t, Lines> blocks;
  AsmList pending;
  // Without a program-wide configuration the first instruction is the initial configuration word,
  // which belongs to none of the tested nodes and is dropped below.
  bool first = !f.pass->hasGlobalConfig;
  for (const auto& e : filled.entries) {
    // A node's instructions stand before its own placeholder. On meeting one, everything gathered
    // since the placeholder before it is stored under its id and the gathering starts anew.
    if (e.instruction.command == Assembler::Command::none) {
      blocks[e.id] = f.lines(pending);
      pending.entries.clear();
    } else if (first) {
      first = false;
    } else {
      pending.append(e);
    }
  }
  return blocks;
}

// The lines of `n`'s own block.
Lines fillOne(Fill& f, const std::shared_ptr<Node>& n) { return fillBlocks(f, n)[n->asmId]; }

TEST(PrefetchFill, LoadsOfTheNormalCache) {
  struct Case {
    const char* title;
    std::uint32_t slotSize;
    std::uint32_t halfCount;
    bool indexed;
    std::uint16_t channels;
    bool hasNext;
    Lines expected;
  };
  // Address 8192 is that of the waveform and 4096 that of the slot. A streamed slot of 8192 bytes
  // gets its first half, 4096. A slot of the full 131072 is fetched as two times 65536, the second
  // at both addresses plus 65536. An index counts samples and is doubled to bytes once per channel
  // count step: one shift for one channel, two for two.
  const std::vector<Case> cases = {
      {"whole slot", 1024, 1, false, 1, true, {"addi dA, R0, 8192", "addi cA, R0, 4096", "prf dA, cA, 1024", "wprf"}},
      {"no node after it: the slot address is not loaded", 1024, 1, false, 1, false,
       {"addi dA, R0, 8192", "prf dA, cA, 1024", "wprf"}},
      {"streamed slot: the first half", 8192, 2, false, 1, true,
       {"addi dA, R0, 8192", "addi cA, R0, 4096", "prf dA, cA, 4096", "wprf"}},
      {"the whole cache in two halves", 131072, 1, false, 1, true,
       {"addi dA, R0, 8192", "addi cA, R0, 4096", "prf dA, cA, 65536", "addi r1, cA, 65536", "addi r2, dA, 65536",
        "wprf", "prf r2, r1, 65536", "wprf"}},
      {"indexed below the indexed minimum: wait, then all of it", 4095, 1, true, 1, true,
       {"addi dA, R0, 8192", "addi cA, R0, 4096", "addi r1, X, 0", "ssl r1, r1", "addr dA, r1", "wwvf",
        "prf dA, cA, 4095", "wprf"}},
      {"indexed at the minimum: half, no wait", 4096, 1, true, 1, true,
       {"addi dA, R0, 8192", "addi cA, R0, 4096", "addi r1, X, 0", "ssl r1, r1", "addr dA, r1", "prf dA, cA, 2048",
        "wprf"}},
      {"indexed two channels shift twice", 4096, 1, true, 2, true,
       {"addi dA, R0, 8192", "addi cA, R0, 4096", "addi r1, X, 0", "ssl r1, r1", "ssl r1, r1", "addr dA, r1",
        "prf dA, cA, 2048", "wprf"}},
      {"indexed streamed waits for the play first", 8192, 2, true, 1, true,
       {"addi dA, R0, 8192", "addi cA, R0, 4096", "wwvf", "addi r1, X, 0", "ssl r1, r1", "addr dA, r1",
        "prf dA, cA, 4096", "wprf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Fill f(AwgDeviceType::dravona);
    // The waveform has 64 samples in each case: the fetched amounts come from the slot sizes set
    // by hand, not from its length.
    f.wave("w", 64, c.channels, 8192);
    f.make();
    auto l = f.load("w", 4096, c.slotSize, c.halfCount);
    if (c.indexed) l->indexOffsetReg = f.x;
    // A following node makes the load set the slot address as well; a load at the end of the chain
    // leaves cA alone.
    if (c.hasNext) l->next = f.node(T::setvar);
    const Filled r = runLines([&] { return fillOne(f, l); });
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.lines, c.expected);
  }
}

TEST(PrefetchFill, LoadsWithoutSlotOrSizeEmitNothing) {
  Fill f(AwgDeviceType::dravona);
  f.wave("w", 64, 1, 8192);
  f.make();
  // A slot of size 0 is there but has nothing to fetch, while the second node has no slot at all.
  // Both give an empty block.
  auto empty = f.load("w", 0, 0);
  EXPECT_EQ(runLines([&] { return fillOne(f, empty); }).lines, Lines{});
  auto noSlot = f.node(T::load, "w");
  EXPECT_EQ(runLines([&] { return fillOne(f, noSlot); }).lines, Lines{});
}

TEST(PrefetchFill, DirectModeLoadsPrefetchOnlyWhatTheCacheHolds) {
  Fill f(AwgDeviceType::pontra, true);
  // 8192 samples are 16384 bytes, twice what one prefetch may ask for here, so the expected amount
  // is cut to 8192.
  f.wave("w", 8192, 1, 8192);
  f.make();
  auto cached = f.load("w", 0, 16384);
  f.pass->state(cached).fullyCached = true;
  EXPECT_EQ(runLines([&] { return fillOne(f, cached); }).lines, (Lines{"addi dA, R0, 8192", "prf dA, R0, 8192"}));
  auto uncached = f.load("w", 0, 16384);
  // When the waveform is not fully cached, the load only sets its address, which the play still
  // needs.
  EXPECT_EQ(runLines([&] { return fillOne(f, uncached); }).lines, (Lines{"addi dA, R0, 8192"}));
}

TEST(PrefetchFill, PlainLoads) {
  Fill f(AwgDeviceType::pontra, true);
  f.wave("w", 256, 2, 8192);
  f.make();
  auto whole = f.node(T::plainload, "w");
  // A plain load has no slot and does not go through load(), so its one register is set here.
  f.pass->state(whole).directAddressReg = f.dA;
  // FIFO play mode prefetches whole cache lines.
  EXPECT_EQ(runLines([&] { return fillOne(f, whole); }).lines, (Lines{"addi dA, R0, 8192", "prf dA, R0, 4096"}));
  auto part = f.node(T::plainload, "w");
  part->indexOffsetReg = f.x;
  // 100 samples of two channels are 400 bytes and the whole waveform is 1024; both round up to one
  // line of 4096. The index is shifted twice, giving 4 bytes per sample of both channels.
  part->length = 100;
  f.pass->state(part).directAddressReg = f.dA;
  EXPECT_EQ(runLines([&] { return fillOne(f, part); }).lines,
            (Lines{"addi dA, R0, 8192", "addi r1, X, 0", "ssl r1, R0", "ssl r1, R0", "addr dA, r1", "prf dA, R0, 4096"}));
}


// The block of a play that follows its load, with the program-wide configuration set so that no
// word of its own precedes it.
Filled fillPlay(Fill& f, const std::shared_ptr<Node>& load, const std::shared_ptr<Node>& play) {
  f.pass->hasGlobalConfig = true;
  // The load is filled in first and draws its registers before the play does. This is why the
  // expected lines of plays start at r2 or r3 instead of r1.
  load->next = play;
  play->parent = load;
  return runLines([&] { return fillBlocks(f, load)[play->asmId]; });
}

TEST(PrefetchFill, PlaysOfALoadedSlot) {
  struct Case {
    const char* title;
    AwgDeviceType type;
    std::size_t samples;
    std::uint16_t channels;
    std::uint32_t slotSize;
    bool indexed;
    std::int32_t length;
    bool front;
    std::int32_t segments;
    Lines expected;  // the play's lines, after the load's
  };
  // Sizes in bytes: 65536 samples of one channel are 131072, played as two halves of 65536; 1000
  // samples of two channels are 4000. With the loads at the front the index is added to the cache
  // address at the play. Otherwise the load has already applied it, and in a large slot the play
  // fetches the second 2000 bytes itself, behind the first.
  const std::vector<Case> cases = {
      {"plain play of the whole waveform", AwgDeviceType::dravona, 64, 1, 128, false, 0, false, 1, {"wvf cA, R0, 128"}},
      {"the whole memory in two plays", AwgDeviceType::dravona, 65536, 1, 131072, false, 0, false, 1,
       {"wvf cA, R0, 65536", "addi r3, cA, 65536", "wvf r3, R0, 65536"}},
      {"all loads at the front: no segment division without streaming", AwgDeviceType::dravona, 64, 1, 128, false, 0,
       true, 3, {"wvf cA, R0, 128"}},
      {"indexed two channels at the front", AwgDeviceType::dravona, 4096, 2, 16384, true, 1000, true, 1,
       {"addi r2, X, 0", "ssl r2, r2", "ssl r2, r2", "addr r2, cA", "wvf r2, R0, 4000"}},
      {"indexed in a small slot", AwgDeviceType::dravona, 4096, 2, 4000, true, 1000, false, 1, {"wvf cA, R0, 4000"}},
      {"indexed in a large slot: two halves", AwgDeviceType::dravona, 4096, 2, 16384, true, 1000, false, 1,
       {"wvf cA, R0, 2000", "addi r2, dA, 2000", "addi r3, cA, 2000", "prf r2, r3, 2000", "wprf",
        "wvf r3, R0, 2000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Fill f(c.type);
    f.wave("w", c.samples, c.channels, 8192);
    f.make();
    // With this set the first indexed case reads an offset within the slot, and the segment count
    // of 3 has no effect on the play that is not streamed.
    f.pass->allLoadsAtFront = c.front;
    auto l = f.load("w", 0, c.slotSize);
    auto p = f.playOf(l, "w");
    f.pass->state(p).segments = c.segments;
    if (c.indexed) {
      l->indexOffsetReg = f.x;
      p->indexOffsetReg = f.x;
      // The length is in samples per channel, and an indexed play uses it in place of the length
      // of the waveform.
      p->length = c.length;
    }
    const Filled r = fillPlay(f, l, p);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.lines, c.expected);
  }
}

TEST(PrefetchFill, PontraPlaysTheWholeMemoryInOnePlay) {
  Fill f(AwgDeviceType::pontra);
  // 524288 samples of 2 bytes are 1048576 bytes, one beyond the largest length the instruction
  // holds. The length goes through a register (256 * 4096) in one play, where the dravona type
  // splits its whole memory into two.
  f.wave("w", 524288, 1, 0);
  f.make();
  auto l = f.load("w", 0, f.constants.waveMemorySize);
  auto p = f.playOf(l, "w");
  const Filled r = fillPlay(f, l, p);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.lines, (Lines{"addi r3, R0, 0", "addiu r3, r3, 256", "wvf cA, r3, 0"}));
}

TEST(PrefetchFill, DummyPlays) {
  struct Case {
    const char* title;
    std::int32_t rate;
    std::int32_t length;
    bool lengthReg;
    Lines expected;
  };
  // With an elidable rate the length stays in samples: X is used as it is and 10 is raised to 32.
  // With rate 3 it is in bytes: the register is copied and doubled, and 48 samples become 96.
  const std::vector<Case> cases = {
      {"elidable rate, length 0", -1, 0, false, {"wvfs 0, R0, 0"}},
      {"elidable rate with a length register", 0, 0, true, {"wvfs 0, X, 0"}},
      {"elidable rate, short length raised to the minimum", -1, 10, false, {"wvfs 0, R0, 32"}},
      {"rate kept: a doubled copy of the length register", 3, 0, true, {"addi r1, X, 0", "ssl r1, R0", "wvf R0, r1, 0"}},
      {"rate kept, constant length in bytes", 3, 48, false, {"wvfe R0, 96"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Fill f(AwgDeviceType::pontra);
    f.make();
    // Keeps a configuration word out of the block, so that the lines hold the play alone.
    f.pass->hasGlobalConfig = true;
    auto p = f.commands->asmPlay({}, 0, false, false, false, c.rate, 0x3fff, false, AsmRegister(0), c.length,
                                 c.lengthReg ? f.x : AsmRegister(-1), 0)
                 .node;
    EXPECT_EQ(runLines([&] { return fillOne(f, p); }).lines, c.expected);
  }
}

TEST(PrefetchFill, ConfigurationWords) {
  Fill f(AwgDeviceType::dravona);
  f.wave("w", 64, 1, 8192);
  f.make();
  auto l = f.load("w", 0, 128);
  auto p = f.playOf(l, "w");
  // hasGlobalConfig stays unset here, unlike in fillPlay, so the play has to bring a word of its
  // own when its configuration differs from the one it meets.
  p->config.rate = 2;
  p->config.channelMask = 1;
  p->config.suppress = 0x3ffe;
  l->next = p;
  p->parent = l;
  const Filled r = runLines([&] { return fillBlocks(f, l)[p->asmId]; });
  // Made after the filling, from the configuration and carried rate the play has then.
  const std::string word = "cwvf " + std::to_string(p->config.encodeCwvf(p->globalRate));
  EXPECT_EQ(r.lines, (Lines{word, "wvf cA, R0, 128"}));
  EXPECT_EQ(f.pass->emittedConfigs.size(), 1u);
  // The used channels are the complement of the suppress bits: 0x3ffe leaves bit 0 set, together
  // with the bits above 13.
  EXPECT_EQ(f.pass->getUsedChannels(), ~0x3ffeu);

  Fill g(AwgDeviceType::dravona);
  g.make();
  auto node = g.node(T::play);
  node->config.precompFlags = 2;
  EXPECT_TRUE(g.pass->needsNewCwvf(node));
}

TEST(PrefetchFill, NeedsNewConfigurationWord) {
  Fill f(AwgDeviceType::pontra);
  f.make();
  auto n = f.node(T::play);
  n->config = PlayConfig{};
  // The steps below change this one node in turn, so each result depends on the changes made
  // before it.
  n->incomingCwvf = n->config;
  EXPECT_FALSE(f.pass->needsNewCwvf(n));
  n->config.now = true;  // not compared
  EXPECT_FALSE(f.pass->needsNewCwvf(n));
  n->config.hold = true;
  // Both rates are set to 3, so hold is the only difference that counts. At rate 0 the same
  // difference is ignored, as the play is then elided.
  n->incomingCwvf.rate = n->config.rate = 3;
  EXPECT_TRUE(f.pass->needsNewCwvf(n));  // hold changes while a rate is set
  n->config.rate = n->incomingCwvf.rate = 0;
  EXPECT_FALSE(f.pass->needsNewCwvf(n));  // elided hold play
  n->config.trigger = 1;
  EXPECT_FALSE(f.pass->needsNewCwvf(n));  // still elided
  // Without hold the play can no longer be elided, and the trigger set earlier now calls for a
  // word.
  n->config.hold = false;
  EXPECT_TRUE(f.pass->needsNewCwvf(n));
}

TEST(PrefetchFill, SegmentedPlayWithRemainder) {
  Fill f(AwgDeviceType::dravona);
  f.wave("w", 50000, 1, 65536);
  f.make();
  // The xnori with this mask flips bit 15 alone, so the cache address alternates between 0 and
  // 32768, the two halves of the slot.
  const std::uint32_t mask = 0xFFFF7FFF;
  auto l = f.load("w", 0, 65536, 4, mask);
  auto p = f.playOf(l, "w");
  // Draws a label only to learn the counter: the next three labels take the numbers n, n + 1 and n
  // + 2.
  const std::string first = Resources::newLabel("x");
  const int n = std::stoi(first.substr(1)) + 1;
  const Filled r = run(f, [&] { return f.pass->splitPlay(p); });
  ASSERT_EQ(r.error, "");
  const std::string m = std::to_string(static_cast<std::int32_t>(mask));
  // 100000 bytes are three halves of 32768 and a rest of 1696. The end is 65536 + 3 * 32768 =
  // 163840. After the third half r3 has reached it, r4 = r3 + 1 - r1 is 1 and the jump to "last"
  // is taken, but only after the prefetch, which brings in the rest.
  const Lines expected = {"addi r1, R0, 163840",
                          "addi r2, cA, 0",
                          "addi r3, dA, 0",
                          "play" + std::to_string(n) + ":",
                          "wvf r2, R0, 32768",
                          "xnori r2, r2, " + m,
                          "addi r3, r3, 32768",
                          "addi r4, r3, 1",
                          "subr r4, r1",
                          "prf r3, r2, 32768",
                          "wprf",
                          "brgz r4, last" + std::to_string(n + 1),
                          "brz R0, play" + std::to_string(n),
                          "last" + std::to_string(n + 1) + ":",
                          "wvf r2, R0, 1696",
                          "xnori r2, r2, " + m,
                          "done" + std::to_string(n + 2) + ":"};
  EXPECT_EQ(r.lines, expected);
}

TEST(PrefetchFill, SegmentedPlayOfWholeHalves) {
  Fill f(AwgDeviceType::dravona);
  // 131072 bytes are exactly four halves, so the end address is 65536 + 131072 = 196608. After the
  // fourth there is nothing left to fetch, which is why the loop may leave before its prefetch.
  f.wave("w", 65536, 1, 65536);
  f.make();
  auto l = f.load("w", 0, 65536, 4, 0xFFFF7FFF);
  auto p = f.playOf(l, "w");
  const std::string first = Resources::newLabel("x");
  const int n = std::stoi(first.substr(1)) + 1;
  const Filled r = run(f, [&] { return f.pass->splitPlay(p); });
  ASSERT_EQ(r.error, "");
  // The end test comes before the prefetch; "last" is drawn but not placed.
  const Lines tail = {"brgz r4, done" + std::to_string(n + 2), "prf r3, r2, 32768", "wprf",
                      "brz R0, play" + std::to_string(n), "done" + std::to_string(n + 2) + ":"};
  // Stops a shorter result before the iterator below would go back past its beginning.
  ASSERT_GE(r.lines.size(), tail.size());
  EXPECT_EQ(r.lines.front(), "addi r1, R0, 196608");
  EXPECT_EQ(Lines(r.lines.end() - static_cast<std::ptrdiff_t>(tail.size()), r.lines.end()), tail);
}

}  // namespace
}  // namespace kavr
