// The operations every handler shares: the device support check, the option test and the
// synchronisation entry that grouped devices need after a register access.
#include <algorithm>

#include "asm/AsmCommands.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"

namespace kavr {

// Gives handlers their device gate, option lookup and synchronisation entry. The gate throws when
// the device type has a bit outside the mask: 0x002 against 0x005 leaves 0x002 and is refused,
// while 0x004 leaves 0 and passes.
void CustomFunctions::checkFunctionSupported(const std::string& name, AwgDeviceType mask) const {
  const auto type = static_cast<std::uint32_t>(config.deviceType);
  if ((type & ~static_cast<std::uint32_t>(mask)) == 0) return;
  throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::unsupportedOnDevice, name,
                                                       AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
}

bool CustomFunctions::optionAvailable(const std::string& option) {
  if (std::find(config.options.begin(), config.options.end(), option) == config.options.end()) return false;
  // Recorded only on a hit, so a test for an option the device lacks leaves no trace.
  usedOptions.insert(option);
  return true;
}

std::shared_ptr<EvalResults> CustomFunctions::addSyncCommand(std::shared_ptr<EvalResults> results,
                                                             std::shared_ptr<Resources>) {
  if (config.deviceType == AwgDeviceType::pontra) {
    results->addAssembler(asmCommands->asmSyncPontra());
  } else if (config.deviceType == AwgDeviceType::dravona) {
    AsmList::Asm sync = asmCommands->asmSyncPlaceholderDravona();
    // The node is copied before the move below, which may leave sync without it.
    results->node = sync.node;
    results->addAssembler(std::move(sync));
  }
  // Other device types get their result back unchanged.
  return results;
}

}  // namespace kavr
