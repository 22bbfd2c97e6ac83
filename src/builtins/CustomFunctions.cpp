// Dispatch of built-in calls by name. The order matters: a deprecated name warns and goes on,
// FIFO play mode refuses some names outright, then the built-in table, compile-time math and
// the waveform generator are tried in turn.
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "support/TextHash.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

// In the initializers the inner name is the parameter, which hides the member of the same name. A
// body added here would see the parameters too, and the three shared pointers among them are
// already moved from, so it would have to use this-> to reach the members.
CustomFunctions::CustomFunctions(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                                 std::shared_ptr<WavetableFront> wavetable,
                                 std::shared_ptr<WaveformGenerator> waveformGenerator,
                                 std::shared_ptr<AsmCommands> asmCommands, const WarningCallback& warningCallback)
    : config(config),
      deviceConstants(deviceConstants),
      wavetable(std::move(wavetable)),
      waveformGenerator(std::move(waveformGenerator)),
      asmCommands(std::move(asmCommands)),
      warningCallback(warningCallback) {
}

namespace {

using Replacements = std::vector<std::string>;

// Old names, with what to use instead: one or two names warn and still run the old one; any
// other count refuses it.
const std::unordered_map<std::string_view, Replacements>& deprecatedBuiltins() {
  // The keys view string literals and the table is never changed after it is built, so dispatchOf
  // may keep pointers to its rows for the life of the process. Each row here has one or two names,
  // which means it warns; an empty list would turn a row into a refusal.
  static const std::unordered_map<std::string_view, Replacements> table{
      {"setUser", {"setUserReg"}},
      {"getUser", {"getUserReg"}},
      {"getTrigger", {"getDigTrigger", "getAnaTrigger"}},
      {"waitOscPhaseOfDemod", {"waitDemodOscPhase"}},
      {"startQAResult", {"startQA"}},
      {"startQAMonitor", {"startQA"}},
      {"setReadoutRegisterAddress", {"startQA"}},
      {"getVorlinkData", {"getFeedback"}},
      {"playWaveVorlink", {"executeTableEntry"}}};
  return table;
}

// Consulted only in FIFO play mode and matched by the whole name, so a variant of a listed
// built-in needs an entry of its own.
constexpr std::string_view kFifoIncompatible[] = {"prefetchIndexed", "playWaveNow", "playWaveIndexed",
                                                   "playWaveIndexedNow", "playDIOWave"};

}  // namespace

// The built-in table's member, the deprecation row and the FIFO refusal of a name, gathered once
// per process so that a call finds all three in one lookup. Read-only once built, so every
// thread shares it.
struct CustomFunctions::Dispatch {
  // Null when the name has a row only because it is deprecated, refused in FIFO mode or a math
  // function.
  Member member = nullptr;
  // Points into the static table of deprecatedBuiltins and is not owned. Rows that belong to one
  // instance are not seen here; replacementsOf adds them.
  const Replacements* replacements = nullptr;
  bool fifoIncompatible = false;
  // A compile-time math function's name: only those are looked up in the math tables, so a
  // waveform generator's call does not search them first.
  bool math = false;
};

// Gives null for a name that none of the four sources lists, such as one only the waveform
// generator knows. A non-null row stays valid for the whole process, so callers may look it up
// once and pass it on.
const CustomFunctions::Dispatch* CustomFunctions::dispatchOf(const std::string& name) {
  // Asked once per call in the program: the short-text hash, not the library's byte loop.
  static const std::unordered_map<std::string_view, Dispatch, TextHash> table = [] {
    std::unordered_map<std::string_view, Dispatch, TextHash> t;
    // operator[] creates a row with defaults or finds the existing one, so the four loops merge by
    // name and their order does not matter. "setUser" gets its member here and its replacements
    // from the next loop. The keys are views, so the names they come from must outlive this table.
    for (const auto& [builtin, member] : CustomFunctions::builtins()) t[builtin].member = member;
    // The binding must stay a reference: the stored address is then that of the static table's own
    // list and not of a loop copy.
    for (const auto& [deprecated, replacements] : deprecatedBuiltins()) t[deprecated].replacements = &replacements;
    for (const std::string_view refused : kFifoIncompatible) t[refused].fifoIncompatible = true;
    for (const std::string_view math : MathCompiler::functionNames()) t[math].math = true;
    return t;
  }();
  const auto found = table.find(name);
  return found == table.end() ? nullptr : &found->second;
}

// A row alone is not enough: a math function has one too, but no member.
bool CustomFunctions::isBuiltin(const Dispatch* dispatch) { return dispatch && dispatch->member; }

const std::vector<std::string>* CustomFunctions::replacementsOf(const std::string& name) const {
  return replacementsOf(name, dispatchOf(name));
}

// A row own to this instance wins over the built-in one.
const std::vector<std::string>* CustomFunctions::replacementsOf(const std::string& name, const Dispatch* row) const {
  // An own row with an empty list still returns a non-null pointer, which call takes as a refusal.
  // Null means the name is not deprecated at all.
  if (!deprecatedFunctions.empty()) {
    if (const auto own = deprecatedFunctions.find(name); own != deprecatedFunctions.end()) return &own->second;
  }
  return row ? row->replacements : nullptr;
}

