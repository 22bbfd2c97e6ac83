// Fuzz target of the waveform readers: CSV text through the CSV reader, and files of device
// words or CSV text through the intake and the compilation of a program that plays them. The
// first byte chooses the reader and the device type; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "FuzzSupport.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceConstants.hpp"
#include "driver/OcelCompiler.hpp"
#include "ir/Waveform.hpp"
#include "waveform/CsvParser.hpp"

namespace {

using kavr::AwgDeviceType;

const AwgDeviceType kTypes[] = {AwgDeviceType::dravona,   AwgDeviceType::pontra,      AwgDeviceType::morvent,
                                AwgDeviceType::taldrumQa, AwgDeviceType::taldrumSg,   AwgDeviceType::taldrumQcSg,
                                AwgDeviceType::taldrumLi, AwgDeviceType::bekovist,    AwgDeviceType::lumeta};
// The same types by the model names and keywords a compile request names them with.
const char* const kModels[] = {"VELKOLI", "CASTRA8", "VELKOQA", "OMBRELQA4", "OMBRELSG4",
                               "OMBRELQC", "OMBRELLI", "BORRILLI", "KETOROLI"};
const char* const kKeywords[] = {"", ",\"samplerate\":2.4e9", "", "", "", ",\"sequencer\":\"sg\"", "", "", ""};
constexpr std::size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

void readCsv(const std::string& path, AwgDeviceType type) {
  auto record = std::make_shared<kavr::WaveformFront>("w", kavr::Waveform::File::Type::Csv, kavr::getDeviceConstants(type));
  record->file = std::make_shared<kavr::Waveform::File>(path);
  kavr::CsvParser parser(0, {});
  try {
    parser.csvFileToWaveform(record, type);
  } catch (const kavr::CsvException&) {
  }
}

void compilePlaying(const std::string& file, std::size_t type) {
  const std::string kwargs = std::string("{\"wavepath\":\"") + kavr::fuzz::scratchDir() + "\",\"waveforms\":\"" +
                             file + "\"" + kKeywords[type] + "}";
  try {
    kavr::compileOcel("playWave(w);\n", kModels[type], "", 0, kwargs);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t type = (data[0] >> 2) % kTypeCount;
  switch (data[0] & 3) {
    case 0:
    case 1: readCsv(kavr::fuzz::writeScratch("w.csv", data + 1, size - 1), kTypes[type]); break;
    case 2:
      kavr::fuzz::writeScratch("w.bin", data + 1, size - 1);
      compilePlaying("w.bin", type);
      break;
    default:
      kavr::fuzz::writeScratch("w.csv", data + 1, size - 1);
      compilePlaying("w.csv", type);
      break;
  }
  return 0;
}
