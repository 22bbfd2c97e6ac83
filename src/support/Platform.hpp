// Platform detection: whether the process runs on a RONDA instrument, told by the platform
// manifest that such an installation carries, and the platform this library was built for.
#pragma once

#include <string>

namespace kavr {

// Answers for "/opt/qz/Pelmar/manifest.json", read once per process and then cached.
bool runningOnRondaDevice();
bool runningOnRonda64Device();

// Answers for the manifest at `manifestPath`, read anew on every call.
bool runningOnRondaDevice(const std::string& manifestPath) noexcept;
bool runningOnRonda64Device(const std::string& manifestPath) noexcept;

std::string getPlatformName();

}  // namespace kavr
