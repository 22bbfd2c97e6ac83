// Name lookup, result reuse, argument readers and result wrapping of the built-in waveform
// functions. The functions themselves live in one file per family and enter `functions` there.
#include "waveform/WaveformGenerator.hpp"

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/ErrorMessages.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Waveform.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

// Old names that still run their own function, with the name to use instead.
const char* replacementOf(std::string_view name) {
  // The result serves both as the text of the warning and as a yes/no test: a non-null pointer
  // marks the name as deprecated, and null means the name is not deprecated.
  if (name == "mask") return "marker";
  if (name == "rand") return "randomGauss";
  return nullptr;
}

// Functions whose every call makes a new waveform, even with the arguments of an earlier one.
bool reusable(std::string_view name) {
  // The test sees the name as the caller wrote it, never its replacement, so both "rand" and
  // "randomGauss" have to be listed. A name left out here would hand back the earlier samples when
  // it is called again with equal arguments.
  return name != "placeholder" && name != "rand" && name != "randomGauss" && name != "randomUniform";
}

}  // namespace

const WaveformGenerator::BuiltinTable& WaveformGenerator::builtins() {
  // The lambda runs at the first call only, and the language makes that initialisation safe
  // between threads. The table is const afterwards and its entries take the generator as a
  // parameter, so all generators can share it.
  static const BuiltinTable table = [] {
    BuiltinTable t;
    registerPeriodic(t);
    registerPulse(t);
    registerChirp(t);
    registerMarker(t);
    registerCombine(t);
    registerTransform(t);
    return t;
  }();
  return table;
}

// Resolves a name in two layers and reports through two channels: the pointer for an entry in
// `own_`, `builtin` for a shared one, and at most one of them is set. The pointer refers into
// `own_`, so it is good only while that entry stays in place.
const WaveformGenerator::GeneratorFunction* WaveformGenerator::FunctionTable::own(const std::string& name,
                                                                                Builtin& builtin) const {
  builtin = nullptr;
  if (!own_.empty()) {
    // An entry here hides the built-in of the same name even if it holds an empty function. The
    // built-in is then not looked up and `builtin` stays null, so such a name counts as unknown in
    // `find`, `count`, `run` and `callNamed`.
    if (const auto own = own_.find(name); own != own_.end()) return &own->second;
  }
  if (const auto entry = builtins().find(name); entry != builtins().end()) builtin = entry->second;
  return nullptr;
}

WaveformGenerator::GeneratorFunction WaveformGenerator::FunctionTable::find(const std::string& name) const {
  Builtin builtin = nullptr;
  if (const GeneratorFunction* own = this->own(name, builtin)) return *own;
  // An empty function, not an exception, stands for an unknown name; `at` turns it into one.
  if (!builtin) return nullptr;
  // Two pointers: held by the std::function itself, without an allocation.
  return [generator = owner_, run = builtin](const std::vector<Value>& args) { return run(*generator, args); };
}

std::size_t WaveformGenerator::FunctionTable::count(const std::string& name) const {
  Builtin builtin = nullptr;
  const GeneratorFunction* own = this->own(name, builtin);
  return (own ? static_cast<bool>(*own) : builtin != nullptr) ? 1 : 0;
}

// The strict form of `find`: a missing name and an entry with an empty function both throw.
WaveformGenerator::GeneratorFunction WaveformGenerator::FunctionTable::at(const std::string& name) const {
  GeneratorFunction function = find(name);
  if (!function) throw std::out_of_range("no waveform function " + name);
  return function;
}

WaveformGenerator::WaveformGenerator(std::shared_ptr<WavetableFront> wavetable, const WarningCallback& warningCallback)
    : wavetable(std::move(wavetable)), warningCallback(warningCallback) {}

bool WaveformGenerator::functionExists(const std::string& name) const {
  // A deprecated name counts as existing whether or not a table holds it, the same rule as in
  // `callNamed`.
  return functions.count(name) != 0 || replacementOf(name) != nullptr;
}

std::shared_ptr<WaveformFront> WaveformGenerator::call(const std::string& name, const std::vector<Value>& args) {
  Builtin builtin = nullptr;
  const GeneratorFunction* own = functions.own(name, builtin);
  return run(name, args, own, builtin);
}

