// Name lookup, result reuse, argument readers and result wrapping of the built-in waveform
// functions. The functions themselves live in one file per family and enter `functions` there.
#include "waveform/WaveformGenerator.hpp"

#include <cmath>

#include <boost/numeric/conversion/converter_policies.hpp>

#include "common/ErrorMessages.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Waveform.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

WaveformGenerator::WaveformGenerator(std::shared_ptr<WavetableFront> wavetable, const WarningCallback& warningCallback)
    : deprecatedFunctions{{"mask", "marker"}, {"rand", "randomGauss"}},
      nonReusableFunctions{"placeholder", "rand", "randomGauss", "randomUniform"},
      wavetable(std::move(wavetable)),
      warningCallback(warningCallback) {
  registerPeriodic();
  registerPulse();
  registerChirp();
  registerMarker();
  registerCombine();
  registerTransform();
}

bool WaveformGenerator::functionExists(const std::string& name) const {
  return functions.count(name) != 0 || deprecatedFunctions.count(name) != 0;
}

std::shared_ptr<WaveformFront> WaveformGenerator::call(const std::string& name, const std::vector<Value>&) {
  if (const auto deprecated = deprecatedFunctions.find(name); deprecated != deprecatedFunctions.end())
    warningCallback(ErrorMessages::format(ErrorMessageT{55}, name, deprecated->second));
  throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT{218}, name), 0);
}

double WaveformGenerator::readDouble(Value value, const std::string& description, const std::string& function) {
  if (value.kind == Value::eSTRING)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT{85}, description, function));
  return value.toDouble();
}

double WaveformGenerator::readDoubleAmplitude(Value value, const std::string& description,
                                              const std::string& function) {
  const double amplitude = readDouble(std::move(value), description, function);
  // Limited only when packed into device words; the caller keeps the value as given.
  if (std::fabs(amplitude) > 1.0) warningCallback(ErrorMessages::format(ErrorMessageT{84}, function));
  return amplitude;
}

int WaveformGenerator::readInt(Value value, const std::string& description, int position, const std::string& function) {
  if (value.kind == Value::eSTRING)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT{85}, description, function));
  try {
    return value.toInt();
  } catch (const boost::numeric::positive_overflow&) {
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT{96}, description, function, "positive"),
                                          static_cast<std::size_t>(position));
  } catch (const boost::numeric::negative_overflow&) {
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT{96}, description, function, "negative"),
                                          static_cast<std::size_t>(position));
  }
}

int WaveformGenerator::readPositiveInt(Value value, const std::string& description, int position,
                                       const std::string& function) {
  const int n = readInt(std::move(value), description, position, function);
  if (n < 0)
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT{94}, description, function),
                                          static_cast<std::size_t>(position));
  return n;
}

std::shared_ptr<WaveformFront> WaveformGenerator::readWave(Value value, const std::string& description, int position,
                                                           const std::string& function) {
  if (value.kind != Value::eSTRING)
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT{86}, description, function));
  const std::string name = value.toString();
  if (!wavetable->waveformExists(name))
    throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT{90}, function, name),
                                          static_cast<std::size_t>(position));
  std::shared_ptr<WaveformFront> waveform = wavetable->getWaveformByName(name);
  wavetable->loadWaveform(waveform);
  return waveform;
}

std::shared_ptr<EvalResults> WaveformGenerator::eval(const std::string& name, const std::vector<Value>& args) {
  std::shared_ptr<WaveformFront> waveform = call(name, args);
  auto result = std::make_shared<EvalResults>();
  result->setValue(VarType::eWAVE, waveform->name);
  result->waveform = std::move(waveform);
  return result;
}

}  // namespace kavr
