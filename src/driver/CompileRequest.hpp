// The checked form of a compile request: what compileOcel derives from its arguments before
// any compiler stage runs. Separate so the checks can be tested without compiling.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceProps.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceType.hpp"

namespace kavr {

struct CompileRequest {
  AwgDeviceProps props;
  AWGCompilerConfig config{};
  std::string filename;
  std::vector<std::string> waveforms;  // waveform files and directories for the intake
};

// Runs every argument check in its fixed order; throws Exception with the request's message.
CompileRequest checkCompileRequest(std::string devtype, std::string options, std::size_t index,
                                   const std::string& kwargs);
// The same checks; a refused request returns false with the message in `refusal`.
bool checkCompileRequest(std::string devtype, std::string options, std::size_t index, const std::string& kwargs,
                         CompileRequest& request, std::string& refusal);

AwgDeviceProps makeAwgDeviceProps(const DeviceType& device, const AwgSequencerType& sequencer);

}  // namespace kavr
