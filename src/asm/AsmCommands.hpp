// The instruction factory: the only way code enters an instruction list. One emitter per
// instruction, named by its mnemonic, plus the placeholder emitters (prefix asm) whose
// entries carry schedule nodes for the prefetch pass.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "asm/AsmCommandsImpl.hpp"
#include "common/AddressImpl.hpp"
#include "device/AwgDeviceType.hpp"
#include "ir/AsmList.hpp"
#include "ir/Node.hpp"
#include "ir/PlayConfig.hpp"

namespace kavr {

class Value;
class WavetableFront;
class WaveformFront;
struct AWGCompilerConfig;

class AsmCommands {
public:
  using MessageCallback = std::function<void(const std::string&)>;
  using Address = detail::AddressImpl<unsigned int>;
  using WavePtr = std::shared_ptr<WaveformFront>;

  AsmCommands(const AWGCompilerConfig& config, std::shared_ptr<WavetableFront> wavetable,
              MessageCallback messageCallback);
  AsmCommands(AwgDeviceType deviceType, int deviceCount, std::shared_ptr<WavetableFront> wavetable,
              MessageCallback messageCallback);

  std::shared_ptr<WavetableFront> wavetable;
  std::unique_ptr<AsmCommandsImpl> impl;
  MessageCallback messageCallback;
  std::int32_t currentLine = 0;  // stamped on every entry made; callers assign it
  std::int32_t deviceCount = 1;

  // Plays and prefetches.
  AsmList::Asm prf(AsmRegister a, AsmRegister b, int v) const;
  AsmList::Asm wprf() const;
  AsmList::Asm wwvfq() const;
  AsmList::Asm wvf(AsmRegister a, AsmRegister b, int v) const;
  AsmList::Asm wvfi(AsmRegister a, AsmRegister b, int v) const;
  AsmList::Asm wvfs(Assembler::PlayDummyType dummy, AsmRegister r, int v) const;
  AsmList::Asm wvft(AsmRegister r, int v) const;
  AsmList::Asm wwvf() const;
  AsmList::Asm cwvf(int v) const;
  AsmList::Asm cwvfr(AsmRegister r) const;
  // The same, built at the end of `into`: the prefetch pass writes them for every load and play.
  void prf(AsmList& into, AsmRegister a, AsmRegister b, int v) const;
  void wprf(AsmList& into) const;
  void wvf(AsmList& into, AsmRegister a, AsmRegister b, int v) const;
  void wvfi(AsmList& into, AsmRegister a, AsmRegister b, int v) const;
  void wwvf(AsmList& into) const;

  // Branches.
  AsmList::Asm br(const std::string& label, bool disableOpt) const;
  AsmList::Asm brz(AsmRegister r, const std::string& label, bool disableOpt) const;
  AsmList::Asm brnz(AsmRegister r, const std::string& label, bool disableOpt) const;
  AsmList::Asm brgz(AsmRegister r, const std::string& label, bool disableOpt) const;
  // The same, built at the end of `into`: the control flow adds one or two per construct.
  void br(AsmList& into, std::string label, bool disableOpt) const;
  void brz(AsmList& into, AsmRegister r, std::string label, bool disableOpt) const;
  void brnz(AsmList& into, AsmRegister r, std::string label, bool disableOpt) const;
  void brgz(AsmList& into, AsmRegister r, std::string label, bool disableOpt) const;

  // Register ALU forms: a = a op b.
  AsmList::Asm alur(Assembler::Command command, AsmRegister a, AsmRegister b) const;
  AsmList::Asm addr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm subr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm andr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm orr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm xnorr(AsmRegister a, AsmRegister b) const;
  // The same, appended to `into` in place.
  void alur(AsmList& into, Assembler::Command command, AsmRegister a, AsmRegister b) const;
  void addr(AsmList& into, AsmRegister a, AsmRegister b) const { alur(into, Assembler::Command::addr, a, b); }
  void subr(AsmList& into, AsmRegister a, AsmRegister b) const { alur(into, Assembler::Command::subr, a, b); }
  void andr(AsmList& into, AsmRegister a, AsmRegister b) const { alur(into, Assembler::Command::andr, a, b); }
  void orr(AsmList& into, AsmRegister a, AsmRegister b) const { alur(into, Assembler::Command::orr, a, b); }
  void xnorr(AsmList& into, AsmRegister a, AsmRegister b) const { alur(into, Assembler::Command::xnorr, a, b); }
  AsmList::Asm ssl(AsmRegister r) const;
  AsmList::Asm ssr(AsmRegister r) const;
  // The same, appended to `into` in place.
  void ssl(AsmList& into, AsmRegister r) const;
  void ssr(AsmList& into, AsmRegister r) const;

