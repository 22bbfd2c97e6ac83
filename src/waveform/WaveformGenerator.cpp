// Name lookup and result wrapping of the built-in waveform functions. The functions themselves
// register in `functions`; until then every name is unknown.
#include "waveform/WaveformGenerator.hpp"

#include "common/ErrorMessages.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Waveform.hpp"

namespace kavr {

WaveformGenerator::WaveformGenerator(std::shared_ptr<WavetableFront> wavetable, const WarningCallback& warningCallback)
    : deprecatedFunctions{{"mask", "marker"}, {"rand", "randomGauss"}},
      nonReusableFunctions{"placeholder", "rand", "randomGauss", "randomUniform"},
      wavetable(std::move(wavetable)),
      warningCallback(warningCallback) {}

bool WaveformGenerator::functionExists(const std::string& name) const {
  return functions.count(name) != 0 || deprecatedFunctions.count(name) != 0;
}

std::shared_ptr<WaveformFront> WaveformGenerator::call(const std::string& name, const std::vector<Value>&) {
  if (const auto deprecated = deprecatedFunctions.find(name); deprecated != deprecatedFunctions.end())
    warningCallback(ErrorMessages::format(ErrorMessageT::deprecatedFunctionUse, name, deprecated->second));
  throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::unknownFunction, name), 0);
}

std::shared_ptr<EvalResults> WaveformGenerator::eval(const std::string& name, const std::vector<Value>& args) {
  std::shared_ptr<WaveformFront> waveform = call(name, args);
  auto result = std::make_shared<EvalResults>();
  result->setValue(VarType::eWAVE, waveform->name);
  result->waveform = std::move(waveform);
  return result;
}

}  // namespace kavr
