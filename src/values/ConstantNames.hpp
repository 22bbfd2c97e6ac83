// Names of the predefined constants that code outside the predefined scope singles out:
// the sample-rate constant whose use is recorded, the deprecated names and the trigger a run-time
// switch waits on.
#pragma once

#include <string>

namespace kavr {

const std::string constDeviceSampleRate = "DEVICE_SAMPLE_RATE";
const std::string constAwgMonitorTrigger = "AWG_MONITOR_TRIGGER";
const std::string constAwgIntegrationArm = "AWG_INTEGRATION_ARM";
const std::string constAwgIntegrationTrigger = "AWG_INTEGRATION_TRIGGER";
const std::string constAwgWaitTrigger = "AWG_WAIT_TRIGGER";
const std::string vorlinkDataLidraRegister = "VORLINK_DATA_LIDRA_REGISTER";
const std::string vorlinkDataLidraDecoder = "VORLINK_DATA_LIDRA_DECODER";

}  // namespace kavr
