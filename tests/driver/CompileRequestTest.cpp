/*
 * Feeds device names, option text, sequencer indexes and JSON keyword text to checkCompileRequest
 * and compares the resulting configuration, or the message of the error it throws. When several
 * arguments are wrong, the order of the checks decides which message appears, so some cases carry
 * two mistakes. The default waveform directory depends on HOME, so each test holds a HomeGuard
 * before its first request and keeps it until the end.
 */
#include "driver/CompileRequest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <boost/filesystem.hpp>
#include <gsl/gsl>

#include "support/Exception.hpp"

using namespace kavr;

namespace {

// Gives the message of the error, or an empty string when the request is accepted. Other exception
// types, such as gsl::narrowing_error, pass through to the test.
std::string errorOf(const std::string& devtype, const std::string& kwargs, const std::string& options = "",
                    std::size_t index = 0) {
  try {
    checkCompileRequest(devtype, options, index, kwargs);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Points HOME at a fresh folder for one test, so the default waveform directory is known.
class HomeGuard {
public:
  HomeGuard() : dir_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path()) {
    boost::filesystem::create_directories(dir_);
    // Copied into a string before setenv, because the pointer from getenv need not stay valid once
    // the variable changes.
    if (const char* old = std::getenv("HOME")) old_ = old;
    setenv("HOME", dir_.c_str(), 1);
  }
  ~HomeGuard() {
    if (old_) setenv("HOME", old_->c_str(), 1);
    boost::filesystem::remove_all(dir_);
  }
  // Where the default directory lies under the new HOME. The constructor does not create it, so it
  // is missing until a test does so.
  boost::filesystem::path waves() const { return dir_ / "Kavrin" / "Pelmar" / "Halmery" / "awg" / "waves"; }

private:
  boost::filesystem::path dir_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(CompileRequest, ArgumentErrorsInCheckOrder) {
  struct Case { const char* devtype; const char* kwargs; const char* error; };
  // The pairs of mistakes show the order: JSON syntax, then the sequencer value, then the device,
  // then the sample rate, then the file name. FOO with sequencer 1 reports the sequencer, while
  // FOO with samplerate 1 reports the device. A null is no substitute for leaving a key out in the
  // sequencer, samplerate and filename cases, and the whole number 2400000000 is refused where a
  // floating point value is needed.
  const Case cases[] = {
      {"CASTRA8", "[]", "Sequencer keyword arguments must be a valid JSON object."},
      {"CASTRA8", "not json", "Sequencer keyword arguments must be a valid JSON object."},
      {"CASTRA8", "{\"samplerate\": NaN}", "Sequencer keyword arguments must be a valid JSON object."},
      {"FOO", "{\"sequencer\": 1}", "'sequencer' must be one of 'qa', 'sg', or 'auto'."},
      {"FOO", "{\"sequencer\": \"\"}", "'sequencer' must be one of 'qa', 'sg', or 'auto'."},
      {"FOO", "{\"sequencer\": \" qa\"}", "'sequencer' must be one of 'qa', 'sg', or 'auto'."},
      {"FOO", "{\"sequencer\": null}", "'sequencer' must be one of 'qa', 'sg', or 'auto'."},
      {"FOO", "{\"samplerate\": 1}", "Unsupported device or sequencer type (unknown, sequencer: auto)."},
      {"CASTRA", "{}", "Unsupported device or sequencer type (CASTRA, sequencer: auto)."},
      {"OMBRELQC", "{}", "Unsupported device or sequencer type (OMBRELQC, sequencer: auto)."},
      {"CASTRA8", "{}", "'samplerate' is mandatory for CASTRA."},
      {"CASTRA8", "{\"samplerate\": 2400000000}", "'samplerate' must be a floating point value."},
      {"CASTRA8", "{\"samplerate\": null}", "'samplerate' must be a floating point value."},
      {"OMBRELSG4", "{\"samplerate\": 2.0}", "'samplerate' is relevant for CASTRA only."},
      {"OMBRELSG4", "{\"filename\": null}", "'filename' must be a valid string."},
      {"OMBRELSG4", "{\"wavepath\": 3}", "'wavepath' must be a string."},
      {"OMBRELSG4", "{\"pipeliner\": 1}", "'pipeliner' must be a boolean."},
      {"OMBRELSG4", "{\"waveforms\": [\"a.csv\"]}", "'waveforms' must be a string."},
      // Earlier checks win: a bad file name is not reported while the sample rate is wrong.
      {"CASTRA8", "{\"filename\": 1}", "'samplerate' is mandatory for CASTRA."},
  };
  HomeGuard home;
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.devtype, c.kwargs), c.error) << c.devtype << " " << c.kwargs;
}

TEST(CompileRequest, ArgumentErrorsCarryInvalidArgumentCode) {
  HomeGuard home;
  try {
    checkCompileRequest("CASTRA8", "", 0, "{}");
    // Reached only when the call returns normally; without it a missing exception would let the
    // test pass.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.code().value(), 0x801F);
  }
}

TEST(CompileRequest, SequencerChoiceOnCombinedInstrument) {
  HomeGuard home;
  struct Case { const char* sequencer; AwgDeviceType type; };
  // This device is refused with the automatic choice, so a sequencer has to be named. Upper and
  // lower case are treated alike.
  const Case cases[] = {{"qa", AwgDeviceType::taldrumQa}, {"Qa", AwgDeviceType::taldrumQa},
                        {"qA", AwgDeviceType::taldrumQa}, {"SG", AwgDeviceType::taldrumQcSg}};
  for (const auto& c : cases) {
    auto r = checkCompileRequest("ombrelqc", "", 0, std::string("{\"sequencer\": \"") + c.sequencer + "\"}");
    EXPECT_EQ(r.config.deviceType, c.type) << c.sequencer;
  }
  // Ignored elsewhere.
  EXPECT_EQ(checkCompileRequest("VELKOQA", "", 0, "{\"sequencer\": \"sg\"}").config.deviceType,
            AwgDeviceType::morvent);
}

TEST(CompileRequest, DefaultsOfEmptyKeywords) {
  HomeGuard home;
  auto r = checkCompileRequest("ombrelsg4", "", 0, "{}");
  EXPECT_EQ(r.config.deviceType, AwgDeviceType::taldrumSg);
  // NaN marks a sample rate that was not given. It is unequal even to itself, so a comparison with
  // EXPECT_EQ could not pass.
  EXPECT_TRUE(std::isnan(r.config.sampleRate));
  EXPECT_EQ(r.filename, "output");
  EXPECT_TRUE(r.waveforms.empty());
  EXPECT_FALSE(r.config.pipeliner);
  EXPECT_FALSE(r.config.fifoPlayMode);
  EXPECT_EQ(r.config.deviceCount, 1);
  EXPECT_EQ(r.config.deviceIndex, 0);
  EXPECT_EQ(r.config.optimizationFlags, 0xffu);
  EXPECT_EQ(r.config.debugFlags, 0u);
  EXPECT_EQ(r.config.maxUnroll, 131072);
  EXPECT_EQ(r.config.channelsPerDevice[0], 2);
  EXPECT_EQ(r.config.channelsPerDevice[1], 4);
  EXPECT_EQ(r.config.waveCacheSize, 0);
  EXPECT_FALSE(r.config.asmListDumpPath.has_value());
}

TEST(CompileRequest, CastraTakesSampleRateAndOptions) {
  HomeGuard home;
  // The option text is split at line breaks and put in upper case, so two lines give VQ and RONDA.
  // A null pipeliner is accepted here and leaves the setting false.
  auto r = checkCompileRequest("castra8", "vq\nronda", 3, "{\"samplerate\": 2.4e9, \"pipeliner\": null}");
  EXPECT_EQ(r.config.deviceType, AwgDeviceType::pontra);
  EXPECT_DOUBLE_EQ(r.config.sampleRate, 2.4e9);
  EXPECT_TRUE(r.config.fifoPlayMode);
  EXPECT_FALSE(r.config.pipeliner);
  EXPECT_EQ(r.config.sequencerIndex, 3);
  EXPECT_EQ(r.config.options, (std::vector<std::string>{"VQ", "RONDA"}));
  // The size limit is not fixed by the device type alone: the same device gets 0x80000000 here and
  // 0x10000000 in the plainer request below.
  EXPECT_EQ(r.props.maxElfSize, 0x80000000u);
  EXPECT_EQ(checkCompileRequest("CASTRA8", "", 0, "{\"samplerate\": 1.0}").props.maxElfSize, 0x10000000u);
}

TEST(CompileRequest, WaveformPathsFollowWavepath) {
  HomeGuard home;
  struct Case { const char* kwargs; std::vector<std::string> paths; };
  // Names are split at semicolons and appended to the folder. A trailing semicolon yields an empty
  // name, which leaves just /w, and a leading slash does not replace the folder: /x/a.csv becomes
  // /w/x/a.csv. An empty list gives no paths, while null stands for the folder itself. A folder
  // given by the caller is passed on even if it does not exist.
  const Case cases[] = {
      {"{\"wavepath\": \"/w\", \"waveforms\": \"a.csv;b.csv\"}", {"/w/a.csv", "/w/b.csv"}},
      {"{\"wavepath\": \"/w\", \"waveforms\": \"a.csv;\"}", {"/w/a.csv", "/w"}},
      {"{\"wavepath\": \"/w\", \"waveforms\": \"/x/a.csv\"}", {"/w/x/a.csv"}},
      {"{\"wavepath\": \"/w/\", \"waveforms\": \"a.csv\"}", {"/w/a.csv"}},
      {"{\"wavepath\": \"\", \"waveforms\": \"a.csv\"}", {"a.csv"}},
      {"{\"wavepath\": \"/w\", \"waveforms\": \"\"}", {}},
      {"{\"wavepath\": \"/missing\", \"waveforms\": null}", {"/missing"}},
      {"{\"waveforms\": null}", {}},  // default directory does not exist
  };
  for (const auto& c : cases)
    EXPECT_EQ(checkCompileRequest("OMBRELSG4", "", 0, c.kwargs).waveforms, c.paths) << c.kwargs;

  // From here on the default directory exists, so the null that gave no paths in the table now
  // gives the directory.
  boost::filesystem::create_directories(home.waves());
  EXPECT_EQ(checkCompileRequest("OMBRELSG4", "", 0, "{\"waveforms\": null}").waveforms,
            (std::vector<std::string>{home.waves().string()}));
  EXPECT_EQ(checkCompileRequest("OMBRELSG4", "", 0, "{\"waveforms\": \"a.csv\"}").waveforms,
            (std::vector<std::string>{(home.waves() / "a.csv").string()}));
}

TEST(CompileRequest, IndexIsNarrowedAfterKeywordChecks) {
  HomeGuard home;
  // 2147483648 is one more than a 32-bit int can hold. The last check passes the same index with a
  // bad keyword and gets the keyword's message, so the narrowing must come later.
  EXPECT_THROW(checkCompileRequest("OMBRELSG4", "", 2147483648u, "{}"), gsl::narrowing_error);
  EXPECT_EQ(checkCompileRequest("OMBRELSG4", "", 2147483647u, "{}").config.sequencerIndex, 2147483647);
  EXPECT_EQ(errorOf("OMBRELSG4", "{\"pipeliner\": 1}", "", 2147483648u), "'pipeliner' must be a boolean.");
}

// An empty name is kept as given; the default "output" applies only when the key is absent.
TEST(CompileRequest, EmptyFileNameIsAccepted) {
  HomeGuard home;
  EXPECT_EQ(checkCompileRequest("OMBRELSG4", "", 0, "{\"filename\": \"\"}").filename, "");
}
