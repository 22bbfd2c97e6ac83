// Oscillator frequencies and frequency sweeps of the taldrum, bekovist and lumeta types: each
// built-in writes its values to one block of addresses, then the oscillator index, which starts
// the change, and then waits for the oscillator to take it.
#include <cstdint>
#include <string>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace builtin;

namespace {

constexpr AwgDeviceType kFrequencies = mask(0x1f8);  // OMBRELQA and the types after it

constexpr int kWaitCycles = 105;
constexpr int kOscillator = 140;
constexpr int kSweepStep = 141;
constexpr int kStartLow = 142;
constexpr int kStartHigh = 143;
constexpr int kIncrementLow = 144;
constexpr int kIncrementHigh = 145;
// A count of cycles handed to addWaitCycles, not an address like the constants above it.
constexpr int kSettleCycles = 10;
// Inclusive bound on the magnitude of configFreqSweep's start and step, so both may be negative,
// down to -1.0e9.
constexpr double kMaxSweepFrequency = 1.0e9;

// The index is the zero-based position of the argument and goes into both the message text and the
// exception; the caller does the throwing.
CustomFunctionsValueException invalidArgument(std::size_t index, const char* name) {
  return CustomFunctionsValueException(
      ErrorMessages::format(ErrorMessageT::invalidArgValue, index, std::string(name)), index);
}

// Runs before the built-ins index into args, so args[0] to args[count - 1] exist from then on.
void expectCount(const CustomFunctions::Arguments& args, std::size_t count, const char* name) {
  if (args.size() != count)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argCount, name, count, args.size()));
}

// Looks for run-time variables and nothing else: a string or a wave gets past this test.
bool anyVar(const CustomFunctions::Arguments& args) {
  for (const EvalResultValue& arg : args)
    if (arg.type == VarType::eVAR) return true;
  return false;
}

// NaN comes back as NaN, because x < 0 is false for it. Callers therefore test !(magnitude(x) <=
// limit), which refuses NaN, where magnitude(x) > limit would let it through.
double magnitude(double x) { return x < 0 ? -x : x; }

}  // namespace

void CustomFunctions::registerOscillatorFrequency(Table& table) {
  addHandler<&CustomFunctions::configFreqSweep>(table, "configFreqSweep");
  addHandler<&CustomFunctions::setSweepStep>(table, "setSweepStep");
  addHandler<&CustomFunctions::setOscFreq>(table, "setOscFreq");
}

// Loads the two halves one after the other through a single register, low half first. For the
// value 0x500000007, 7 goes to lowAddress and 5 to highAddress. A half with its top bit set
// becomes a negative int with the same 32 bits.
Result CustomFunctions::writeLS64bit(std::uint64_t value, int lowAddress, int highAddress,
                                     std::shared_ptr<EvalResults> results, std::shared_ptr<Resources>) {
  const AsmRegister r = freshRegister();
  asmCommands->addi(results->asmList, r, R0, Immediate(static_cast<int>(static_cast<std::uint32_t>(value))));
  results->addAssembler(asmCommands->suser(r, static_cast<unsigned int>(lowAddress)));
  // The register is reused here, so the store of the low half has to come before this load
  // overwrites it.
  asmCommands->addi(results->asmList, r, R0, Immediate(static_cast<int>(static_cast<std::uint32_t>(value >> 32))));
  results->addAssembler(asmCommands->suser(r, static_cast<unsigned int>(highAddress)));
  return results;
}

// Appends to the caller's result and returns that same pointer, which is why startOscillator can
// ignore the return value.
Result CustomFunctions::addWaitCycles(int cycles, std::shared_ptr<EvalResults> results, std::shared_ptr<Resources>) {
  const AsmRegister r = freshRegister();
  asmCommands->addi(results->asmList, r, R0, Immediate(cycles));
  results->addAssembler(asmCommands->suser(r, static_cast<unsigned int>(kWaitCycles)));
  return results;
}

