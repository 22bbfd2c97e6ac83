// The built-ins that put text into the program (error, info and their printf-style formatter),
// reseed the random waveforms, and run a waveform function by name (generate, also the last
// fallback of every unknown call).
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/format.hpp>

#include "asm/AsmCommands.hpp"
#include "common/ErrorMessages.hpp"
#include "support/FloatCompare.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"

namespace kavr {

using namespace builtin;

namespace {


bool isPrintable(VarType type) {
  return type == VarType::eSTRING || type == VarType::eCONST || type == VarType::eCVAR;
}

// `number` counts the call's arguments from 1.
[[noreturn]] void refuseType(const EvalResultValue& v, std::size_t number, const std::string& name) {
  throw CustomFunctionsException(
      ErrorMessages::format(ErrorMessageT::invalidArgType, str(v.type), name, number, str(VarType::eSTRING)));
}

void checkFormatText(const CustomFunctions::Arguments& args, const std::string& name) {
  if (args.empty()) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::acceptsOneArg, name));
  if (args.front().type != VarType::eSTRING) refuseType(args.front(), 1, name);
}

// The C++ streams pad and convert one field in a buffer on the stack: a field width or precision
// of millions overflows it. Wider than any message needs, well within any thread's stack.
constexpr unsigned long kMaxFieldLength = 4096;

bool isFlag(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '_' || c == '=' || c == '\'' || c == '.' || c == '*';
}

// The position just past the "%" (and an opening "|") of the first directive at or after `from`;
// "%%" is a literal mark, not a directive. The size of `format` when none is left.
std::size_t directiveAfter(const std::string& format, std::size_t from) {
  const std::size_t size = format.size();
  for (std::size_t i = from; i < size;) {
    if (format[i++] != '%') continue;
    if (i < size && format[i] == '%') {
      ++i;
      continue;
    }
    return i < size && format[i] == '|' ? i + 1 : i;
  }
  return size;
}

// Every number in the directives of `format`: widths and precisions (position false) and
// argument positions ("%2$d", "%2%"; position true), each capped just above INT_MAX. False as
// soon as `accept` refuses one.
template <typename Accept>
bool directiveNumbersPass(const std::string& format, Accept accept) {
  constexpr unsigned long kCap = static_cast<unsigned long>(std::numeric_limits<int>::max()) + 1;
  const std::size_t size = format.size();
  const auto digit = [&](std::size_t k) { return k < size && format[k] >= '0' && format[k] <= '9'; };
  for (std::size_t i = directiveAfter(format, 0); i < size; i = directiveAfter(format, i)) {
    while (i < size) {
      if (digit(i)) {
        unsigned long n = 0;
        for (; digit(i); ++i) n = std::min(n * 10 + static_cast<unsigned long>(format[i] - '0'), kCap);
        if (i < size && (format[i] == '$' || format[i] == '%')) {
          if (!accept(n, true)) return false;
          if (format[i++] == '$') continue;
          break;
        }
        if (!accept(n, false)) return false;
      } else if (isFlag(format[i])) {
        ++i;
      } else {
        break;
      }
    }
  }
  return true;
}

// Whether every width and precision stays within kMaxFieldLength.
bool fieldsFit(const std::string& format) {
  return directiveNumbersPass(format, [](unsigned long n, bool position) { return position || n <= kMaxFieldLength; });
}

// Boost.Format sizes its list of directives by a quick count that takes every "%%" for a literal
// mark, but a tabulation ("%T" and its fill character) may take a mark as its fill: "%.T%%"
// then holds more directives than counted, and the parser writes past its list. Such a
// directive is found by walking the directives as the parser does.
bool fillsWithMark(const std::string& format) {
  const std::size_t size = format.size();
  const auto digit = [&](std::size_t k) { return k < size && format[k] >= '0' && format[k] <= '9'; };
  const auto oneOf = [&](std::size_t k, const char* set) {
    return k < size && format[k] != '\0' && std::strchr(set, format[k]) != nullptr;
  };
  for (std::size_t i = directiveAfter(format, 0); i < size; i = directiveAfter(format, i)) {
    if (digit(i) && format[i] != '0') {
      std::size_t j = i;
      while (digit(j)) ++j;
      if (j < size && format[j] == '%') {  // "%N%": nothing more to the directive
        i = j + 1;
        continue;
      }
      i = j < size && format[j] == '$' ? j + 1 : j;
    }
    while (oneOf(i, "'-=_ +0#")) ++i;
    if (i < size && format[i] == '*') ++i;
    else while (digit(i)) ++i;
    if (i < size && format[i] == '.') {
      ++i;
      if (i < size && format[i] == '*') ++i;
      else while (digit(i)) ++i;
    }
    while (oneOf(i, "hljzLwI3264")) ++i;
    if (i < size && format[i] == 'T') {
      if (i + 1 < size && format[i + 1] == '%') return true;
      ++i;
    }
    if (i < size) ++i;
  }
  return false;
}

// Boost.Format reads each number of a directive into an int, and one that does not fit
// overflows it (undefined behaviour): such a text is refused before it gets there.
bool numbersFitInt(const std::string& format) {
  return directiveNumbersPass(format, [](unsigned long n, bool) {
    return n <= static_cast<unsigned long>(std::numeric_limits<int>::max());
  });
}

// A whole number goes in as an int, so that %d and %x print it; any other as a double.
void feed(boost::format& formatter, const EvalResultValue& v) {
  if (v.type == VarType::eSTRING) {
    formatter % v.value.toString();
    return;
  }
  const double d = v.value.toDouble();
  if (floatEqual(d, std::round(d)))
    formatter % static_cast<std::int32_t>(v.value.toInt());
  else
    formatter % d;
}

}  // namespace