  // Immediate ALU forms, upper-immediate variants: the immediate goes in unchanged.
  AsmList::Asm aluiu(Assembler::Command command, AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList::Asm addiu(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList::Asm andiu(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList::Asm oriu(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList::Asm xnoriu(AsmRegister d, AsmRegister s, Immediate v) const;
  // The compile-time-value forms take exactly a Value (a plain number picks the Immediate
  // form) and convert it with toInt32.
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  AsmList::Asm addiu(AsmRegister d, AsmRegister s, const V& v) const { return addiu(d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  AsmList::Asm andiu(AsmRegister d, AsmRegister s, const V& v) const { return andiu(d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  AsmList::Asm oriu(AsmRegister d, AsmRegister s, const V& v) const { return oriu(d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  AsmList::Asm xnoriu(AsmRegister d, AsmRegister s, const V& v) const { return xnoriu(d, s, Immediate(toInt32(v))); }

  // Immediate ALU forms: d = s op v, split into several entries when v does not fit.
  AsmList alui(Assembler::Command command, AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList addi(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList andi(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList ori(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList xnori(AsmRegister d, AsmRegister s, Immediate v) const;
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  AsmList addi(AsmRegister d, AsmRegister s, const V& v) const { return addi(d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  AsmList andi(AsmRegister d, AsmRegister s, const V& v) const { return andi(d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  AsmList ori(AsmRegister d, AsmRegister s, const V& v) const { return ori(d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  AsmList xnori(AsmRegister d, AsmRegister s, const V& v) const { return xnori(d, s, Immediate(toInt32(v))); }
  // The same, appended to `into`: an emitting path that only appends builds the entries in
  // place there, with no list of their own.
  void alui(AsmList& into, Assembler::Command command, AsmRegister d, AsmRegister s, Immediate v) const;
  void addi(AsmList& into, AsmRegister d, AsmRegister s, Immediate v) const { alui(into, Assembler::Command::addi, d, s, v); }
  void andi(AsmList& into, AsmRegister d, AsmRegister s, Immediate v) const { alui(into, Assembler::Command::andi, d, s, v); }
  void ori(AsmList& into, AsmRegister d, AsmRegister s, Immediate v) const { alui(into, Assembler::Command::ori, d, s, v); }
  void xnori(AsmList& into, AsmRegister d, AsmRegister s, Immediate v) const { alui(into, Assembler::Command::xnori, d, s, v); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  void addi(AsmList& into, AsmRegister d, AsmRegister s, const V& v) const { addi(into, d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  void andi(AsmList& into, AsmRegister d, AsmRegister s, const V& v) const { andi(into, d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  void ori(AsmList& into, AsmRegister d, AsmRegister s, const V& v) const { ori(into, d, s, Immediate(toInt32(v))); }
  template <typename V, typename = std::enable_if_t<std::is_same_v<V, Value>>>
  void xnori(AsmList& into, AsmRegister d, AsmRegister s, const V& v) const { xnori(into, d, s, Immediate(toInt32(v))); }
  // Always two entries, both kept from the optimiser.
  AsmList addi32(AsmRegister d, AsmRegister s, Immediate v) const;
  void addi32(AsmList& into, AsmRegister d, AsmRegister s, Immediate v) const;

  // Loads and stores of sequencer addresses.
  AsmList::Asm ld(AsmRegister r, Address n) const;
  AsmList::Asm st(AsmRegister r, Address n) const;
  AsmList::Asm ldio(AsmRegister r, bool alt) const;
  AsmList::Asm sdio(AsmRegister r, bool alt) const;
  AsmList::Asm luser(AsmRegister r, Address n) const;
  AsmList::Asm suser(AsmRegister r, Address n) const;
  AsmList::Asm ltrig(AsmRegister r) const;
  AsmList::Asm strig(AsmRegister r) const;
  AsmList::Asm sinttrig(AsmRegister r) const;
  AsmList::Asm sid(AsmRegister r, bool alt) const;
  AsmList smap(AsmRegister a, AsmRegister b, int v) const;
  void smap(AsmList& into, AsmRegister a, AsmRegister b, int v) const;
  AsmList::Asm ldiotrig(AsmRegister r) const;
  AsmList::Asm lcnt(AsmRegister r, Address n) const;

  // Triggers and the rest.
  AsmList::Asm wtrig(AsmRegister a, AsmRegister b) const;
  AsmList::Asm wtrigi(int v) const;
  AsmList::Asm trap() const;
  AsmList::Asm irpt() const;
  AsmList::Asm end() const;
  AsmList::Asm nop() const;
  AsmList::Asm fb(int v) const;
  AsmList::Asm asmZero(AsmRegister r) const;
  AsmList::Asm asmOne(AsmRegister r) const;
  AsmList::Asm asmLabel(const std::string& label) const;
  // The same, built at the end of `into`: every construct of the control flow adds two or three.
  void asmLabel(AsmList& into, std::string label) const;
  AsmList::Asm asmMessage(const std::string& text, bool isError) const;
  AsmList::Asm asmSyncPontra() const;
  AsmList::Asm asmWtrigLSPlaceholder(int n) const;
  AsmList syncDravona(AsmRegister a, AsmRegister b, bool leader) const;
  void syncDravona(AsmList& into, AsmRegister a, AsmRegister b, bool leader) const;
  AsmList unsyncDravona() const;

  // Placeholder entries: command -1 with a new schedule node naming the entry by its id.
  AsmList::Asm asmLoadPlaceholder() const;
  // The play's configuration comes from the record that the name of this device's waveform
  // finds; `byName` says that the caller found waves[deviceIndex] by that name, so it is used as
  // it is instead of being looked up again.
  AsmList::Asm asmPlay(const std::vector<WavePtr>& waves, int deviceIndex, bool secondChannel,
                       bool now, bool hold, int rate, unsigned int suppress, bool is4Channel,
                       AsmRegister indexOffsetReg, int length, AsmRegister lengthReg,
                       unsigned int trigger, bool byName = false) const;
  AsmList::Asm asmBranchNode() const;
  AsmList::Asm asmLoopNode() const;
  AsmList::Asm asmSetVarPlaceholder(AsmRegister r) const;
  // The same, built at the end of `into`: every var assignment adds one.
  AsmList::Asm& asmSetVarPlaceholder(AsmList& into, AsmRegister r) const;
  AsmList::Asm asmRate(int rate) const;
  AsmList::Asm asmLockPlaceholder(const WavePtr& w, int device) const;
  AsmList::Asm asmUnlockPlaceholder(const WavePtr& w, int device) const;
  AsmList::Asm asmSyncPlaceholderDravona() const;
  AsmList::Asm asmTable(int tableIndex, const WavePtr& w, int device, bool secondChannel, bool now,
                        int rate, unsigned int suppress, bool is4Channel, AsmRegister indexOffsetReg,
                        int length) const;
  AsmList::Asm asmSetPrecompFlags(unsigned int flags) const;
  AsmList::Asm asmPrefetch(const WavePtr& w, int device, int reg, int length) const;

  PlayConfig genPlayConfig(const WavePtr& w, bool secondChannel, bool dummy, bool now, bool hold,
                           int rate, unsigned int suppress, bool is4Channel,
                           unsigned int trigger) const;

  // Value::toInt, but an overflow warns through messageCallback and clamps.
  std::int32_t toInt32(const Value& v) const;

  // A schedule node of this compile, from the compile's store.
  std::shared_ptr<Node> makeNode(Node::NodeType type, int asmId, int count) const {
    return nodes_.make(type, asmId, count);
  }
  // Once the tree is let go: its blocks go with their last node.
  void releaseNodeStore() const { nodes_.release(); }

private:
  mutable NodeStore nodes_;  // the placeholders' nodes; makes no block before the first

  AsmList::Asm entry(Assembler&& instruction) const { return makeEntry(std::move(instruction), currentLine); }
  // entry(record(command, {a, b}[, v])) built at the end of `into`; only for commands makeEntry
  // leaves open to the optimiser.
  AsmList::Asm& put(AsmList& into, Assembler::Command command, AsmRegister a, AsmRegister b) const {
    return put(into, command, Assembler::getRegisterOrder(command), a, b);
  }
  // The same for a caller that knows the command's register order, which then costs no lookup.
  AsmList::Asm& put(AsmList& into, Assembler::Command command, Assembler::RegOrder order, AsmRegister a,
                    AsmRegister b) const;
  // Only the immediate ALU commands take this form, all of them destination and source.
  void put(AsmList& into, Assembler::Command command, AsmRegister a, AsmRegister b, Immediate v) const {
    put(into, command, Assembler::RegOrder::destSource, a, b).instruction.immediates.push_back(std::move(v));
  }
  // Throw message 0 when a register is invalid, naming the emitter by its own check name or
  // by the mnemonic of its command.
  static void checkRegisters(std::initializer_list<AsmRegister> registers, const char* name);
  static void checkRegisters(std::initializer_list<AsmRegister> registers, Assembler::Command cmd,
                             Spelling spelling = Spelling::upper);
  AsmList::Asm placeholder(int nodeType) const;
  // Names w for `device` on the node; `device` must address one of the grouped devices.
  static void setDeviceWave(Node& node, const WavePtr& w, int device);
  // Channel mask and marker bits of a play of w.
  void channelsAndMarkers(const WavePtr& w, bool secondChannel, PlayConfig& config) const;
  // ld r, n and st r, n without a register check.
  AsmList::Asm load(AsmRegister r, Address n) const;
  AsmList::Asm store(AsmRegister r, Address n) const;
};

}  // namespace kavr
