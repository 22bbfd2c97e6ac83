// The driver's back half on hand-built programs that play: every step up to load placement
// runs, and the compile is refused there with a message, not a crash, on every device type.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/Compiler.hpp"
#include "prefetch/PrefetchFixture.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using test::Pass;

const AwgDeviceType allTypes[] = {AwgDeviceType::dravona,   AwgDeviceType::pontra,      AwgDeviceType::morvent,
                                  AwgDeviceType::taldrumQa, AwgDeviceType::taldrumSg,   AwgDeviceType::taldrumQcSg,
                                  AwgDeviceType::taldrumLi, AwgDeviceType::bekovist,    AwgDeviceType::lumeta};

std::vector<std::string> errors(const Compiler& compiler) {
  std::vector<std::string> out;
  for (const auto& m : compiler.getCompileMessages()) {
    if (m.type == CompilerMessage::Error) out.push_back(m.text);
  }
  return out;
}

// The pass over `list` with a fresh back-end table, as the driver runs it; `table` receives that
// table where a test compares it with the one the pass hands back. A list given as a temporary
// takes the pass that moves its entries.
template <typename List>
auto prefetch(Compiler& compiler, const Pass& p, List&& list, std::shared_ptr<WavetableIR>* table = nullptr) {
  auto fresh = std::make_shared<WavetableIR>(*p.front, p.constants, 0, 0, boost::filesystem::path(),
                                             std::weak_ptr<CancelCallback>());
  if (table) *table = fresh;
  return compiler.runPrefetcher(fresh, std::forward<List>(list), p.commands, p.rootEntry, p.constants, p.config);
}

// Every play of the program reaches the list as a play instruction, on every device type.
TEST(RunPrefetcher, ProgramsThatPlayAreFilledIn) {
  for (AwgDeviceType type : allTypes) {
    Pass p(type);
    p.config.fifoPlayMode = p.constants.fifoPlayMode;
    p.wave("a", 100);
    p.wave("b", 3000, 2);
    // lock(a); play(a); unlock(a); loop { setvar; play(b) } ; if { play(a) } else { playZero }
    auto l = p.loop(), b = p.branch();
    Pass::body(l, {p.setvar(5), p.play("b")});
    Pass::bodies(b, {{p.play("a")}, {p.zero()}});
    p.program({p.lock("a"), p.play("a"), p.unlock("a"), l, b});

    Compiler compiler(p.config, p.constants, p.front);
    AsmList list;
    list.append(p.commands->asmLabel("start0"));
    for (const auto& e : p.fullList().entries) list.append(e);
    list.append(p.commands->end());
    const auto name = AWGCompilerConfig::getAwgDeviceTypeString(type);
    std::shared_ptr<WavetableIR> table;
    const auto [filled, backEnd] = prefetch(compiler, p, list, &table);
    EXPECT_EQ(errors(compiler), std::vector<std::string>{}) << name;
    std::size_t plays = 0;
    for (const auto& e : filled.entries) {
      const auto c = e.instruction.command;
      if (c == Assembler::Command::wvf || c == Assembler::Command::wvfe || c == Assembler::Command::wvfs) ++plays;
    }
    // play(a), play(b) in the loop, play(a) and playZero in the branch
    EXPECT_EQ(plays, 4u) << name;
    EXPECT_EQ(backEnd, table) << name;
    // the used waveforms went through the table's steps on the way: indices, lengths, layout
    ASSERT_EQ(backEnd->getUsedWaveforms().size(), 2u) << name;
    for (const auto& w : backEnd->getUsedWaveforms()) {
      EXPECT_GE(w->waveIndex, 0) << name;
      EXPECT_EQ(w->signal.length % static_cast<std::size_t>(p.constants.waveformGranularity), 0u) << name;
      EXPECT_GT(static_cast<std::uint32_t>(w->allocationSize), 0u) << name;
    }
    EXPECT_GE(filled.entries.size(), list.entries.size()) << name;
  }
}

// Virtual registers numbered by first appearance: the thread's counter differs between runs.
std::string renumbered(const std::string& text) {
  static const std::regex reg("R([0-9]+)");
  std::map<std::string, int> seen;
  std::string out;
  auto it = std::sregex_iterator(text.begin(), text.end(), reg);
  std::size_t last = 0;
  for (; it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    out += text.substr(last, static_cast<std::size_t>(m.position()) - last);
    const auto entry = seen.try_emplace(m[1].str(), static_cast<int>(seen.size())).first;
    out += "R" + (m[1].str() == "0" ? std::string("0") : "v" + std::to_string(entry->second));
    last = static_cast<std::size_t>(m.position() + m.length());
  }
  return out + text.substr(last);
}

