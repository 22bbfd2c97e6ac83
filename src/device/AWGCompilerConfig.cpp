// Texts of the compiler configuration: device-type names and the channel grouping.
#include "device/AWGCompilerConfig.hpp"

#include <array>
#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

#include "common/ErrorMessages.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

struct TypeNames {
  AwgDeviceType type;
  const char* codeName;
  const char* modelText;
};

// In this order the code names are matched; the first match wins.
constexpr std::array<TypeNames, 9> typeNames{{
    {AwgDeviceType::dravona, "dravona", "VELKOLI"},
    {AwgDeviceType::pontra, "pontra", "CASTRA"},
    {AwgDeviceType::morvent, "morvent", "VELKOQA"},
    {AwgDeviceType::taldrumQa, "taldrum_qa", "OMBRELQA"},
    {AwgDeviceType::taldrumSg, "taldrum_sg", "OMBRELSG"},
    // The same model gives taldrumQa for a QA request, so the SG side says which it is.
    {AwgDeviceType::taldrumQcSg, "taldrum_qc_sg", "OMBRELQC (SG)"},
    {AwgDeviceType::taldrumLi, "taldrum_li", "OMBRELLI"},
    {AwgDeviceType::bekovist, "bekovist", "BORRILLI"},
    {AwgDeviceType::lumeta, "lumeta", "KETOROLI"},
}};

}  // namespace

std::string AWGCompilerConfig::getChannelGroupingModeString() const {
  if (deviceType != AwgDeviceType::pontra) return "";
  switch (deviceCount) {
    case 1: return "4x2";
    case 2: return "2x4";
    case 4: return "1x8";
    default: return "";
  }
}

std::string AWGCompilerConfig::getAwgDeviceTypeString(AwgDeviceType type) {
  for (const auto& row : typeNames)
    if (row.type == type) return row.modelText;
  return "";
}

AwgDeviceType AWGCompilerConfig::getAwgDeviceTypeFromString(const std::string& name) {
  for (const auto& row : typeNames)
    if (boost::algorithm::iequals(name, row.codeName, std::locale())) return row.type;
  boost::throw_exception(
      QZAWGCompilerException(ErrorMessages::format(ErrorMessageT::unknownDevice, name)),
      BOOST_CURRENT_LOCATION);
}

}  // namespace kavr