void CustomFunctions::registerMessages(Table& table) {
  addHandler<&CustomFunctions::randomSeed>(table, "randomSeed");
  addHandler<&CustomFunctions::generate>(table, "generate");
  addHandler<&CustomFunctions::error>(table, "error");
  addHandler<&CustomFunctions::info>(table, "info");
}

std::optional<std::string> CustomFunctions::printF(const Arguments& args, const std::string& name) {
  checkFormatText(args, name);
  // A format text that Boost.Format cannot parse is refused here, with the library's own error.
  const std::string format = args.front().value.toString();
  if (!numbersFitInt(format) || fillsWithMark(format))
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::badFormatString, name), 0);
  boost::format formatter(format);
  if (!fieldsFit(format))
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::badFormatString, name), 0);
  // The count of values is checked where Boost.Format would throw for it, without the throw.
  const auto expected = static_cast<std::size_t>(formatter.expected_args());
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!isPrintable(args[i].type)) refuseType(args[i], i + 1, name);
    if (i - 1 >= expected) {
      refuseCall(ErrorMessages::format(ErrorMessageT::formatNeedsFewerArgs, name));
      return std::nullopt;
    }
    try {
      feed(formatter, args[i]);
    } catch (const boost::io::too_many_args&) {
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::formatNeedsFewerArgs, name));
    } catch (const std::exception&) {
      throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::badFormatString, name), 0);
    }
  }
  if (args.size() - 1 < expected) {
    refuseCall(ErrorMessages::format(ErrorMessageT::formatNeedsMoreArgs, name));
    return std::nullopt;
  }
  try {
    return formatter.str();
  } catch (const boost::io::too_few_args&) {
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::formatNeedsMoreArgs, name));
  } catch (const std::exception&) {
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::badFormatString, name), 0);
  }
}

std::shared_ptr<EvalResults> CustomFunctions::message(const Arguments& args, const std::string& name, bool isError) {
  auto result = newResult();
  if (std::any_of(args.begin(), args.end(), isPlaceholder)) {
    // Inside a function body lowered at its definition the text is not known yet: only the
    // kinds are checked, and each call prints its own text.
    checkFormatText(args, name);
    for (std::size_t i = 1; i < args.size(); ++i)
      if (!isPrintable(args[i].type)) refuseType(args[i], i + 1, name);
    return result;
  }
  const std::optional<std::string> text = printF(args, name);
  if (!text) return nullptr;
  result->addAssembler(asmCommands->asmMessage(*text, isError));
  return result;
}

std::shared_ptr<EvalResults> CustomFunctions::error(const Arguments& args, std::shared_ptr<Resources>) {
  return message(args, "error", true);
}

std::shared_ptr<EvalResults> CustomFunctions::info(const Arguments& args, std::shared_ptr<Resources>) {
  return message(args, "info", false);
}

std::shared_ptr<EvalResults> CustomFunctions::randomSeed(const Arguments& args, std::shared_ptr<Resources>) {
  checkFunctionSupported("randomSeed", kAllButOmbrelQa);
  if (!args.empty())
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::argCountBrief, "randomSeed", 0, args.size()));
  GlobalResources::random.seedRandom();
  return newResult();
}

// A parameter of a function lowered at its definition, as the name or as any value before
// the first var: nothing to generate yet, each call generates its own.
namespace {
std::shared_ptr<EvalResults> placeholderWave() {
  auto result = std::make_shared<EvalResults>();
  result->setValue(VarType::eWAVE, VarSubType::eARG, Value(std::string()));
  return result;
}
}  // namespace

std::shared_ptr<EvalResults> CustomFunctions::generate(const Arguments& args, std::shared_ptr<Resources>) {
  if (args.empty() || args.front().type != VarType::eSTRING)
    throw CustomFunctionsException(errMsg[ErrorMessageT::generateNeedsString]);
  if (isPlaceholder(args.front())) return placeholderWave();
  const Value& held = args.front().value;
  if (const std::string* name = held.text()) return generateNamed(*name, args.data() + 1, args.data() + args.size());
  return generateNamed(held.toString(), args.data() + 1, args.data() + args.size());
}

std::shared_ptr<EvalResults> CustomFunctions::generateNamed(const std::string& name, const EvalResultValue* first,
                                                            const EvalResultValue* last) {
  if (first == last) throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::calledWithoutArgs, name));
  std::vector<Value> values;
  values.reserve(static_cast<std::size_t>(last - first));
  for (const EvalResultValue* arg = first; arg != last; ++arg) {
    if (arg->type == VarType::eVAR)
      throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::noVarArgs, name));
    if (isPlaceholder(*arg)) return placeholderWave();
    values.push_back(arg->value);
  }
  try {
    // The result is one of the walk's spares rather than a heap block of its own.
    if (std::shared_ptr<WaveformFront> made = waveformGenerator->callIfExists(name, std::move(values))) {
      std::shared_ptr<EvalResults> result = newResult();
      WaveformGenerator::holdWave(*result, std::move(made));
      return result;
    }
  } catch (const WaveformGeneratorException& e) {
    throw CustomFunctionsException(e.what());
  } catch (const WaveformGeneratorValueException& e) {
    // The generator counts the function's arguments from 1: their positions in this list.
    throw CustomFunctionsValueException(e.what(), e.argument);
  }
  return refuseCallArgument(ErrorMessages::format(ErrorMessageT::unknownFunction, name), 0);
}

}  // namespace kavr