// The self-check hands the pass the table read back from its JSON form: a new table, laid out
// and filled in as the one it replaces would have been.
TEST(RunPrefetcher, TableReadBackGivesTheSameResult) {
  for (AwgDeviceType type : {AwgDeviceType::dravona, AwgDeviceType::taldrumSg, AwgDeviceType::taldrumLi}) {
    const auto name = AWGCompilerConfig::getAwgDeviceTypeString(type);
    std::vector<std::string> listings;
    std::vector<std::vector<std::uint32_t>> addresses;
    for (bool readBack : {false, true}) {
      Pass p(type);
      p.config.serializationRoundTrip = readBack;
      p.wave("a", 100);
      p.wave("b", 3000, 2);
      p.front->getWaveformByName("b")->waveIndex = 2;
      auto l = p.loop();
      Pass::body(l, {p.play("b"), p.play("a")});
      p.program({p.play("a"), l});
      Compiler compiler(p.config, p.constants, p.front);
      std::shared_ptr<WavetableIR> table;
      const auto [filled, backEnd] = prefetch(compiler, p, p.fullList(), &table);
      EXPECT_EQ(errors(compiler), std::vector<std::string>{}) << name;
      EXPECT_EQ(backEnd != table, readBack) << name;
      std::ostringstream text;
      filled.print(false, text, false);
      listings.push_back(renumbered(text.str()));
      addresses.emplace_back();
      for (const auto& w : backEnd->getUsedWaveforms()) addresses.back().push_back(w->globalAddress);
      addresses.back().push_back(backEnd->getNextSegmentAddress());
    }
    EXPECT_EQ(listings[1], listings[0]) << name;
    EXPECT_EQ(addresses[1], addresses[0]) << name;
    EXPECT_EQ(addresses[0].size(), 4u) << name;  // a, b, the filler below b's index, the end
  }
}

// The pass keeps node states by node id. Ids from one run of the counter index a window; ids
// far apart (a tree read back from its text form may carry any) take another way, which must
// give the same program.
TEST(RunPrefetcher, NodeIdsFarApartGiveTheSameResult) {
  for (AwgDeviceType type : {AwgDeviceType::dravona, AwgDeviceType::taldrumSg}) {
    const auto name = AWGCompilerConfig::getAwgDeviceTypeString(type);
    std::vector<std::string> listings;
    for (bool farApart : {false, true}) {
      Pass p(type);
      p.config.fifoPlayMode = p.constants.fifoPlayMode;
      p.wave("a", 100);
      p.wave("b", 3000, 2);
      auto l = p.loop(), b = p.branch();
      if (farApart) Node::idCounter_ += 50'000'000;
      Pass::body(l, {p.setvar(5), p.play("b")});
      Pass::bodies(b, {{p.play("a")}, {p.zero()}});
      p.program({p.lock("a"), p.play("a"), p.unlock("a"), l, b});
      Compiler compiler(p.config, p.constants, p.front);
      const auto [filled, backEnd] = prefetch(compiler, p, p.fullList());
      EXPECT_EQ(errors(compiler), std::vector<std::string>{}) << name;
      std::ostringstream text;
      filled.print(false, text, false);
      listings.push_back(renumbered(text.str()));
    }
    EXPECT_EQ(listings[1], listings[0]) << name;
    EXPECT_NE(listings[0].find("wvf"), std::string::npos) << name;
  }
}

// The tree after load placement, the warnings and errors, and the filled-in listing, with the
// plays' loads made during the preparation or only where placement keeps them.
std::string placedProgram(Pass& p, bool deferLoads) {
  auto pass = p.make();
  pass.deferPlayLoads = deferLoads;
  std::string out;
  try {
    test::prepareTable(p, pass, false);
    if (p.config.fifoPlayMode) pass.determineFixedWaves();
    p.table->updateWaveforms(p.config.fifoPlayMode && p.config.directCache, p.constants.mappedWaveforms);
    pass.placeLoads();
  } catch (const QZAWGCompilerException& e) {
    out += std::string("error: ") + e.what() + "\n";
  }
  for (const auto& w : p.warnings) out += "warning: " + w + "\n";
  std::ostringstream text;
  pass.fillInPlaceholders(p.fullList()).print(false, text, false);
  // Labels are numbered by the thread's counter too.
  static const std::regex label("\\b(play|last|done)[0-9]+\\b");
  std::map<std::string, int> seen;
  std::string listing;
  const std::string numbered = renumbered(text.str());
  std::size_t last = 0;
  for (auto it = std::sregex_iterator(numbered.begin(), numbered.end(), label); it != std::sregex_iterator(); ++it) {
    listing += numbered.substr(last, static_cast<std::size_t>(it->position()) - last);
    const auto entry = seen.try_emplace(it->str(), static_cast<int>(seen.size())).first;
    listing += (*it)[1].str() + "_" + std::to_string(entry->second);
    last = static_cast<std::size_t>(it->position() + it->length());
  }
  return out + test::shape(p.root) + "\n" + listing + numbered.substr(last);
}

