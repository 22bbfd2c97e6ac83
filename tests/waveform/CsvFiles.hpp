// Small CSV files in a fresh directory, and what reading one gives: the samples and the facts
// recorded in its File, or the reader's message.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "device/DeviceConstants.hpp"
#include "ir/Waveform.hpp"
#include "support/TempDir.hpp"
#include "waveform/CsvParser.hpp"

namespace kavr::testing_csv {

struct Files {
  std::string write(const std::string& name, const std::string& bytes) const {
    const boost::filesystem::path p = dir.path() / name;
    std::ofstream(p.string(), std::ios::binary) << bytes;
    return p.string();
  }
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  test::TempDir dir;
};

// A record of a CSV file as the tables register one.
inline std::shared_ptr<WaveformFront> csvRecord(const std::string& path, AwgDeviceType type = AwgDeviceType::dravona) {
  auto w = std::make_shared<WaveformFront>("w", Waveform::File::Type::Csv, getDeviceConstants(type));
  w->file = std::make_shared<Waveform::File>(path);
  return w;
}

struct Read {
  std::optional<Signal> signal;
  std::string error;
  Waveform::File file{""};
};

inline Read readCsv(CsvParser& parser, const std::string& path, AwgDeviceType type = AwgDeviceType::dravona) {
  auto w = csvRecord(path, type);
  Read r;
  try {
    parser.csvFileToWaveform(w, type);
    r.signal = w->signal;
  } catch (const CsvException& e) {
    r.error = e.what();
  }
  r.file = *w->file;
  return r;
}

inline Read readCsv(const std::string& path, AwgDeviceType type = AwgDeviceType::dravona) {
  CsvParser parser(0, {});
  return readCsv(parser, path, type);
}

}  // namespace kavr::testing_csv
