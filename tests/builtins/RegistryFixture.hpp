// The built-in registry of one compilation as the driver makes it, for the handlers called
// directly: a device type with its grouped devices and options, the services the handlers
// write into, the warnings they give, and the global scope over the predefined one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "builtins/CustomFunctions.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceConstants.hpp"
#include "ir/EvalResults.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr::test {

struct Registry {
  explicit Registry(AwgDeviceType type, int deviceCount = 1, std::vector<std::string> options = {})
      : config(configFor(type, deviceCount, std::move(options))),
        constants(getDeviceConstants(type)),
        wavetable(std::make_shared<WavetableFront>(constants, 0u, 0, "")),
        asmCommands(std::make_shared<AsmCommands>(config, wavetable, warn())),
        generator(std::make_shared<WaveformGenerator>(wavetable, warn())),
        functions(config, constants, wavetable, generator, asmCommands, warn()),
        predefined(std::make_shared<StaticResources>(warn())) {
    predefined->init(config, constants);
    functions.staticResources = predefined;
    scope = std::make_shared<GlobalResources>(predefined);
  }
  // The handlers hold `this` through the warning callback.
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  std::shared_ptr<EvalResults> call(const std::string& name, const CustomFunctions::Arguments& args) {
    return functions.call(name, args, scope);
  }

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::vector<std::string> warnings;
  std::shared_ptr<WavetableFront> wavetable;
  std::shared_ptr<AsmCommands> asmCommands;
  std::shared_ptr<WaveformGenerator> generator;
  CustomFunctions functions;
  std::shared_ptr<StaticResources> predefined;
  std::shared_ptr<Resources> scope;

private:
  // The play mode follows the device, as the driver requires of every config it accepts.
  static AWGCompilerConfig configFor(AwgDeviceType type, int deviceCount, std::vector<std::string> options) {
    AWGCompilerConfig c;
    c.deviceType = type;
    c.deviceCount = deviceCount;
    c.fifoPlayMode = getDeviceConstants(type).fifoPlayMode;
    c.options = std::move(options);
    return c;
  }

  std::function<void(const std::string&)> warn() {
    return [this](const std::string& text) { warnings.push_back(text); };
  }
};

}  // namespace kavr::test