// Loads made only where placement keeps them give the tree and the program that a load made
// for every play gives: loads at the front, plays naming nothing on this device, loads the
// program wrote, setvars at the start of loop bodies, waveforms beyond the memory, locks.
TEST(RunPrefetcher, DeferredPlayLoadsGiveTheSameProgram) {
  struct Case {
    const char* what;
    AwgDeviceType type;
    int devices;
    bool direct;
    std::function<void(Pass&)> build;
  };
  const auto nested = [](Pass& p) {
    p.wave("a", 100);
    p.wave("b", 3000, 2);
    p.wave("c", 64);
    auto l = p.loop(), inner = p.loop(true), b = p.branch();
    Pass::body(inner, {p.play("c"), p.setvar(7), p.play("a")});
    Pass::body(l, {p.play("b"), inner, p.setvar(5)});
    Pass::bodies(b, {{p.play("a")}, {}, {p.zero(), p.play("b")}});
    p.program({p.play("a"), l, b, p.play("c", {.offset = AsmRegister(1'000'000), .length = 32})});
  };
  const auto beyondMemory = [](Pass& p) {
    const std::size_t part = p.constants.waveMemorySize / 3;  // 16-bit samples: each fills two thirds
    p.wave("a", part);
    p.wave("b", part);
    auto l = p.loop();
    Pass::body(l, {p.play("a"), p.play("b")});
    p.program({p.play("b"), l, p.play("a")});
  };
  const auto otherDevice = [](Pass& p, std::size_t lastSamples) {
    p.wave("a", 100);
    p.wave("b", 200);
    p.wave("c", lastSamples);
    auto l = p.loop();
    Pass::body(l, {p.play({"", "b"}, 1), p.play({"a", "b"}, 0)});
    p.program({p.play({"a", ""}, 0), l, p.play({"", "a"}, 1), p.play({"c", ""}, 0)});
  };
  const auto programLoads = [](Pass& p) {
    p.wave("a", 100);
    p.wave("b", 200);
    p.named("b")->load = true;
    p.program({p.play("a"), p.indexLoad("b"), p.play("b"), p.prefetch("a"), p.play("a")});
  };
  const auto locked = [](Pass& p) {
    p.wave("a", 100);
    p.wave("b", 3000, 2);
    auto l = p.loop();
    Pass::body(l, {p.play("a"), p.play("b")});
    p.program({p.lock("a"), p.play("a"), l, p.unlock("a"), p.play("a")});
  };
  const std::vector<Case> cases = {
      {"nested, cached", AwgDeviceType::dravona, 1, false, nested},
      {"nested, direct", AwgDeviceType::taldrumSg, 1, true, nested},
      {"nested, two devices", AwgDeviceType::pontra, 2, false, nested},
      {"beyond the memory, cached", AwgDeviceType::dravona, 1, false, beyondMemory},
      {"beyond the memory, two devices", AwgDeviceType::pontra, 2, false, beyondMemory},
      {"beyond the memory, direct", AwgDeviceType::taldrumQa, 1, true, beyondMemory},
      {"other device's plays", AwgDeviceType::pontra, 2, false, [&](Pass& p) { otherDevice(p, 64); }},
      {"other device's plays, beyond the memory", AwgDeviceType::pontra, 2, false,
       [&](Pass& p) { otherDevice(p, p.constants.waveMemorySize / 2); }},
      {"loads the program wrote", AwgDeviceType::dravona, 1, false, programLoads},
      {"loads the program wrote, direct", AwgDeviceType::taldrumSg, 1, true, programLoads},
      {"a lock, cached", AwgDeviceType::dravona, 1, false, locked},
      {"a lock, direct", AwgDeviceType::taldrumSg, 1, true, locked},
  };
  for (const Case& c : cases) {
    std::vector<std::string> results;
    for (bool defer : {false, true}) {
      Pass p(c.type, c.devices, c.direct);
      p.config.fifoPlayMode = p.constants.fifoPlayMode;
      c.build(p);
      results.push_back(placedProgram(p, defer));
    }
    EXPECT_EQ(results[1], results[0]) << c.what;
    EXPECT_NE(results[0].find("play"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace kavr