// The record is registered only after the function returned, so a failing call leaves none.
// Arguments given as an rvalue move into the record once the function has read them.
template <typename Args, typename Generate>
std::shared_ptr<WaveformFront> WaveformGenerator::reuseOrCreate(const std::string& name, Args&& args,
                                                                const Generate& generate) {
  // Names that are not reusable skip the lookup altogether, so even a matching earlier record is
  // not returned for them.
  if (reusable(name)) {
    if (std::shared_ptr<WaveformFront> earlier = wavetable->getWaveformByFunDescr(name, args)) {
      // The count belongs to the shared record and goes up by one for each reuse; the path that
      // creates a record does not touch it here.
      ++earlier->useCount;
      return earlier;
    }
  }
  // The function gets a const view, so it cannot change or move from the arguments that the next
  // line stores as the record's description. Forwarding them before this call could leave it an
  // emptied vector.
  Signal signal = generate(std::as_const(args));
  return wavetable->newWaveform(std::move(signal), name, std::forward<Args>(args));
}

// A deprecated name warns at every call and still runs its own function, not its replacement.
template <typename Args>
std::shared_ptr<WaveformFront> WaveformGenerator::run(const std::string& name, Args&& args,
                                                      const GeneratorFunction* own, Builtin builtin) {
  // The warning comes before the lookup of an earlier waveform and before the function runs. A
  // call to "mask" therefore warns, naming "marker", even if it then reuses a record or throws.
  if (const char* replacement = replacementOf(name))
    warningCallback(ErrorMessages::format(ErrorMessageT::deprecatedFunctionUse, name, replacement));
  // The pointer alone is not enough: an entry may hold an empty function, and calling that would
  // throw `std::bad_function_call` instead of the unknown-function message below.
  if (own && *own) return reuseOrCreate(name, std::forward<Args>(args), *own);
  if (!builtin)
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::unknownFunction, name), 0);
  return reuseOrCreate(name, std::forward<Args>(args),
                       [this, builtin](const std::vector<Value>& a) { return builtin(*this, a); });
}

std::shared_ptr<WaveformFront> WaveformGenerator::getOrCreateWaveform(const std::string& name,
                                                                      const std::vector<Value>& args,
                                                                      GeneratorFunction generate) {
  // The caller supplies the function, so no table is searched and no deprecation warning is given.
  // The name still decides whether an earlier record may be reused.
  return reuseOrCreate(name, args, generate);
}

void WaveformGenerator::createDummyWaveform(int length) {
  // Going through `call` means that a second request for the same length can get the earlier zeros
  // record, with its use count raised, instead of a new one.
  const std::shared_ptr<WaveformFront> zeros = call("zeros", {Value(length)});
  wavetable->getWaveformByName(zeros->name)->load = true;
}

std::string ArgumentName::str() const {
  // Position 0 means that the text stands alone. With position 2 and the text "amplitude" the
  // result is "2 (amplitude)". The readers below build this string only when they have a message
  // to write.
  if (position_ == 0) return std::string(text_);
  std::string out = std::to_string(position_);
  out += " (";
  out += text_;
  out += ')';
  return out;
}

double WaveformGenerator::readDouble(const Value& value, ArgumentName description, std::string_view function) {
  if (value.kind == Value::eSTRING)
    throw WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::argNotConst, description.str(), std::string(function)));
  // Only strings are refused here; the conversion of the other kinds is left to the value.
  return value.toDouble();
}

double WaveformGenerator::readDoubleAmplitude(const Value& value, ArgumentName description,
                                              std::string_view function) {
  const double amplitude = readDouble(value, description, function);
  // Limited only when packed into device words; the caller keeps the value as given.
  if (std::fabs(amplitude) > 1.0)
    warningCallback(ErrorMessages::format(ErrorMessageT::amplitudeLimited, std::string(function)));
  // A magnitude above 1 only warns: 1.5 comes back as 1.5, while exactly 1.0 or -1.0 gives no
  // warning. A not-a-number compares false and passes silently.
  return amplitude;
}

int WaveformGenerator::readInt(const Value& value, ArgumentName description, int position,
                               std::string_view function) {
  if (value.kind == Value::eSTRING)
    throw WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::argNotConst, description.str(), std::string(function)));
  const auto overflow = [&](const char* direction) {
    return WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argOverflow, description.str(), std::string(function), direction),
        static_cast<std::size_t>(position));
  };
  // Value::toInt lets doubles up to 2^32 wrap into the negative range, as registers do; a count
  // or a length must not turn negative that way.
  if (value.kind == Value::eDOUBLE) {
    const double x = boost::get<double>(value.data);
    // The bounds lie one past the int range so that fractions which truncate into it are still
    // accepted: 2147483647.5 passes and 2147483648.0 throws; on the other side -2147483648.5
    // passes and -2147483649.0 throws.
    if (x >= 2147483648.0) throw overflow("positive");
    if (x <= -2147483649.0) throw overflow("negative");
  }
  return value.toInt();
}

int WaveformGenerator::readPositiveInt(const Value& value, ArgumentName description, int position,
                                       std::string_view function) {
  const int n = readInt(value, description, position, function);
  // Zero is accepted despite the name; only values below it throw.
  if (n < 0)
    throw WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argNotPositive, description.str(), std::string(function)),
        static_cast<std::size_t>(position));
  return n;
}

