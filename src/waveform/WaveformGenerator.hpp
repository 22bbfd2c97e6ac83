// The built-in waveform functions, looked up by language name: the built-in registry falls back
// to it for names it does not serve itself, and the lowering's compile-time waveform arithmetic
// calls it by name. Errors leave as the two exception classes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// How a message names an argument, "3 (phase offset)": a whole text, or a position and a role
// that are joined only when a message is made. Holds views: it lives no longer than a call.
class ArgumentName {
public:
  ArgumentName(const char* text) : text_(text) {}
  ArgumentName(std::string_view text) : text_(text) {}
  ArgumentName(const std::string& text) : text_(text) {}
  ArgumentName(std::size_t position, const char* role) : text_(role), position_(position) {}

  std::string str() const;

private:
  std::string_view text_;
  std::size_t position_ = 0;  // 0: text_ is the whole name
};

class WaveformGenerator {
public:
  using GeneratorFunction = std::function<Signal(const std::vector<Value>&)>;
  using WarningCallback = std::function<void(const std::string&)>;
  // The built-in waveform functions by language name: one read-only table per process.
  using Builtin = Signal (*)(WaveformGenerator&, const std::vector<Value>&);
  using BuiltinTable = std::unordered_map<std::string_view, Builtin>;
  static const BuiltinTable& builtins();

  // The functions a generator calls by name: the built-in table, under entries of the generator's
  // own, which replace a built-in of the same name or (erased) refuse it. Tests stand in for
  // functions with them; a compile enters none.
  class FunctionTable {
  public:
    explicit FunctionTable(WaveformGenerator& owner) : owner_(&owner) {}
    FunctionTable(const FunctionTable&) = delete;
    FunctionTable& operator=(const FunctionTable&) = delete;

    GeneratorFunction& operator[](const std::string& name) { return own_[name]; }
    void erase(const std::string& name) { own_[name] = nullptr; }
    std::size_t count(const std::string& name) const;
    // Throws std::out_of_range for a name it does not hold.
    GeneratorFunction at(const std::string& name) const;
    // The function of that name bound to the generator; empty for none.
    GeneratorFunction find(const std::string& name) const;

    // A generator's own entry of that name, or null; `builtin` is then the built-in, or null.
    const GeneratorFunction* own(const std::string& name, Builtin& builtin) const;

  private:
    WaveformGenerator* owner_;
    std::unordered_map<std::string, GeneratorFunction> own_;  // an empty function: erased
  };

  WaveformGenerator(std::shared_ptr<WavetableFront> wavetable, const WarningCallback& warningCallback);

  // True for a waveform function's name or one of its deprecated aliases.
  bool functionExists(const std::string& name) const;

  // Runs the waveform function of that name; an unknown name throws the value exception with
  // "calling unknown function" and position 0.
  std::shared_ptr<WaveformFront> call(const std::string& name, const std::vector<Value>& args);

  // `call`, wrapped as a lowering result: one wave value holding the waveform's name, and the
  // waveform itself.
  std::shared_ptr<EvalResults> eval(const std::string& name, const std::vector<Value>& args);
  // `eval` where functionExists holds for the name, else null: the name is looked up once for both.
  std::shared_ptr<EvalResults> evalIfExists(const std::string& name, const std::vector<Value>& args);
  // The same for arguments nobody reads afterwards: a new record takes them instead of a copy.
  std::shared_ptr<EvalResults> evalIfExists(const std::string& name, std::vector<Value>&& args);
  // `call` where functionExists holds for the name, else null, for a caller that makes the
  // result itself (out of its spare ones) and fills it with holdWave.
  std::shared_ptr<WaveformFront> callIfExists(const std::string& name, std::vector<Value>&& args);
  // Makes `result`, fresh, the lowering result of `waveform` that eval returns.
  static void holdWave(EvalResults& result, std::shared_ptr<WaveformFront> waveform);

  // The reuse step of `call`: an earlier equal result of `name` (unless the name is never reused),
  // else `generate` runs and its signal is registered. The built-ins use it with names of their own.
  std::shared_ptr<WaveformFront> getOrCreateWaveform(const std::string& name, const std::vector<Value>& args,
                                                     GeneratorFunction generate);

  // getOrCreateWaveform for any callable, so that a call by name runs a built-in without
  // wrapping it in a std::function first.
  template <typename Args, typename Generate>
  std::shared_ptr<WaveformFront> reuseOrCreate(const std::string& name, Args&& args, const Generate& generate);

  // "zeros" of that length, marked to be loaded.
  void createDummyWaveform(int length);

