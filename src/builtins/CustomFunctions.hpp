// The registry of the language's built-in functions: a call whose name is no user function is
// resolved here, through deprecated names, FIFO refusals, the built-in table, compile-time math
// and finally the waveform generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "builtins/PlayArgs.hpp"
#include "builtins/SpareResults.hpp"
#include "common/StageException.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/NodeMap.hpp"
#include "ir/EvalResults.hpp"
#include "values/MathCompiler.hpp"

namespace kavr {

class AsmCommands;
class Resources;
class WaveformGenerator;
class WavetableFront;
class WaveformFront;
struct AWGCompilerConfig;
struct DeviceConstants;

// How a program reaches a device node it writes.
enum class AccessMode : std::int32_t { soft = 0, direct = 1, custom = 2 };

// The kind of external triggering a program uses; one program uses at most one kind.
enum class ExternalTriggering : std::int32_t { None = 0, Dio = 1, Vorlink = 2 };

// An error of the whole call.
class CustomFunctionsException : public StageException {
public:
  explicit CustomFunctionsException(const std::string& message)
      : StageException(message, "CustomFunctions Exception") {}
};

// An error about one argument: `argumentIndex` counts from 0 in the call's argument list; the
// lowering names the argument through `setVarName`.
class CustomFunctionsValueException : public StageException {
public:
  CustomFunctionsValueException(const std::string& message, std::size_t argumentIndex)
      : StageException(message, "CustomFunctions Exception"), argumentIndex(argumentIndex) {}
  void setVarName(const std::string& name) { varName = name; }

  std::size_t argumentIndex;
  std::string varName;
};

class CustomFunctions {
public:
  using Arguments = std::vector<EvalResultValue>;
  using Handler = std::function<std::shared_ptr<EvalResults>(const Arguments&, std::shared_ptr<Resources>)>;
  using WarningCallback = std::function<void(const std::string&)>;

  CustomFunctions(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                  std::shared_ptr<WavetableFront> wavetable, std::shared_ptr<WaveformGenerator> waveformGenerator,
                  std::shared_ptr<AsmCommands> asmCommands, const WarningCallback& warningCallback);

  // A refusal handed back instead of thrown: what the matching exception would carry.
  struct Refusal {
    std::string text;
    bool aboutArgument = false;  // a CustomFunctionsValueException, else a CustomFunctionsException
    std::size_t argumentIndex = 0;
  };

  // Never empty; refusals are thrown (CustomFunctionsException, CustomFunctionsValueException,
  // WavetableException).
  std::shared_ptr<EvalResults> call(const std::string& name, const Arguments& args, std::shared_ptr<Resources> scope);
  // The same, but an unknown function and a format text that does not match its values come
  // back in `refusal` with an empty result: an unrolled loop may meet them on every pass, and
  // unwinding costs microseconds each time. Every other refusal is still thrown.
  std::shared_ptr<EvalResults> call(const std::string& name, const Arguments& args, std::shared_ptr<Resources> scope,
                                    Refusal& refusal);

  // How the registry dispatches `name` (null for a name the built-in table does not list),
  // looked up once: a caller that asks mayGenerateWaveform before the call passes it to both.
  struct Dispatch;
  static const Dispatch* dispatchOf(const std::string& name);
  // Whether the built-in table has a handler for the name. A user function is never defined
  // under such a name (its definition is refused), so a call of it needs no search for one.
  static bool isBuiltin(const Dispatch* dispatch);
  std::shared_ptr<EvalResults> call(const std::string& name, const Dispatch* dispatch, const Arguments& args,
                                    std::shared_ptr<Resources> scope, Refusal& refusal);

  // True when a user function of that name would hide a built-in, a deprecated name, a math
  // function of any arity or a waveform function.
  bool functionExists(const std::string& name) const;

  // Whether a call of `name` may yield a generated waveform, which keeps the text of the call:
  // false only for the handlers of the built-in table other than generate, which never make one.
  bool mayGenerateWaveform(const std::string& name) const;
  bool mayGenerateWaveform(const std::string& name, const Dispatch* dispatch) const;