// The largest waveform memory of any device, in bytes, at the narrowest sample of 2 bytes. The
// samples of a longer waveform could never load and would take gigabytes here first.
constexpr std::int64_t largestWaveMemory = 0x7D000000;
constexpr std::int64_t narrowestSampleBytes = 2;

// The limit is 2097152000 bytes, hence 1048576000 samples: that count passes, and one more is
// reported as 2097152002 bytes. The 64-bit parameter matters, as doubling a large int length would
// overflow 32 bits.
void WaveformGenerator::checkLength(std::int64_t samples, int position) {
  if (samples > largestWaveMemory / narrowestSampleBytes)
    throw WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::waveMemoryTooLarge, static_cast<std::uint64_t>(samples * narrowestSampleBytes),
                              static_cast<std::uint64_t>(largestWaveMemory)),
        static_cast<std::size_t>(position));
}

int WaveformGenerator::readLength(const Value& value, ArgumentName description, int position,
                                  std::string_view function) {
  // The sign is checked first, so a negative length gets the not-positive message and
  // `checkLength` sees only counts from zero up.
  const int n = readPositiveInt(value, description, position, function);
  checkLength(n, position);
  return n;
}

std::shared_ptr<WaveformFront> WaveformGenerator::readWave(const Value& value, ArgumentName description,
                                                           int position, std::string_view function) {
  if (value.kind != Value::eSTRING)
    throw WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::argNotString, description.str(), std::string(function)));
  const std::string& name = boost::get<std::string>(value.data);
  // One lookup: the record found by the name is the one that tells it exists.
  std::shared_ptr<WaveformFront> waveform = wavetable->getWaveformByName(name);
  if (!waveform)
    throw WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::unknownWaveformOperand, std::string(function), name),
        static_cast<std::size_t>(position));
  // This comes after the null check, so only a record that was found reaches the wavetable, and it
  // happens before the calling function gets to use the waveform.
  wavetable->loadWaveform(waveform);
  return waveform;
}

void WaveformGenerator::holdWave(EvalResults& result, std::shared_ptr<WaveformFront> waveform) {
  // The name has to be read before the next line moves the pointer away and leaves `waveform`
  // empty. The pointer must not be null on entry.
  result.setValue(VarType::eWAVE, waveform->name);
  result.waveform = std::move(waveform);
}

namespace {

std::shared_ptr<EvalResults> waveResult(std::shared_ptr<WaveformFront> waveform) {
  auto result = std::make_shared<EvalResults>();
  WaveformGenerator::holdWave(*result, std::move(waveform));
  return result;
}

}  // namespace

std::shared_ptr<EvalResults> WaveformGenerator::eval(const std::string& name, const std::vector<Value>& args) {
  // An unknown name throws here, from `run`; `evalIfExists` returns null for it instead.
  return waveResult(call(name, args));
}

template <typename Args>
std::shared_ptr<WaveformFront> WaveformGenerator::callNamed(const std::string& name, Args&& args) {
  // One lookup serves both the existence test and the run, since its two results are passed on to
  // `run`.
  Builtin builtin = nullptr;
  const GeneratorFunction* own = functions.own(name, builtin);
  const bool exists = own ? static_cast<bool>(*own) : builtin != nullptr;
  // A deprecated name goes on to `run` even when no table has it: it then warns and throws as
  // unknown. Other unknown names return null with no warning, and their arguments are left
  // unmoved.
  if (!exists && !replacementOf(name)) return nullptr;
  return run(name, std::forward<Args>(args), own, builtin);
}

template <typename Args>
std::shared_ptr<EvalResults> WaveformGenerator::evalNamed(const std::string& name, Args&& args) {
  std::shared_ptr<WaveformFront> waveform = callNamed(name, std::forward<Args>(args));
  // Null means only that the name is unknown. Errors from a function that does exist, such as a
  // wrong argument, still leave as exceptions.
  return waveform ? waveResult(std::move(waveform)) : nullptr;
}

std::shared_ptr<EvalResults> WaveformGenerator::evalIfExists(const std::string& name, const std::vector<Value>& args) {
  return evalNamed(name, args);
}

std::shared_ptr<EvalResults> WaveformGenerator::evalIfExists(const std::string& name, std::vector<Value>&& args) {
  // The vector is moved from only when a new record is made; if an earlier waveform is reused or
  // the name is unknown, the caller's arguments stay as they were.
  return evalNamed(name, std::move(args));
}

std::shared_ptr<WaveformFront> WaveformGenerator::callIfExists(const std::string& name, std::vector<Value>&& args) {
  return callNamed(name, std::move(args));
}

}  // namespace kavr