namespace {

// The oscillator index, argument 0; a fraction inside the range passes and is truncated.
void checkOscillator(const EvalResultValue& osc, const DeviceConstants& constants, const char* name) {
  if (isPlaceholder(osc)) return;
  // Compared as a double, before any truncation. With 8 oscillators the range is 0 to 7: 6.5
  // passes and later becomes 6, while 7.5 and -0.5 are refused. NaN fails the comparisons and is
  // refused too.
  const double n = osc.value.toDouble();
  if (!(n >= 0 && n <= static_cast<double>(constants.oscillatorsPerChannel) - 1)) throw invalidArgument(0, name);
}

// The frequency node the built-ins record; OMBRELQA has no node for a sweep.
std::string frequencyNode(const AWGCompilerConfig& config, int osc, bool sweep) {
  // The leading slash joins the tail to a channel prefix, as in sgchannels/1/oscs/3/freq; the
  // default case has no prefix and cuts the slash off, giving oscs/3/freq.
  const std::string tail = "/oscs/" + std::to_string(osc) + "/freq";
  switch (config.deviceType) {
    // The empty string means there is no node to record; startOscillator tests for it before the
    // lookup.
    case AwgDeviceType::taldrumQa: return sweep ? std::string() : "qachannels/" + std::to_string(config.sequencerIndex) + tail;
    case AwgDeviceType::taldrumSg:
    case AwgDeviceType::taldrumQcSg: return "sgchannels/" + std::to_string(config.sequencerIndex) + tail;
    default: return tail.substr(1);
  }
}

// The sweep step, from a fresh register.
void writeStep(CustomFunctions& registry, int step, EvalResults& result) {
  const AsmRegister s = freshRegister();
  registry.asmCommands->addi(result.asmList, s, R0, Immediate(step));
  result.addAssembler(registry.asmCommands->suser(s, static_cast<unsigned int>(kSweepStep)));
}

// Writes the oscillator index, which starts the change, waits for the oscillator to take it and
// records the frequency node of a real index. Returns the register holding the index.
AsmRegister startOscillator(CustomFunctions& registry, const EvalResultValue& osc, bool sweep, const Result& result,
                            const std::shared_ptr<Resources>& scope) {
  const int index = osc.value.toInt();
  const AsmRegister r = freshRegister();
  registry.asmCommands->addi(result->asmList, r, R0, Immediate(index));
  result->addAssembler(registry.asmCommands->suser(r, static_cast<unsigned int>(kOscillator)));
  // Has to follow the index write, as that write starts the change being waited for.
  registry.addWaitCycles(kSettleCycles, result, scope);
  const std::string node = frequencyNode(registry.config, index, sweep);
  // For a placeholder the index is still loaded and stored above; just the node record is left
  // out.
  if (!node.empty() && !isPlaceholder(osc)) registry.addNodeAccess(registry.lookupNode(node), AccessMode::custom);
  return r;
}

}  // namespace

// Start and increment are both written before startOscillator writes the index; an earlier index
// write would start the change with the values left from before. The index register it returns is
// dropped, so the call yields no value.
Result CustomFunctions::configFreqSweep(const Arguments& args, std::shared_ptr<Resources> scope) {
  const char* name = "configFreqSweep";
  checkFunctionSupported(name, kFrequencies);
  expectCount(args, 3, name);
  auto result = newResult(VarType::eVOID);
  if (anyVar(args)) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConstConstConst, name));
  checkOscillator(args[0], deviceConstants, name);
  const double start = args[1].value.toDouble();
  const double step = args[2].value.toDouble();
  // NaN is no frequency either.
  if (!(magnitude(start) <= kMaxSweepFrequency) && !isPlaceholder(args[1])) throw invalidArgument(1, name);
  if (!(magnitude(step) <= kMaxSweepFrequency) && !isPlaceholder(args[2])) throw invalidArgument(2, name);

  // The 1 and 2 given to frequencyWord are argument positions, the same ones invalidArgument gets
  // above.
  writeLS64bit(static_cast<std::uint64_t>(frequencyWord(start, 1, name)), kStartLow, kStartHigh, result, scope);
  writeLS64bit(static_cast<std::uint64_t>(frequencyWord(step, 2, name)), kIncrementLow, kIncrementHigh, result, scope);
  startOscillator(*this, args[0], true, result, scope);
  return result;
}

// Just the oscillator must be constant here; the step may be a run-time variable. The number of
// the register that startOscillator returns becomes the value of the call, replacing the eVOID the
// result starts with.
Result CustomFunctions::setSweepStep(const Arguments& args, std::shared_ptr<Resources> scope) {
  const char* name = "setSweepStep";
  checkFunctionSupported(name, kFrequencies);
  expectCount(args, 2, name);
  auto result = newResult(VarType::eVOID);
  if (args[0].type == VarType::eVAR)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConstVar, name));
  checkOscillator(args[0], deviceConstants, name);

  const EvalResultValue& step = args[1];
  if (step.type == VarType::eVAR) {
    // The variable already sits in a register, so it is stored from there without a load; its
    // value is not known at compile time.
    result->addAssembler(asmCommands->suser(step.reg, static_cast<unsigned int>(kSweepStep)));
  } else if (isConstant(step)) {
    // NaN is no step either.
    if (!(step.value.toDouble() >= 0) && !isPlaceholder(step)) throw invalidArgument(1, name);
    writeStep(*this, step.value.toInt(), *result);
  }
  // Any other step (a string, a wave) writes no step.

  result->setValue(VarType::eVAR, startOscillator(*this, args[0], false, result, scope).number);
  return result;
}

Result CustomFunctions::setOscFreq(const Arguments& args, std::shared_ptr<Resources> scope) {
  const char* name = "setOscFreq";
  checkFunctionSupported(name, kFrequencies);
  expectCount(args, 2, name);
  auto result = newResult(VarType::eVOID);
  if (anyVar(args)) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argsConstConst, name));
  checkOscillator(args[0], deviceConstants, name);

  // Replaces whatever step an earlier setSweepStep left at this address, and does so before the
  // index write starts the change.
  writeStep(*this, 0, *result);
  // These are the addresses configFreqSweep uses for its start, so a plain frequency overwrites
  // the start of a sweep; the increment stays as it was.
  writeLS64bit(static_cast<std::uint64_t>(frequencyWord(args[1].value.toDouble(), 1, name)), kStartLow, kStartHigh,
               result, scope);
  startOscillator(*this, args[0], false, result, scope);
  return result;
}

}  // namespace kavr