  // Argument readers. `description` names the argument in messages ("1 (length)"), `position` is
  // its 1-based place in the call, `function` the language name of the caller.
  // The texts are views: they are copied only into a message.
  double readDouble(const Value& value, ArgumentName description, std::string_view function);
  double readDoubleAmplitude(const Value& value, ArgumentName description, std::string_view function);
  int readInt(const Value& value, ArgumentName description, int position, std::string_view function);
  int readPositiveInt(const Value& value, ArgumentName description, int position, std::string_view function);
  // A sample count: readPositiveInt, and refused before anything is allocated when no device's
  // waveform memory could hold that many samples.
  int readLength(const Value& value, ArgumentName description, int position, std::string_view function);
  void checkLength(std::int64_t samples, int position);
  std::shared_ptr<WaveformFront> readWave(const Value& value, ArgumentName description, int position,
                                          std::string_view function);

  // Each function file enters its functions into the table; builtins() calls them all once.
  static void registerPeriodic(BuiltinTable& into);
  static void registerPulse(BuiltinTable& into);
  static void registerChirp(BuiltinTable& into);
  static void registerMarker(BuiltinTable& into);
  static void registerCombine(BuiltinTable& into);
  static void registerTransform(BuiltinTable& into);

  // Constant and periodic waveforms (WaveformPeriodic.cpp).
  Signal zeros(const std::vector<Value>& args);
  Signal ones(const std::vector<Value>& args);
  Signal sin(const std::vector<Value>& args);
  Signal cos(const std::vector<Value>& args);
  Signal sinc(const std::vector<Value>& args);
  Signal ramp(const std::vector<Value>& args);
  Signal sawtooth(const std::vector<Value>& args);
  Signal triangle(const std::vector<Value>& args);
  Signal genericTriangle(int length, double amplitude, double periods, double riseFraction, double phase);

  // Pulse and window waveforms (WaveformPulse.cpp).
  Signal gauss(const std::vector<Value>& args);
  Signal drag(const std::vector<Value>& args);
  Signal blackman(const std::vector<Value>& args);
  Signal hamming(const std::vector<Value>& args);
  Signal hann(const std::vector<Value>& args);
  Signal rect(const std::vector<Value>& args);

  // Chirp, root-raised-cosine pulse and linear interpolation (WaveformChirp.cpp).
  Signal chirp(const std::vector<Value>& args);
  Signal rrc(const std::vector<Value>& args);
  Signal interpolateLinear(int steps, const std::vector<double>& startValues, const std::vector<double>& endValues,
                           const std::vector<unsigned char>& startMarkers,
                           const std::vector<unsigned char>& endMarkers);

  // Marker, random and literal waveforms (WaveformMarker.cpp).
  Signal mask(const std::vector<Value>& args);
  Signal marker(const std::vector<Value>& args);
  Signal markerImpl(const std::vector<Value>& args, bool maskForm);
  Signal rand(const std::vector<Value>& args);
  Signal randomGauss(const std::vector<Value>& args);
  Signal randomUniform(const std::vector<Value>& args);
  Signal lfsrGaloisMarker(const std::vector<Value>& args);
  Signal vect(const std::vector<Value>& args);
  Signal placeholder(const std::vector<Value>& args);

  // Combination of several waveforms (WaveformCombine.cpp); `merge` and `grow` serve the play
  // built-ins.
  Signal join(const std::vector<Value>& args);
  Signal add(const std::vector<Value>& args);
  Signal multiply(const std::vector<Value>& args);
  Signal interleave(const std::vector<Value>& args);
  Signal merge(const std::vector<Value>& args);
  Signal grow(const std::vector<Value>& args);

  // Transforms of one waveform and the filter (WaveformTransform.cpp).
  Signal scale(const std::vector<Value>& args);
  Signal cut(const std::vector<Value>& args);
  Signal flip(const std::vector<Value>& args);
  Signal filter(const std::vector<Value>& args);
  Signal circshift(const std::vector<Value>& args);
  Signal reverse(Signal& signal);

  FunctionTable functions{*this};
  std::shared_ptr<WavetableFront> wavetable;
  WarningCallback warningCallback;
  // Asked by the random waveform functions; the driver sets it.
  std::weak_ptr<CancelCallback> cancelCallback;

private:
  // `call` once the name was looked up in `functions`.
  template <typename Args>
  std::shared_ptr<WaveformFront> run(const std::string& name, Args&& args, const GeneratorFunction* own,
                                     Builtin builtin);
  template <typename Args>
  std::shared_ptr<EvalResults> evalNamed(const std::string& name, Args&& args);
  template <typename Args>
  std::shared_ptr<WaveformFront> callNamed(const std::string& name, Args&& args);
};

}  // namespace kavr
