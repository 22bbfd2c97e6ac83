// JSON form of the back-end waveform table, for the debug dump and the self-check that
// replaces the table by the one read back. Records keep their base fields only, so a table
// read back has fresh back-end marks; the used list is set again afterwards.
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "waveform/Wavetable.hpp"

namespace kavr {

namespace json = boost::json;

json::value WavetableIR::toJson() const {
  json::array records;
  records.reserve(manager->waveforms.size());
  for (const auto& w : manager->waveforms) records.push_back(w->toJson());
  json::object m;
  m["lineNr"] = manager->lineNr;
  m["waveIndex"] = manager->waveIndex;
  m["waveforms"] = std::move(records);
  json::object o;
  o["wavetableManager"] = std::move(m);
  return o;
}

std::shared_ptr<WavetableIR> WavetableIR::fromJson(const json::value& value, const DeviceConstants& constants,
                                                   Address32 startAddress, std::size_t cacheSize,
                                                   const boost::filesystem::path& cacheDirectory,
                                                   std::weak_ptr<CancelCallback> cancel) {
  const json::object& m = value.as_object().at("wavetableManager").as_object();
  std::vector<Waveform> records;
  for (const json::value& w : m.at("waveforms").as_array()) records.push_back(Waveform::fromJson(w, constants));
  const auto lineNr = static_cast<std::int32_t>(m.at("lineNr").as_int64());
  const auto waveIndex = static_cast<std::int32_t>(m.at("waveIndex").as_int64());
  const Manager container(lineNr, waveIndex, records);
  return std::make_shared<WavetableIR>(container, constants, startAddress, cacheSize, cacheDirectory,
                                       std::move(cancel));
}

bool WavetableIR::operator==(const WavetableIR& other) const {
  return nextSegmentAddress == other.nextSegmentAddress && firstWaveformOffset == other.firstWaveformOffset &&
         *manager == *other.manager;
}

}  // namespace kavr