  // The waveform-generator fallback of `call`: `generate` with the name put first.
  std::shared_ptr<EvalResults> generateWaveform(const std::string& name, const Arguments& args,
                                                std::shared_ptr<Resources> scope);

  // Shared by the handlers: refuses the call (message 73 naming `name`) when the device type is
  // outside `mask`; tests and records an installed option; appends the device's sync entry.
  // The name is a view: most handlers pass a literal, which a text parameter copied per call.
  void checkFunctionSupported(std::string_view name, AwgDeviceType mask) const;
  bool optionAvailable(const std::string& option);
  std::shared_ptr<EvalResults> addSyncCommand(std::shared_ptr<EvalResults> results, std::shared_ptr<Resources> scope);

  // Records the program's kind of external triggering; the other kind already recorded refuses
  // the call (message 79). Handlers record before they look at their arguments.
  void recordExternalTriggering(ExternalTriggering kind);
  // Forgets what an earlier compilation recorded (written nodes, wave-index names, external
  // triggering, used options), so a facade that compiles again reports only its new program.
  void resetRecords();

  // The built-in table: each name with the member that serves it. Built once per process from
  // the handler files (in the order of the built-in table) and only read afterwards, so every
  // registry of every thread shares it.
  using Member = std::shared_ptr<EvalResults> (CustomFunctions::*)(const Arguments&, std::shared_ptr<Resources>);
  using Table = std::unordered_map<std::string, Member>;
  static const Table& builtins();

  // Enters `M` into `table` under `name`.
  template <Member M>
  static void addHandler(Table& table, const char* name) {
    table.emplace(name, M);
  }

  // Each handler file enters its names into the built-in table.
  static void registerMessages(Table& table);
  static void registerUserRegisters(Table& table);
  static void registerRandom(Table& table);
  static void registerWaits(Table& table);
  static void registerTriggers(Table& table);
  static void registerPlay(Table& table);
  static void registerWaveIndex(Table& table);
  static void registerDio(Table& table);
  static void registerFeedback(Table& table);
  static void registerReadout(Table& table);
  static void registerNodes(Table& table);
  static void registerOscillators(Table& table);
  static void registerOscillatorFrequency(Table& table);

