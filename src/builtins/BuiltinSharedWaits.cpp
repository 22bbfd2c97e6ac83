// The operations every handler family shares: the device support test, the option test that
// the image records, and the synchronisation point of the device type.
#include <cstdint>

#include "asm/AsmCommands.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"

namespace kavr {

void CustomFunctions::checkFunctionSupported(const std::string& name, AwgDeviceType mask) const {
  const auto type = static_cast<std::uint32_t>(config.deviceType);
  if ((type & ~static_cast<std::uint32_t>(mask)) == 0) return;
  throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::unsupportedOnDevice, name,
                                                       AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
}

bool CustomFunctions::optionAvailable(const std::string& option) {
  for (const std::string& installed : config.options) {
    if (installed == option) {
      usedOptions.insert(option);
      return true;
    }
  }
  return false;
}

std::shared_ptr<EvalResults> CustomFunctions::addSyncCommand(std::shared_ptr<EvalResults> results,
                                                             std::shared_ptr<Resources>) {
  if (config.deviceType == AwgDeviceType::pontra) {
    results->addAssembler(asmCommands->asmSyncPontra());
  } else if (config.deviceType == AwgDeviceType::dravona) {
    // The prefetch pass finds the synchronisation point through this node.
    AsmList::Asm entry = asmCommands->asmSyncPlaceholderDravona();
    results->node = entry.node;
    results->addAssembler(std::move(entry));
  }
  return results;
}

}  // namespace kavr
