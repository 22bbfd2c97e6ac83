// The registry of the language's built-in functions: a call whose name is no user function is
// resolved here, through deprecated names, FIFO refusals, the built-in table, compile-time math
// and finally the waveform generator.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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
struct AWGCompilerConfig;
struct DeviceConstants;

// How a program reaches a device node it writes.
enum class AccessMode : std::int32_t { soft = 0, direct = 1, custom = 2 };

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

  // Never empty; refusals are thrown (CustomFunctionsException, CustomFunctionsValueException,
  // WavetableException).
  std::shared_ptr<EvalResults> call(const std::string& name, const Arguments& args, std::shared_ptr<Resources> scope);

  // True when a user function of that name would hide a built-in, a deprecated name, a math
  // function of any arity or a waveform function.
  bool functionExists(const std::string& name) const;

  // The waveform-generator fallback of `call`: `generate` with the name put first.
  std::shared_ptr<EvalResults> generateWaveform(const std::string& name, const Arguments& args,
                                                std::shared_ptr<Resources> scope);

  // Handler of generate(name, args...): runs a waveform function by name.
  std::shared_ptr<EvalResults> generate(const Arguments& args, std::shared_ptr<Resources> scope);

  // Shared by the handlers: refuses the call (message 73 naming `name`) when the device type is
  // outside `mask`; tests and records an installed option; appends the device's sync entry.
  void checkFunctionSupported(const std::string& name, AwgDeviceType mask) const;
  bool optionAvailable(const std::string& option);
  std::shared_ptr<EvalResults> addSyncCommand(std::shared_ptr<EvalResults> results, std::shared_ptr<Resources> scope);

  // Each handler file enters its names into `functions`; the constructor calls them in the
  // order of the built-in table.
  void registerMessages();
  void registerUserRegisters();
  void registerRandom();
  void registerWaits();
  void registerTriggers();

  // ---- messages, formatted text, random seed (BuiltinMessages.cpp) ----
  std::shared_ptr<EvalResults> randomSeed(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> error(const Arguments& args, std::shared_ptr<Resources> scope);
  std::shared_ptr<EvalResults> info(const Arguments& args, std::shared_ptr<Resources> scope);
  // ---- end of messages ----

  // ---- user registers and sweeper length (BuiltinUserRegisters.cpp) ----
  // ---- end of user registers ----

  // ---- pseudo-random generator (BuiltinRandom.cpp) ----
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

  const AWGCompilerConfig& config;
  const DeviceConstants& deviceConstants;
  std::shared_ptr<Resources> staticResources;
  std::shared_ptr<WavetableFront> wavetable;
  std::shared_ptr<WavetableFront> mergeWavetable;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<AsmCommands> asmCommands;
  std::unordered_map<std::string, Handler> functions;
  std::unordered_map<std::string, std::vector<std::string>> deprecatedFunctions;
  std::set<std::string> fifoIncompatibleFunctions;
  MathCompiler mathCompiler;
  WarningCallback warningCallback;

  // What the image records of the program: the device nodes it writes, in first-access order,
  // with the ways it reaches each; its external triggering (0 none, 1 DIO, 2 Vorlink); the
  // device options it relies on.
  std::vector<NodeMapItem> nodeAccessList;
  std::unordered_map<NodeMapItem, std::set<AccessMode>> nodeAccessModes;
  std::int32_t externalTriggering = 0;
  std::set<std::string> usedOptions;

private:
  std::shared_ptr<EvalResults> callMath(const std::string& name, const Arguments& args);
};

}  // namespace kavr