  // ---- messages, formatted text, random seed (BuiltinMessages.cpp) ----
  std::shared_ptr<EvalResults> randomSeed(const Arguments& args, std::shared_ptr<Resources> scope);
  // generate(name, args...): runs a waveform function by name.
  std::shared_ptr<EvalResults> generate(const Arguments& args, std::shared_ptr<Resources> scope);
  // generate's work once the name is read: the function's arguments are [first, last), counted
  // in messages as if the name stood before them.
  std::shared_ptr<EvalResults> generateNamed(const std::string& name, const EvalResultValue* first,
                                             const EvalResultValue* last);
  std::shared_ptr<EvalResults> error(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> info(const Arguments& args, std::shared_ptr<Resources> scope);
  // The text of error(format, values...) and info(...): the values fed to the format text in
  // order; `name` is the built-in's, for the messages. Empty when it refused a count of values
  // through the running call's Refusal.
  std::optional<std::string> printF(const Arguments& args, const std::string& name);
  // ---- end of messages ----

  // ---- user registers and sweeper length (BuiltinUserRegisters.cpp) ----
  // setUserReg(register, value), alias setUser: writes the register and announces it to the host.
  std::shared_ptr<EvalResults> setUserReg(const Arguments& args, std::shared_ptr<Resources> scope);
  // getUserReg(register), alias getUser: the register's content in a fresh var.
  std::shared_ptr<EvalResults> getUserReg(const Arguments& args, std::shared_ptr<Resources> scope);
  // getSweeperLength(1): the sweeper's count register in a fresh var.
  std::shared_ptr<EvalResults> getSweeperLength(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of user registers ----

  // ---- pseudo-random generator (BuiltinRandom.cpp) ----
  // The sequencer's hardware generator: setPRNGSeed(seed), setPRNGRange(lower, upper) and
  // getPRNGValue() into a fresh var.
  std::shared_ptr<EvalResults> setPRNGSeed(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getPRNGValue(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setPRNGRange(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of pseudo-random generator ----

  // ---- waits, timing and counters (BuiltinWaits.cpp) ----
  std::shared_ptr<EvalResults> wait(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitWave(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitOnGrid(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitOnSync(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitTimestamp(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitPlayQueueEmpty(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> now(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> at(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> sync(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getCnt(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of waits ----

  // ---- trigger waits and trigger signals (BuiltinTriggers.cpp) ----
  std::shared_ptr<EvalResults> waitTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitAnaTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitDigTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitDIOTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitVorlinkTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitCntTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitDemodOscPhase(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitSineOscPhase(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> waitDemodSample(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setInternalTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getAnaTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getDigTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of triggers ----

  // ---- play and prefetch core (BuiltinPlayCore.cpp) ----
  // The variant of a play call; it selects the function name used in every message.
  enum class SubFunc : std::int32_t { Prefetch = 0, Play = 1, PlayAux = 2, PlayNow = 3, PlayDigTrigger = 4 };
  // Whole waveforms, one merged waveform per grouped device, ending in one play (or prefetch)
  // placeholder whose node names every device's waveform.
  std::shared_ptr<EvalResults> play(const Arguments& args, std::shared_ptr<Resources> scope, SubFunc subFunc);
  // A stretch of this device's waveform: waveform arguments, offset, length[, rate].
  std::shared_ptr<EvalResults> playIndexed(const Arguments& args, std::shared_ptr<Resources> scope, SubFunc subFunc);
  // The waveform one device plays out of the values written for its channels; empty texts are
  // silent channels. `otherDevice` registers in `mergeWavetable`, so it never reaches the image.
  // `records`, parallel to `values`, holds the records the parse found; a null one is looked up.
  std::shared_ptr<WaveformFront> mergeWaveforms(std::span<const EvalResultValue> values, std::int16_t channels,
                                                bool interleave,
                                                const char* name, std::int32_t targetLength,
                                                bool otherDevice, const PlayArgs::Records* records = nullptr);
  // One slot per auxiliary channel holding the value written for it; with channels left out,
  // those get zeros of the first waveform's length.
  Arguments auxiliarySlots(const PlayArgs::AssignmentList& list);
  // Length checks shared by the play family; they warn and return the length to play.
  std::int32_t checkPlayMinLength(std::int32_t length);
  std::int32_t checkPlayAlignment(std::int32_t length);
  void checkOffspecWaveLength(const std::shared_ptr<WaveformFront>& waveform, std::int32_t minimum);
  void checkWaveformMinLengthTrig(const std::shared_ptr<WaveformFront>& waveform);
  // ---- end of play core ----

  // ---- play built-ins (BuiltinPlay.cpp) ----
  // The built-ins that only check the device and hand the call to the play core, by their row in
  // the forwarding table.
  template <std::size_t Row>
  std::shared_ptr<EvalResults> forwardPlay(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> playWaveDigTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> prefetchIndexed(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> playAuxWave(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> playDIOWave(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> playWaveDIO(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> playWaveVorlink(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> playZero(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> playHold(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of play built-ins ----

  // ---- wave index, rate, precompensation, locks, table entries (BuiltinWaveIndex.cpp) ----
  std::shared_ptr<EvalResults> assignWaveIndex(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setRate(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setPrecompClear(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setWaveDIO(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> lock(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> unlock(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> executeTableEntry(const Arguments& args, std::shared_ptr<Resources> scope);
  // The optional wait-cycle count (second argument) stored in its user register ahead of a
  // table-entry or feedback play; appended to `result`, which is returned.
  std::shared_ptr<EvalResults> setWaitCyclesReg(const Arguments& args, std::shared_ptr<EvalResults> result,
                                                std::shared_ptr<Resources> scope);
  // ---- end of wave index ----

  // ---- DIO port and identity (BuiltinDio.cpp) ----
  // setDIO(word), getDIO(), getDIOTriggered(): the DIO port, which makes the program DIO
  // triggered; setID(value), also named setSeqIndex and setReadoutRegisterAddress.
  std::shared_ptr<EvalResults> setDIO(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getDIO(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getDIOTriggered(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setID(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of DIO ----

  // ---- feedback data (BuiltinFeedback.cpp) ----
  // getFeedback(kind[, waitCycles]) and its older form getVorlinkData: one kind of feedback
  // data in a fresh var; configureFeedbackProcessing(kind, a, b, c): how processed data forms.
  std::shared_ptr<EvalResults> getVorlinkData(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getFeedback(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> configureFeedbackProcessing(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of feedback data ----

  // ---- readout units and the real-time logger (BuiltinReadout.cpp) ----
  std::shared_ptr<EvalResults> waitQAResultTrigger(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> getQAResult(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> startQAResult(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> startQAMonitor(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> startQA(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> resetRTLoggerTimestamp(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of readout ----

  // ---- device nodes: lookup, access records, writes (BuiltinNodes.cpp) ----
  // Builds the device type's node map on the first lookup.
  void initNodeMap();
  // The map's item of a relative path; message 131 when there is none. Records nothing.
  NodeMapItem lookupNode(const std::string& path);
  // Records one write: the node enters `nodeAccessList` on its first write, the mode every time.
  void addNodeAccess(const NodeMapItem& item, AccessMode mode);
  // How a soft write names a recorded node: its register address, else its list position.
  std::uint32_t getNodeAddress(const NodeMapItem& item) const;
  const std::set<AccessMode>& getAccessModes(const NodeMapItem& item) const;
  // The clock of frequency words: DEVICE_SAMPLE_RATE where the device defines it (which marks
  // the program as depending on it), else the device's sample clock.
  double getSampleClock() const;
  // The 64-bit oscillator word of a frequency at that clock; a frequency whose word lies
  // beyond 64 bits is refused as argument `argumentIndex` of `name` (message 110).
  std::int64_t frequencyWord(double frequency, std::size_t argumentIndex, const char* name) const;
  // setInt(path, value) and setDouble(path, value[, auxiliary]): both end in writeToNode.
  std::shared_ptr<EvalResults> setInt(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setDouble(const Arguments& args, std::shared_ptr<Resources> scope);
  // The node write shared by setInt, setDouble and resetOscPhase; `caller` names the built-in
  // in the messages about the value. Returns a result without value.
  std::shared_ptr<EvalResults> writeToNode(const EvalResultValue& path, const EvalResultValue& value,
                                           const EvalResultValue& auxiliary, std::shared_ptr<Resources> scope,
                                           const char* caller);
  // ---- end of device nodes ----

  // ---- oscillator phase and gain (BuiltinOscillators.cpp) ----
  std::shared_ptr<EvalResults> resetOscPhase(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setSinePhase(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> incrementSinePhase(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setWaveGain(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> incrementWaveGain(const Arguments& args, std::shared_ptr<Resources> scope);
  // Oscillator masks of this sequencer, bit i for oscillator i: whether a mask selects only
  // its own oscillators, and all of them. The Pontra pair records the RONDA option it finds.
  bool oscMaskCheckPontra(unsigned int mask);
  unsigned int oscMaskSetAllPontra();
  bool oscMaskCheckTaldrum(unsigned int mask) const;
  unsigned int oscMaskSetAllTaldrum() const;
  // ---- end of oscillator phase and gain ----

  // ---- oscillator frequency and sweeps (BuiltinOscillatorFrequency.cpp) ----
  std::shared_ptr<EvalResults> configFreqSweep(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setSweepStep(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> setOscFreq(const Arguments& args, std::shared_ptr<Resources> scope);
  // Append to `results` and return it: a 64-bit value as two stores, low half first; a wait.
  std::shared_ptr<EvalResults> writeLS64bit(std::uint64_t value, int lowAddress, int highAddress,
                                            std::shared_ptr<EvalResults> results, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> addWaitCycles(int cycles, std::shared_ptr<EvalResults> results,
                                             std::shared_ptr<Resources> scope);
  // ---- end of oscillator frequency ----

  const AWGCompilerConfig& config;
  const DeviceConstants& deviceConstants;
  std::shared_ptr<Resources> staticResources;
  std::shared_ptr<WavetableFront> wavetable;
  std::shared_ptr<WavetableFront> mergeWavetable;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<AsmCommands> asmCommands;
  // Handlers entered into this registry after its construction; they take precedence over the
  // built-in table of the same name.
  std::unordered_map<std::string, Handler> functions;
  // Deprecated names entered after construction, before the built-in list of them (tests
  // enter some); a compile enters none.
  std::unordered_map<std::string, std::vector<std::string>> deprecatedFunctions;
  MathCompiler mathCompiler;

  // What the image records of the program: the device nodes it writes, in first-access order
  // (`nodeIndex` gives each one's position), with the ways it reaches each; its external
  // triggering (an ExternalTriggering value); the device options it relies on. `nodeMap` is
  // built on the first node lookup; `assignedWaveNames` holds the waveforms already given an
  // explicit index.
  std::unique_ptr<NodeMap> nodeMap;
  std::unordered_map<NodeMapItem, std::uint32_t> nodeIndex;
  std::unordered_map<NodeMapItem, std::set<AccessMode>> nodeAccessModes;
  std::vector<NodeMapItem> nodeAccessList;
  std::unordered_set<std::string> assignedWaveNames;
  WarningCallback warningCallback;
  std::int32_t externalTriggering = 0;
  std::set<std::string> usedOptions;

  // The spare results of the walk that calls the handlers, lent for its duration; null outside
  // one, where each result is a heap block of its own.
  SpareResults* spareResults = nullptr;
  // A handler's fresh result, one of the lent spares when there is one; the second form holds
  // one value of `type`, unspecified and in no register.
  std::shared_ptr<EvalResults> newResult() {
    return spareResults ? spareResults->take() : std::make_shared<EvalResults>();
  }
  std::shared_ptr<EvalResults> newResult(VarType type) {
    return spareResults ? spareResults->take(type) : std::make_shared<EvalResults>(type);
  }

private:
  // Set while a call with a Refusal runs.
  Refusal* pendingRefusal = nullptr;
  // The per-device waveforms of the play being lowered, kept for its room: a play's list was a
  // heap block made and freed per call. Emptied when the play returns; plays do not nest.
  std::vector<std::shared_ptr<WaveformFront>> playedWaves;
  class PlayedWaves;
  // Puts the refusal into the running call's Refusal, or throws it when there is none; the
  // empty result is for the handler to return.
  std::shared_ptr<EvalResults> refuseCall(const std::string& text);
  std::shared_ptr<EvalResults> refuseCallArgument(const std::string& text, std::size_t argumentIndex);

  // What to use instead of a deprecated name; none for a name that is not deprecated.
  const std::vector<std::string>* replacementsOf(const std::string& name) const;
  const std::vector<std::string>* replacementsOf(const std::string& name, const Dispatch* row) const;
  std::shared_ptr<EvalResults> callMath(const std::string& name, const Arguments& args);
  // The message entry of error() and info().
  std::shared_ptr<EvalResults> message(const Arguments& args, const std::string& name, bool isError);
  // getFeedback and getVorlinkData; only the first reads the readout data kinds.
  std::shared_ptr<EvalResults> feedbackData(const Arguments& args, std::shared_ptr<Resources> scope,
                                            const char* name, bool readoutKinds);
  // setSinePhase and incrementSinePhase, setWaveGain and incrementWaveGain.
  std::shared_ptr<EvalResults> sinePhase(const Arguments& args, const char* name, bool increment);
  std::shared_ptr<EvalResults> waveGain(const Arguments& args, const char* name, bool increment);
};

}  // namespace kavr
