// The built-in waveform functions, looked up by language name: the built-in registry falls back
// to it for names it does not serve itself, and the lowering's compile-time waveform arithmetic
// calls it by name. Errors leave as the two exception classes below.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/StageException.hpp"
#include "ir/Signal.hpp"
#include "ir/Value.hpp"

namespace kavr {

class CancelCallback;
class EvalResults;
class WavetableFront;
class WaveformFront;

class WaveformGeneratorException : public StageException {
public:
  explicit WaveformGeneratorException(const std::string& message)
      : StageException(message, "WaveformGenerator Exception") {}
};

// `argument` is the 1-based position of the offending argument, 0 when no single one is meant.
class WaveformGeneratorValueException : public StageException {
public:
  WaveformGeneratorValueException(const std::string& message, std::size_t argument)
      : StageException(message, "WaveformGenerator Value Exception"), argument(argument) {}

  std::size_t argument;
};

class WaveformGenerator {
public:
  using GeneratorFunction = std::function<Signal(const std::vector<Value>&)>;
  using WarningCallback = std::function<void(const std::string&)>;

  WaveformGenerator(std::shared_ptr<WavetableFront> wavetable, const WarningCallback& warningCallback);

  // True for a waveform function's name or one of its deprecated aliases.
  bool functionExists(const std::string& name) const;

  // Runs the waveform function of that name; an unknown name throws the value exception with
  // "calling unknown function" and position 0.
  std::shared_ptr<WaveformFront> call(const std::string& name, const std::vector<Value>& args);

  // `call`, wrapped as a lowering result: one wave value holding the waveform's name, and the
  // waveform itself.
  std::shared_ptr<EvalResults> eval(const std::string& name, const std::vector<Value>& args);

  std::unordered_map<std::string, GeneratorFunction> functions;
  std::unordered_map<std::string, std::string> deprecatedFunctions;
  std::set<std::string> nonReusableFunctions;
  std::shared_ptr<WavetableFront> wavetable;
  WarningCallback warningCallback;
  // Asked by the random waveform functions; the driver sets it.
  std::weak_ptr<CancelCallback> cancelCallback;
};

}  // namespace kavr
