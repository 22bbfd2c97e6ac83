// The driver's back half on hand-built programs that play: every step up to load placement
// runs, and the compile is refused there with a message, not a crash, on every device type.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/Compiler.hpp"
#include "prefetch/PrefetchFixture.hpp"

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

}  // namespace
}  // namespace kavr
