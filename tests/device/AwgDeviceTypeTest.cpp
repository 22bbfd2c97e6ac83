// From model names and sequencer requests to sequencer device types, and the texts of both.
#include <gtest/gtest.h>

#include <map>

#include <boost/exception/get_error_info.hpp>

#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceType.hpp"
#include "support/Exception.hpp"

namespace kavr {
namespace {

using A = AwgDeviceType;
using S = AwgSequencerType;

// Every model that has a sequencer, as a request names it; all others give none.
const std::map<std::string, A> supported = {
    {"VELKO", A::dravona},       {"VELKOLI", A::dravona},     {"VELKOAWG", A::dravona},
    {"VELKOIA", A::dravona},     {"VELKOQA", A::morvent},     {"CASTRA4", A::pontra},
    {"CASTRA8", A::pontra},      {"OMBRELQA2", A::taldrumQa}, {"OMBRELQA4", A::taldrumQa},
    {"OMBRELSG2", A::taldrumSg}, {"OMBRELSG4", A::taldrumSg}, {"OMBRELSG8", A::taldrumSg},
    {"OMBRELLI", A::taldrumLi},  {"BORRILLI", A::bekovist},   {"KETOROLI", A::lumeta},
};

TEST(AwgDeviceType, EveryModelAndSequencer) {
  // Codes 0 to 33 have a model text; 34 and 35 lie past the end and must give no type instead of
  // failing.
  for (std::uint32_t v = 0; v <= 35; ++v) {
    const auto code = static_cast<DeviceTypeCode>(v);
    // Codes past 33 get an empty name, which is not in the map.
    const std::string name = v <= 33 ? toString(code) : "";
    // Besides the three named sequencers, 3 and the largest 32-bit value stand for requests that
    // match none of them.
    for (std::uint32_t s : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
      const auto sequencer = static_cast<S>(s);
      A expected = A::none;
      if (v <= 33) {
        // The expectation is found by model name alone, so for these models the requested
        // sequencer must make no difference.
        if (auto it = supported.find(name); it != supported.end()) expected = it->second;
      }
      // This model is missing from the map because its result depends on the request: 1 gives
      // taldrumQa, 2 gives taldrumQcSg, and auto or an unknown value gives none.
      if (code == DeviceTypeCode::ombrelqc)
        expected = s == 1 ? A::taldrumQa : s == 2 ? A::taldrumQcSg : A::none;
      EXPECT_EQ(toAwgDeviceType(code, sequencer), expected) << v << " sequencer " << s;
    }
  }
}

TEST(AwgDeviceType, RequestTextsThroughTheDeviceType) {
  // Starts from the text, so parsing the model and mapping its code are tested together. The plain
  // family name "CASTRA" gives none while "CASTRA4" gives pontra, and lower case or an unlisted
  // number such as "CASTRA9" also gives none. A request that contradicts a model with one fixed
  // type is ignored: VELKOQA with SG is still morvent.
  const struct {
    const char* devtype;
    S sequencer;
    A type;
  } cases[] = {
      {"OMBRELQC", S::Auto, A::none},      {"OMBRELQC", S::QA, A::taldrumQa},
      {"OMBRELQC", S::SG, A::taldrumQcSg}, {"CASTRA", S::Auto, A::none},
      {"CASTRA", S::QA, A::none},          {"CASTRA", S::SG, A::none},
      {"CASTRA4", S::Auto, A::pontra},     {"CASTRA8", S::SG, A::pontra},
      {"VELKOQA", S::SG, A::morvent},      {"OMBRELQA2", S::SG, A::taldrumQa},
      {"OMBRELSG8", S::QA, A::taldrumSg},  {"CASTRA9", S::Auto, A::none},
      {"castra8", S::Auto, A::none},       {"", S::Auto, A::none},
      {"OMBRELACC", S::Auto, A::none},     {"FENNIC", S::Auto, A::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toAwgDeviceType(DeviceType(c.devtype, "").code(), c.sequencer), c.type)
        << c.devtype << ' ' << toString(c.sequencer);
}

TEST(AwgDeviceType, UnsupportedMessage) {
  const struct {
    DeviceTypeCode code;
    // Kept as a number so that rows can use values without an enumerator, such as 3 and 5, which
    // must print as "unknown".
    std::uint32_t sequencer;
    const char* text;
  } cases[] = {
      {DeviceTypeCode::unknown, 0, "Unsupported device or sequencer type (unknown, sequencer: auto)."},
      {DeviceTypeCode::ombrelqc, 0, "Unsupported device or sequencer type (OMBRELQC, sequencer: auto)."},
      {DeviceTypeCode::none, 5, "Unsupported device or sequencer type (, sequencer: unknown)."},
      {DeviceTypeCode::castra, 1, "Unsupported device or sequencer type (CASTRA, sequencer: QA)."},
      {DeviceTypeCode::lidra, 2, "Unsupported device or sequencer type (LIDRA, sequencer: SG)."},
      {static_cast<DeviceTypeCode>(77), 3,
       "Unsupported device or sequencer type (unknown, sequencer: unknown)."},
  };
  // The two texts fail differently: code none has an empty name and leaves nothing before the
  // comma, while a code outside the enumeration, such as 77, prints as "unknown".
  for (const auto& c : cases)
    EXPECT_EQ(makeUnsupportedAwgSequencerErrorMessage(c.code, static_cast<S>(c.sequencer)), c.text);
}

TEST(AwgDeviceType, SequencerTexts) {
  EXPECT_EQ(toString(S::Auto), "auto");
  EXPECT_EQ(toString(S::QA), "QA");
  EXPECT_EQ(toString(S::SG), "SG");
  // A value outside the enumeration gives a text and does not throw, which the error message above
  // relies on.
  EXPECT_EQ(toString(static_cast<S>(3)), "unknown");
}

TEST(AwgDeviceType, ModelTextsAndCodeNames) {
  const struct {
    // The types are single bits, from 1 to 256, so a sum of two of them is not a type.
    std::uint32_t type;
    const char* codeName;
    const char* modelText;
  } rows[] = {
      {1, "dravona", "VELKOLI"},          {2, "pontra", "CASTRA"},
      {4, "morvent", "VELKOQA"},          {8, "taldrum_qa", "OMBRELQA"},
      {16, "taldrum_sg", "OMBRELSG"},     {32, "taldrum_qc_sg", "OMBRELQC (SG)"},
      {64, "taldrum_li", "OMBRELLI"},     {128, "bekovist", "BORRILLI"},
      {256, "lumeta", "KETOROLI"},
  };
  // The two functions are not inverses: one returns the model text for display, the other reads
  // the code name. For dravona these are "VELKOLI" and "dravona".
  for (const auto& r : rows) {
    const auto type = static_cast<A>(r.type);
    EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeString(type), r.modelText);
    EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeFromString(r.codeName), type);
  }
  // Zero, two bits combined (3 = 1 + 2), the next unused bit and all bits set give an empty text,
  // whereas an unknown name throws.
  for (std::uint32_t other : {0u, 3u, 512u, 0xFFFFFFFFu})
    EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeString(static_cast<A>(other)), "") << other;
  // Code names are matched without regard to case, unlike the model names above.
  EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeFromString("TALDRUM_QC_SG"), A::taldrumQcSg);
  EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeFromString("Pontra"), A::pontra);
}

TEST(AwgDeviceType, UnknownCodeNameThrowsTheCatalogueMessage) {
  // Spaces are not trimmed, and neither a shortened nor an extended name is accepted. The entry
  // with a percent sign checks that the text reaches the message unchanged when it is filled in as
  // an argument.
  for (const char* text : {"", " pontra", "pontra ", "taldrum", "taldrum_qc_sgx", "50%"}) {
    try {
      AWGCompilerConfig::getAwgDeviceTypeFromString(text);
      ADD_FAILURE() << "no exception for '" << text << "'";
    } catch (const QZAWGCompilerException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("unknown target device '") + text + "'");
      // BOOST_THROW_EXCEPTION attaches the name of the throwing function; with a plain throw this
      // lookup would give null.
      EXPECT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
    }
  }
}

}  // namespace
}  // namespace kavr