// Built on first use and shared by all instances, which works because it holds member pointers and
// no object; call supplies the instance. Handlers belonging to one instance live in functions
// instead.
const CustomFunctions::Table& CustomFunctions::builtins() {
  static const Table table = [] {
    Table t;
    // Only a size hint that saves rehashing while the table fills; adding built-ins beyond it
    // still works.
    t.reserve(83);
    registerDio(t);
    registerFeedback(t);
    registerMessages(t);
    registerUserRegisters(t);
    registerRandom(t);
    registerWaits(t);
    registerTriggers(t);
    registerPlay(t);
    registerWaveIndex(t);
    registerOscillators(t);
    registerNodes(t);
    registerReadout(t);
    registerOscillatorFrequency(t);
    return t;
  }();
  return table;
}

// The throwing form of call: a refusal that came back as text becomes an exception again, with the
// argument index if it concerns an argument. A null result without any text is handed on as null.
std::shared_ptr<EvalResults> CustomFunctions::call(const std::string& name, const Arguments& args,
                                                   std::shared_ptr<Resources> scope) {
  Refusal refused;
  std::shared_ptr<EvalResults> result = call(name, args, std::move(scope), refused);
  if (result || refused.text.empty()) return result;
  if (refused.aboutArgument) throw CustomFunctionsValueException(refused.text, refused.argumentIndex);
  throw CustomFunctionsException(refused.text);
}

std::shared_ptr<EvalResults> CustomFunctions::call(const std::string& name, const Arguments& args,
                                                   std::shared_ptr<Resources> scope, Refusal& refusal) {
  return call(name, dispatchOf(name), args, std::move(scope), refusal);
}

// Does the work for the other overloads. A failure can leave in two ways: as an exception, or as a
// null result with the reason in refusal, so callers must handle both.
std::shared_ptr<EvalResults> CustomFunctions::call(const std::string& name, const Dispatch* row, const Arguments& args,
                                                   std::shared_ptr<Resources> scope, Refusal& refusal) {
  // Puts the previous target back on return and on a throw. Without it, a call nested in a handler
  // would leave pendingRefusal pointing at the inner caller's Refusal, which may no longer exist.
  struct Restore {
    Refusal*& slot;
    Refusal* outer;
    ~Restore() { slot = outer; }
  } restore{pendingRefusal, pendingRefusal};
  pendingRefusal = &refusal;
  if (const std::vector<std::string>* deprecated = replacementsOf(name, row)) {
    const std::vector<std::string>& replacements = *deprecated;
    // "setUser" has one replacement, so it warns and then runs; "getTrigger" has two and gets the
    // wording that offers either.
    if (replacements.size() == 1)
      warningCallback(ErrorMessages::format(ErrorMessageT::deprecatedFunctionUse, name, replacements[0]));
    else if (replacements.size() == 2)
      warningCallback(
          ErrorMessages::format(ErrorMessageT::deprecatedFunctionUseEither, name, replacements[0], replacements[1]));
    else
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::deprecatedFunction, name));
  }
  if (config.fifoPlayMode && row && row->fifoIncompatible)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::deprecatedForFifo, name));
  // A handler of this instance wins over a built-in of the same name, but only after the
  // deprecation and FIFO checks above.
  if (!functions.empty()) {
    if (const auto handler = functions.find(name); handler != functions.end()) return handler->second(args, scope);
  }
  if (row && row->member) return (this->*(row->member))(args, std::move(scope));
  // A math name whose argument count the math compiler does not accept goes on to the waveform
  // generator, which then has the last word on it.
  if (row && row->math && mathCompiler.functionExists(name, args.size(), false)) return callMath(name, args);
  return generateWaveform(name, args, std::move(scope));
}

std::shared_ptr<EvalResults> CustomFunctions::callMath(const std::string& name, const Arguments& args) {
  bool placeholder = false;
  std::vector<double> numbers;
  numbers.reserve(args.size());
  for (const EvalResultValue& arg : args) {
    if (arg.type != VarType::eCONST && arg.type != VarType::eCVAR)
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::onlyConstArgs, name));
    // The loop carries on after a placeholder, so an argument of the wrong type further along is
    // still reported.
    placeholder = placeholder || builtin::isPlaceholder(arg);
    numbers.push_back(arg.value.toDouble());
  }
  if (placeholder) {
    // A stand-in value may lie outside the function's domain; the call binds the real one.
    auto result = newResult();
    // The eARG mark passes the placeholder state outwards: a wait given this result returns early
    // instead of taking the 0 for a count.
    result->setValue(VarType::eCONST, VarSubType::eARG, Value(0));
    return result;
  }
  double d = 0.0;
  try {
    d = mathCompiler.call(name, numbers);
  } catch (const MathCompilerException& e) {
    // Translated so that a math failure reaches callers as the same exception type as the other
    // refusals of a built-in call.
    throw CustomFunctionsException(e.what());
  }
  auto result = newResult();
  result->setValue(Value(d));
  return result;
}

