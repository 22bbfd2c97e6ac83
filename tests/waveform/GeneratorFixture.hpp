// A waveform generator over a front-end table of named input waveforms, the warnings it reports,
// and the case tables the waveform-function tests share: (function, arguments) -> signal and
// warnings, -> exact one-channel samples and warnings, or -> exception kind, text and argument
// position.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "device/DeviceConstants.hpp"
#include "ir/Signal.hpp"
#include "ir/Value.hpp"
#include "ir/Waveform.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

inline void PrintTo(const Signal& s, std::ostream* os) {
  *os << "{channels " << s.channels << ", length " << s.length << (s.reserveOnly ? ", reserve-only" : "")
      << ", data (";
  for (std::size_t i = 0; i < s.data.size(); ++i) *os << (i ? ", " : "") << s.data[i];
  *os << "), marker (";
  for (std::size_t i = 0; i < s.marker.size(); ++i) *os << (i ? ", " : "") << int(s.marker[i]);
  *os << "), bits (";
  for (std::size_t i = 0; i < s.markerBits.size(); ++i) *os << (i ? ", " : "") << int(s.markerBits[i]);
  *os << ")}";
}

namespace testing_waves {

constexpr double kPi = 3.141592653589793;
inline const std::string kAmplitudeWarning =
    " has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0";

// Samples and marker bytes, as `wave` takes them.
using V = std::vector<double>;
using M = std::vector<std::uint8_t>;

// A text argument: a waveform's name, or a text where a number belongs.
inline Value text(const char* s) { return Value(std::string(s)); }

inline Value boolValue(bool b) {
  Value v;
  v.kind = Value::eBOOL;
  v.data = b;
  return v;
}

// An ordinary signal; channels = number of marker-bit entries.
inline Signal wave(std::vector<double> samples, std::vector<std::uint8_t> markers, MarkerBitsPerChannel bits) {
  return Signal(samples, markers, bits);
}
inline Signal wave(std::vector<double> samples) {
  return Signal(samples, std::vector<std::uint8_t>(samples.size(), 0), MarkerBitsPerChannel{0});
}
inline Signal reserved(std::size_t length, MarkerBitsPerChannel bits = MarkerBitsPerChannel{0}) {
  return Signal(Signal::ReserveOnly{}, length, bits);
}
// The waveform without channels that "cut" gives for equal bounds.
inline Signal noChannels(bool reserveOnly = false) {
  Signal s;
  s.reserveOnly = reserveOnly;
  return s;
}

struct Failure {
  enum Kind { None, Plain, Positioned } kind = None;
  std::string message;
  std::size_t position = 0;
  bool operator==(const Failure&) const = default;
};

inline void PrintTo(const Failure& f, std::ostream* os) {
  static const char* const kinds[] = {"none", "plain", "positioned"};
  *os << kinds[f.kind] << " \"" << f.message << "\" at " << f.position;
}

inline Failure failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const WaveformGeneratorValueException& e) {
    return {Failure::Positioned, e.what(), e.argument};
  } catch (const WaveformGeneratorException& e) {
    return {Failure::Plain, e.what(), 0};
  }
  return {};
}

// What one call gave: the signal, or what it threw.
struct Outcome {
  std::optional<Signal> signal;
  Failure failure;
};

struct Generator {
  Generator()
      : constants(getDeviceConstants(AwgDeviceType::dravona)),
        table(std::make_shared<WavetableFront>(constants, 0u, 0, boost::filesystem::path())),
        generator(table, [this](const std::string& text) { warnings.push_back(text); }) {}

  void add(const std::string& name, const Signal& signal) {
    table->newWaveformFromFile(name, signal, name + ".bin", Waveform::File::Type::Raw);
  }
  Signal& stored(const std::string& name) { return table->getWaveformByName(name)->signal; }

  // A language function through the registry; `merge` and `grow` have no language name.
  Signal run(const std::string& function, const std::vector<kavr::Value>& args) {
    if (function == "merge") return generator.merge(args);
    if (function == "grow") return generator.grow(args);
    return generator.functions.at(function)(args);
  }

  Outcome outcome(const std::string& function, const std::vector<kavr::Value>& args) {
    Outcome o;
    o.failure = failureOf([&] { o.signal = run(function, args); });
    return o;
  }

  DeviceConstants constants;
  std::shared_ptr<WavetableFront> table;
  std::vector<std::string> warnings;
  WaveformGenerator generator;
};

struct ResultCase {
  std::string function;
  std::vector<kavr::Value> args;
  Signal expected;
  std::vector<std::string> warnings;
};

struct FailureCase {
  std::string function;
  std::vector<kavr::Value> args;
  Failure expected;
};

inline std::string describe(const std::string& function, const std::vector<kavr::Value>& args) {
  std::string text = function + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += args[i].kind == kavr::Value::eSTRING ? "'" + args[i].toString() + "'" : args[i].toString();
  }
  return text + ")";
}

inline void noWaves(Generator&) {}

// Each case on a fresh table made by `fill`, so materialised inputs do not carry over.
inline void checkResults(const std::vector<ResultCase>& cases, const std::function<void(Generator&)>& fill) {
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.function, c.args));
    Generator g;
    fill(g);
    EXPECT_EQ(g.run(c.function, c.args), c.expected);
    EXPECT_EQ(g.warnings, c.warnings);
  }
}

inline void checkFailures(const std::vector<FailureCase>& cases, const std::function<void(Generator&)>& fill) {
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.function, c.args));
    Generator g;
    fill(g);
    EXPECT_EQ(failureOf([&] { g.run(c.function, c.args); }), c.expected);
  }
}

// Calls of the closed-form functions, which need no input waveforms.
inline void expectRefusals(const std::vector<FailureCase>& cases) { checkFailures(cases, noWaves); }

// The shape every closed-form function returns: one channel, no markers, `length` samples.
inline void expectPlainChannel(const Signal& s, std::size_t length) {
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.length, length);
  EXPECT_EQ(s.data.size(), length);
  EXPECT_EQ(s.marker, std::vector<std::uint8_t>(length, 0));
  EXPECT_EQ(s.markerBits, MarkerBitsPerChannel(1, 0));
  EXPECT_FALSE(s.reserveOnly);
}

// A closed-form call expected to succeed: exact samples, where the comparison of signals allows
// for rounding, and the warnings it reports, in order.
struct Samples {
  const char* name;
  std::vector<Value> args;
  std::vector<double> samples;
  std::vector<std::string> warnings;
};

inline void expectSamples(const std::vector<Samples>& cases) {
  for (const auto& c : cases) {
    Generator g;
    const Outcome o = g.outcome(c.name, c.args);
    SCOPED_TRACE(describe(c.name, c.args));
    if (!o.signal) {
      ADD_FAILURE() << o.failure.message;
      continue;
    }
    expectPlainChannel(*o.signal, c.samples.size());
    EXPECT_EQ(o.signal->data, c.samples);
    EXPECT_EQ(g.warnings, c.warnings);
  }
}

}  // namespace testing_waves
}  // namespace kavr
