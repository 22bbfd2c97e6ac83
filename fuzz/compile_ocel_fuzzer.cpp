// Fuzz target of the library entry that the module calls. The first two bytes choose the device
// type, the keyword arguments, the options and the core index; the rest is the program text.
// Every failure must come back as an exception: a crash, a sanitizer report, a hang or runaway
// memory is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "driver/OcelCompiler.hpp"

namespace {

// Every model name, one unknown name and one in lower case (the request upper-cases it).
const char* const kDevices[] = {
    "VELKOLI",  "CASTRA8",  "VELKOQA",   "OMBRELQA4", "OMBRELSG4", "OMBRELQC",  "OMBRELLI",  "BORRILLI",
    "KETOROLI", "TAMSA",    "TAMSALI",   "TAMSAIS",   "VELKO",     "VELKOAWG",  "VELKOIA",   "RONDA",
    "RONDALI",  "RONDAIA",  "CASTRA",    "CASTRA4",   "OMBREL",    "OMBRELQA2", "OMBRELSG2", "OMBRELSG8",
    "LIDRA",    "OMBRELACC", "OMBRELPPC2", "OMBRELPPC4", "BORRIL",   "FENNIC",    "ZENDRA",    "KETORO",
    "NOSUCHDEV", "ombrelsg4",
};
constexpr std::size_t kDeviceCount = sizeof(kDevices) / sizeof(kDevices[0]);

const char* const kSequencers[] = {nullptr, "qa", "sg", "auto"};
const char* const kOptions[] = {"", "VQ", "RONDA", "VQ\nRONDA\n"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string device = kDevices[data[0] % kDeviceCount];
  const std::uint8_t flags = data[1];
  const std::string code(reinterpret_cast<const char*>(data + 2), size - 2);

  std::string kwargs = "{";
  auto add = [&kwargs](const std::string& field) { kwargs += (kwargs.size() > 1 ? "," : "") + field; };
  if (const char* sequencer = kSequencers[flags & 3]) add(std::string("\"sequencer\":\"") + sequencer + "\"");
  // CASTRA needs a sample rate; on the others it is refused, which is worth reaching too.
  const bool castra = device.rfind("CASTRA", 0) == 0;
  if (castra != ((flags & 4) != 0)) add("\"samplerate\":2.4e9");
  if (flags & 8) add("\"pipeliner\":true");
  kwargs += "}";
  const std::size_t index = (flags >> 4) & 3;
  const std::string options = kOptions[flags >> 6];

  try {
    kavr::compileOcel(code, device, options, index, kwargs);
  } catch (const std::exception&) {
    // A refused program or argument: the module turns it into a Python exception.
  }
  return 0;
}
