// Reads the platform manifest (a JSON object with "device" and "platform"); a missing or
// malformed manifest simply means the process is not on an instrument.
#include "support/Platform.hpp"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace kavr {

namespace {

namespace pt = boost::property_tree;

constexpr const char* manifestPath = "/opt/qz/Pelmar/manifest.json";

// Every failure, from a missing file to malformed JSON, ends as an empty tree, so callers need no
// error path and the noexcept holds.
pt::ptree readManifest(const std::string& path) noexcept {
  try {
    boost::system::error_code ec;
    const auto status = boost::filesystem::status(path, ec);
    if (ec || !boost::filesystem::exists(status)) return {};
    pt::ptree tree;
    pt::read_json(path, tree);
    return tree;
  } catch (...) {
    return {};
  }
}

const pt::ptree& readManifest() {
  // A function-local static is initialised once even when threads race here, and the returned
  // reference stays valid while callers build their own cached answers.
  static const pt::ptree pelmarManifest = readManifest(manifestPath);
  return pelmarManifest;
}

// An absent key falls back to "", which never equals "ronda"; the comparison is case-sensitive.
bool doIsRonda(const pt::ptree& tree) { return tree.get<std::string>("device", "") == "ronda"; }

bool isRonda(const pt::ptree& tree) noexcept {
  try {
    return doIsRonda(tree);
  } catch (...) {
    return false;
  }
}

// Both keys must match: device "ronda" with platform "linux64" passes isRonda but fails here.
bool isRonda64(const pt::ptree& tree) noexcept {
  try {
    return doIsRonda(tree) && tree.get<std::string>("platform", "") == "linuxARM64";
  } catch (...) {
    return false;
  }
}

}  // namespace

bool runningOnRondaDevice() {
  static const bool runningOnRonda = isRonda(readManifest());
  return runningOnRonda;
}

bool runningOnRonda64Device() {
  static const bool runningOnRonda64 = isRonda64(readManifest());
  return runningOnRonda64;
}

// Bypasses the cached tree, so a changed file shows at the next call.
bool runningOnRondaDevice(const std::string& path) noexcept { return isRonda(readManifest(path)); }

bool runningOnRonda64Device(const std::string& path) noexcept {
  return isRonda64(readManifest(path));
}

// Fixed text that does not depend on the manifest.
std::string getPlatformName() { return "linux64"; }

}  // namespace kavr
