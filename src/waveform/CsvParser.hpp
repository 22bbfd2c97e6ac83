// The reader of CSV waveform text: it decides a file's layout, channel count, orientation and
// number format, and fills a waveform's samples, through the parse cache it extends.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/StageException.hpp"
#include "device/AwgDeviceType.hpp"
#include "ir/Waveform.hpp"
#include "waveform/CachedParser.hpp"

namespace kavr {

class CsvException : public StageException {
public:
  explicit CsvException(std::string message) : StageException(std::move(message), "CSV Exception") {}
};

// The file is read twice, once to classify it and once to fill buffers sized beforehand, so a
// read needs memory for the samples and one line, not for the text.
class CsvParser : public CachedParser {
public:
  using CachedParser::CachedParser;

  // Fills the waveform's signal from the parse cache or its file and records in its File what
  // the file turned out to be. A failed read leaves the signal as it was.
  template <typename W>
  void csvFileToWaveform(std::shared_ptr<W> waveform, AwgDeviceType deviceType) {
    read(waveform.get(), deviceType);
  }

private:
  void read(Waveform* waveform, AwgDeviceType deviceType);
};

}  // namespace kavr
