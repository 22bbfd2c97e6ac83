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