// Says that the name is known, not that a call will succeed: the device check, FIFO mode or the
// arguments can still refuse it. A deprecated name counts even without a handler.
bool CustomFunctions::functionExists(const std::string& name) const {
  return functions.count(name) != 0 || builtins().count(name) != 0 || replacementsOf(name) != nullptr ||
         mathCompiler.functionExists(name, 0, true) || (waveformGenerator && waveformGenerator->functionExists(name));
}

bool CustomFunctions::mayGenerateWaveform(const std::string& name) const {
  return mayGenerateWaveform(name, dispatchOf(name));
}

bool CustomFunctions::mayGenerateWaveform(const std::string& name, const Dispatch* row) const {
  // What an instance's own handler returns cannot be told from its name, so the answer is the
  // cautious one.
  if (!functions.empty() && functions.count(name) != 0) return true;
  // False only for a built-in whose member is something other than generate. Math names have no
  // member and so answer true.
  return !row || !row->member || row->member == &CustomFunctions::generate;
}

std::shared_ptr<EvalResults> CustomFunctions::generateWaveform(const std::string& name, const Arguments& args,
                                                               std::shared_ptr<Resources>) {
  // Counted in generate's list, where the name stands first.
  try {
    std::shared_ptr<EvalResults> result = generateNamed(name, args.data(), args.data() + args.size());
    // Index 2 in generate's list is the second argument of this call, hence 1 here. Index 0 is the
    // name itself and stays.
    if (!result && pendingRefusal && pendingRefusal->aboutArgument && pendingRefusal->argumentIndex > 0)
      --pendingRefusal->argumentIndex;
    return result;
  } catch (CustomFunctionsValueException& e) {
    // Caught by reference so that the bare throw passes on this same object with its corrected
    // index.
    if (e.argumentIndex > 0) --e.argumentIndex;
    throw;
  }
}

// Inside a call this records the reason and returns null, sparing an exception; outside one it
// throws. The caller must return the null at once, since call treats it as the outcome.
std::shared_ptr<EvalResults> CustomFunctions::refuseCall(const std::string& text) {
  if (!pendingRefusal) throw CustomFunctionsException(text);
  *pendingRefusal = Refusal{text, false, 0};
  return nullptr;
}

std::shared_ptr<EvalResults> CustomFunctions::refuseCallArgument(const std::string& text, std::size_t argumentIndex) {
  if (!pendingRefusal) throw CustomFunctionsValueException(text, argumentIndex);
  *pendingRefusal = Refusal{text, true, argumentIndex};
  return nullptr;
}

void CustomFunctions::checkFunctionSupported(std::string_view name, AwgDeviceType mask) const {
  const auto type = static_cast<std::uint32_t>(config.deviceType);
  // Refuses when the type has a bit outside the mask. A type of 4 passes a mask of 6, as 4 & ~6 is
  // 0, and fails a mask of 3, where 4 remains.
  if ((type & ~static_cast<std::uint32_t>(mask)) != 0)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::unsupportedOnDevice, std::string(name),
                                                         AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
}

bool CustomFunctions::optionAvailable(const std::string& option) {
  if (std::find(config.options.begin(), config.options.end(), option) == config.options.end()) return false;
  // Only options that are present and were asked for are recorded, so asking has a side effect; do
  // not call this just to look.
  usedOptions.insert(option);
  return true;
}

std::shared_ptr<EvalResults> CustomFunctions::addSyncCommand(std::shared_ptr<EvalResults> results,
                                                             std::shared_ptr<Resources>) {
  switch (config.deviceType) {
    case AwgDeviceType::pontra:
      results->addAssembler(asmCommands->asmSyncPontra());
      break;
    case AwgDeviceType::dravona: {
      AsmList::Asm entry = asmCommands->asmSyncPlaceholderDravona();
      // Must come before the move below, which gives the entry away. It also replaces any node the
      // result already had.
      results->node = entry.node;
      results->addAssembler(std::move(entry));
      break;
    }
    default:
      break;
  }
  return results;
}

// Forgets what one program recorded, so its wave names and trigger kind do not restrict the next.
// Instance handlers and own deprecation rows are kept.
void CustomFunctions::resetRecords() {
  nodeIndex.clear();
  nodeAccessModes.clear();
  nodeAccessList.clear();
  assignedWaveNames.clear();
  externalTriggering = static_cast<std::int32_t>(ExternalTriggering::None);
  usedOptions.clear();
}

// The first kind recorded is binding: the same kind may be recorded again, a different one throws
// and leaves the earlier record in place.
void CustomFunctions::recordExternalTriggering(ExternalTriggering kind) {
  const auto recorded = static_cast<ExternalTriggering>(externalTriggering);
  if (recorded != ExternalTriggering::None && recorded != kind)
    throw CustomFunctionsException(errMsg[ErrorMessageT::mixedDioVorlink]);
  externalTriggering = static_cast<std::int32_t>(kind);
}

}  // namespace kavr
