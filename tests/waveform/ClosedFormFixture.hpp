// For the closed-form waveform functions: a waveform generator over an empty front table that keeps its warnings, and the outcome of one
// waveform function call: the signal, or the exception's kind, text and argument position.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "device/DeviceConstants.hpp"
#include "ir/Signal.hpp"
#include "ir/Value.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr::testing {

inline Value text(const char* s) { return Value(std::string(s)); }

// "sine(16, 1.000000, 0, 1)", to tell the cases of a table apart.
inline std::string callText(const char* name, const std::vector<Value>& args) {
  std::string t = std::string(name) + "(";
  for (std::size_t i = 0; i < args.size(); ++i) t += (i ? ", " : "") + args[i].toString();
  return t + ")";
}

inline Value truth(bool b) {
  Value v;
  v.kind = Value::eBOOL;
  v.data = b;
  return v;
}

enum class Thrown { Nothing, Plain, WithPosition };

struct Outcome {
  std::optional<Signal> signal;
  Thrown thrown = Thrown::Nothing;
  std::string message;
  std::size_t position = 0;
};

struct Generator {
  Generator()
      : table(std::make_shared<WavetableFront>(getDeviceConstants(AwgDeviceType::dravona), 0xD0000000u, 0,
                                               boost::filesystem::path())),
        generator(table, [this](const std::string& w) { warnings.push_back(w); }) {}

  // Through the registry, by language name.
  Outcome run(const std::string& name, const std::vector<Value>& args) {
    Outcome o;
    try {
      o.signal = generator.functions.at(name)(args);
    } catch (const WaveformGeneratorValueException& e) {
      o.thrown = Thrown::WithPosition;
      o.message = e.what();
      o.position = e.argument;
    } catch (const WaveformGeneratorException& e) {
      o.thrown = Thrown::Plain;
      o.message = e.what();
    }
    return o;
  }

  std::vector<std::string> warnings;
  std::shared_ptr<WavetableFront> table;
  WaveformGenerator generator;
};

// The shape every closed-form function returns: one channel, no markers, `length` samples.
inline void expectPlainChannel(const Signal& s, std::size_t length) {
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.length, length);
  EXPECT_EQ(s.data.size(), length);
  EXPECT_EQ(s.marker, std::vector<std::uint8_t>(length, 0));
  EXPECT_EQ(s.markerBits, MarkerBitsPerChannel(1, 0));
  EXPECT_FALSE(s.reserveOnly);
}

// A call expected to fail: function, arguments, exception kind, exact text and position.
struct Refusal {
  const char* name;
  std::vector<Value> args;
  Thrown thrown;
  const char* message;
  std::size_t position;
};

inline void expectRefusals(const std::vector<Refusal>& cases) {
  for (const auto& c : cases) {
    Generator g;
    const Outcome o = g.run(c.name, c.args);
    SCOPED_TRACE(callText(c.name, c.args));
    EXPECT_FALSE(o.signal.has_value());
    EXPECT_EQ(o.thrown, c.thrown);
    EXPECT_EQ(o.message, c.message);
    if (c.thrown == Thrown::WithPosition) {
      EXPECT_EQ(o.position, c.position);
    }
  }
}

// A call expected to succeed: exact samples, and the warnings it reports, in order.
struct Samples {
  const char* name;
  std::vector<Value> args;
  std::vector<double> samples;
  std::vector<std::string> warnings;
};

inline void expectSamples(const std::vector<Samples>& cases) {
  for (const auto& c : cases) {
    Generator g;
    const Outcome o = g.run(c.name, c.args);
    SCOPED_TRACE(callText(c.name, c.args));
    if (!o.signal) {
      ADD_FAILURE() << o.message;
      continue;
    }
    expectPlainChannel(*o.signal, c.samples.size());
    EXPECT_EQ(o.signal->data, c.samples);
    EXPECT_EQ(g.warnings, c.warnings);
  }
}

}  // namespace kavr::testing
