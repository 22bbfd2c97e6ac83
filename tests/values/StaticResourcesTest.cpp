// Predefined constants of every device type, the sample-rate constant and its use flag, and the
// deprecation warnings of the old names.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "frontend/Expression.hpp"
#include "values/Resources.hpp"

namespace kavr {
namespace {

using Dev = AwgDeviceType;
// Stands for "no sample rate configured" and is the default of a Compilation. The device's own
// rate then decides the constant, if the device has one.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Column order of the tables below.
constexpr Dev devices[] = {Dev::dravona,   Dev::pontra,    Dev::morvent, Dev::taldrumQa, Dev::taldrumSg,
                           Dev::taldrumQcSg, Dev::taldrumLi, Dev::bekovist, Dev::lumeta};

// The device's own constants; a value outside the nine types gets a neutral record.
DeviceConstants constantsOf(Dev type) {
  // The lookup function is called only for the types in the table; other values take the neutral
  // record below.
  for (Dev d : devices)
    if (d == type) return getDeviceConstants(type);
  DeviceConstants c{};
  c.deviceType = type;
  c.sampleClock = 2.0e9;
  // A usable shift is filled in on purpose: when the data codes are missing for such a type, it is
  // because of the type and not because the shift was zero.
  c.vorlinkDataShift = 12;
  return c;
}

// One compile as the tests see it: a filled predefined scope, a global scope over it, and the
// warnings collected on the way. The warning callback keeps the address of this object, so it must
// stay where it was constructed and not be copied or moved.
struct Compilation {
  // Declared before the scopes and so destroyed after them; the callback in the predefined scope
  // writes into this list.
  std::vector<std::string> warnings;
  std::shared_ptr<StaticResources> predefined;
  std::shared_ptr<GlobalResources> global;

  explicit Compilation(Dev type, double sampleRate = nan, std::optional<std::uint32_t> shift = std::nullopt) {
    predefined = std::make_shared<StaticResources>([this](const std::string& w) { warnings.push_back(w); });
    AWGCompilerConfig config{};
    config.deviceType = type;
    config.sampleRate = sampleRate;
    DeviceConstants constants = constantsOf(type);
    // Overrides only the shift and leaves the rest of the device's constants as they are.
    if (shift) constants.vorlinkDataShift = *shift;
    // The predefined scope is filled before the global scope is built on it, so user scopes find
    // the constants from the start.
    predefined->init(config, constants);
    global = std::make_shared<GlobalResources>(predefined);
  }

  // The value seen from a user scope, or nullopt when the name is unknown there.
  std::optional<double> read(const std::string& name) {
    try {
      // Each call makes a new sub-scope, so the read takes the path of user code, through the
      // global scope to the predefined one. It counts as a use and may therefore add a warning or
      // set the sample-rate flag.
      return global->createSubScope("user")->readConst(name, eOUT).value.toDouble();
    } catch (const ResourcesException& e) {
      // The text is checked too, so a refusal for another reason fails the test and is not taken
      // for an unknown name.
      EXPECT_EQ(std::string(e.what()), "tried to access uninitialized variable '" + name + "'");
      return std::nullopt;
    }
  }
};

// Marks an empty cell in the tables: the constant must not exist on that device type.
constexpr std::optional<double> N = std::nullopt;

// Names one constant and what each device type gives for it. In the QA_INT rows bit n has the
// value 2^n, so QA_INT_9 is 512, and QA_INT_ALL is the sum: 1023 where the bits end at 9, 65535
// where they go on to 15.
struct Row {
  const char* name;
  // Cells are matched to device types by position alone. A row with too few of them would still
  // compile, its remaining cells being empty, so a new device type needs a cell in each row where
  // it has the constant.
  std::optional<double> value[9];  // per column of `devices`
};

// Columns: dravona pontra morvent taldrumQa taldrumSg taldrumQcSg taldrumLi bekovist lumeta
const Row rows[] = {
    {"AWG_RATE_1800MHZ", {0, N, 0, N, N, N, N, N, N}},
    {"AWG_RATE_112MHZ", {4, N, 4, N, N, N, N, N, N}},
    {"AWG_RATE_220KHZ", {13, N, 13, N, N, N, N, N, N}},
    {"AWG_RATE_2400MHZ", {N, 0, N, N, N, N, N, N, N}},
    {"AWG_RATE_18P75MHZ", {N, 7, N, N, N, N, N, N, N}},
    {"AWG_RATE_293KHZ", {N, 13, N, N, N, N, N, N, N}},
    {"AWG_RATE_2000MHZ", {N, N, N, 0, 0, 0, 0, N, 0}},
    {"AWG_RATE_250MHZ", {N, N, N, 3, 3, 3, 3, N, 3}},
    {"AWG_RATE_62P5MHZ", {N, N, N, 5, 5, 5, N, N, N}},
    {"AWG_RATE_244KHZ", {N, N, N, 13, 13, 13, N, N, N}},
    {"AWG_RATE_6000MHZ", {N, N, N, N, N, N, N, 0, N}},
    {"AWG_RATE_750MHZ", {N, N, N, N, N, N, N, 3, N}},
    {"AWG_MONITOR_TRIGGER", {32, N, 32, N, N, N, N, N, N}},
    {"AWG_INTEGRATION_TRIGGER", {16, N, 16, N, N, N, N, N, N}},
    {"AWG_INTEGRATION_ARM", {67043328, N, 67043328, N, N, N, N, N, N}},
    {"QA_INT_0", {N, N, 1, 1, N, N, N, N, N}},
    {"QA_INT_9", {N, N, 512, 512, N, N, N, N, N}},
    {"QA_INT_10", {N, N, N, 1024, N, N, N, N, N}},
    {"QA_INT_15", {N, N, N, 32768, N, N, N, N, N}},
    {"QA_INT_ALL", {N, N, 1023, 65535, N, N, N, N, N}},
    {"QA_INT_NONE", {N, N, 0, 0, N, N, N, N, N}},
    {"QA_GEN_3", {N, N, N, 8, N, N, N, N, N}},
    {"QA_GEN_ALL", {N, N, N, 65535, N, N, N, N, N}},
    {"QA_GEN_NONE", {N, N, N, 0, N, N, N, N, N}},
    {"VORLINK_DATA_RAW", {N, 1024, 0, 0, 4096, 4096, N, N, N}},
    {"VORLINK_DATA_LIDRA_REGISTER", {N, 1025, N, N, 4097, 4097, N, N, N}},
    {"VORLINK_DATA_PROCESSED_A", {N, 1025, N, N, 4097, 4097, N, N, N}},
    {"VORLINK_DATA_LIDRA_DECODER", {N, 1026, N, N, 4098, 4098, N, N, N}},
    {"VORLINK_DATA_PROCESSED_B", {N, 1026, N, N, 4098, 4098, N, N, N}},
    {"QA_DATA_RAW", {N, N, N, N, N, 4099, N, N, N}},
    {"QA_DATA_PROCESSED", {N, N, N, N, N, 4100, N, N, N}},
    {"DEVICE_SAMPLE_RATE", {1.8e9, N, 1.8e9, 2e9, 2e9, 2e9, 2e9, 1.2e10, 2e9}},
    {"AWG_ANA_TRIGGER1_INDEX", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"AWG_DEMODRATEMAX_TRIGGER1_INDEX", {12, 12, 12, 12, 12, 12, 12, 12, 12}},
    {"AWG_VORLINK_TRIGGER_INDEX", {25, 25, 25, 25, 25, 25, 25, 25, 25}},
    {"AWG_CNT_TRIGGER1_INDEX", {27, 27, 27, 27, 27, 27, 27, 27, 27}},
    {"AWG_TIME_TRIGGER_INDEX", {31, 31, 31, 31, 31, 31, 31, 31, 31}},
    {"AWG_GRID_TRIGGER", {N, N, N, N, N, N, 32, 32, 32}},
    {"AWG_TRIGGER1", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"AWG_TRIGGER8", {128, 128, 128, 128, 128, 128, 128, 128, 128}},
    {"AWG_ANA_TRIGGER2", {2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {"AWG_DEMOD_TRIGGER8", {2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048}},
    {"AWG_DEMODRATEMAX_TRIGGER1", {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096}},
    {"AWG_DEMODRATE_TRIGGER8",
     {1048576, 1048576, 1048576, 1048576, 1048576, 1048576, 1048576, 1048576, 1048576}},
    {"AWG_MDS_LVL0_TRIGGER",
     {16777216, 16777216, 16777216, 16777216, 16777216, 16777216, 16777216, 16777216, 16777216}},
    {"AWG_VORLINK_TRIGGER", {N, N, N, N, N, N, N, N, N}},
    {"AWG_CNT_TRIGGER0", {N, N, N, N, N, N, N, N, N}},
    {"AWG_MAP_TRIGGER",
     {268435456, 268435456, 268435456, 268435456, 268435456, 268435456, 268435456, 268435456, 268435456}},
    {"AWG_TIME_TRIGGER",
     {-2147483648.0, -2147483648.0, -2147483648.0, -2147483648.0, -2147483648.0, -2147483648.0, -2147483648.0,
      -2147483648.0, -2147483648.0}},
    {"AWG_CHAN1", {1, 1, 1, N, 1, 1, 1, 1, 1}},
    {"AWG_MARKER2", {2, 2, 2, N, 2, 2, 2, 2, 2}},
    {"AWG_SUPPRESS_CHAN2_SIGOUT1", {4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {"AWG_ENABLE_CHAN2_SIGOUT2", {8, 8, 8, 8, 8, 8, 8, 8, 8}},
    {"AWG_OSC_PHASE_START", {1, 1, 1, N, 1, 1, 1, 1, 1}},
    {"AWG_OSC_PHASE_MIDDLE", {0, 0, 0, N, 0, 0, 0, 0, 0}},
    {"AWG_USERREG_SWEEP_COUNT0", {35, 35, 35, N, 35, 35, 35, 35, 35}},
    {"AWG_USERREG_SWEEP_COUNT1", {36, 36, 36, N, 36, 36, 36, 36, 36}},
    {"M_PI", {M_PI, M_PI, M_PI, M_PI, M_PI, M_PI, M_PI, M_PI, M_PI}},
    {"M_2_SQRTPI", {M_2_SQRTPI, M_2_SQRTPI, M_2_SQRTPI, M_2_SQRTPI, M_2_SQRTPI, M_2_SQRTPI, M_2_SQRTPI, M_2_SQRTPI,
                    M_2_SQRTPI}},
    {"M_SQRT1_2",
     {M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, M_SQRT1_2}},
    {"true", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"false", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"m_pi", {N, N, N, N, N, N, N, N, N}},
    {"AWG_RATE_1800MHz", {N, N, N, N, N, N, N, N, N}},
};

TEST(StaticResources, ConstantsOfEveryDeviceType) {
  for (std::size_t d = 0; d < std::size(devices); ++d) {
    // One compile serves all rows of a device type. Reads of old names add warnings on the way,
    // which this test does not look at.
    Compilation c(devices[d]);
    for (const auto& row : rows) {
      const auto got = c.read(row.name);
      // Presence is compared before the value, so a missing or surplus constant is reported as
      // such, and the values are compared only when both sides have one.
      EXPECT_EQ(got.has_value(), row.value[d].has_value()) << row.name << " on device type " << int(devices[d]);
      if (got && row.value[d]) {
        EXPECT_EQ(*got, *row.value[d]) << row.name << " on device type " << int(devices[d]);
      }
    }
  }
}

// Looks at the records themselves, before anything was read, and so also covers constants that
// have no row in the table above.
TEST(StaticResources, EveryConstantIsASetConstWithTrueAndFalseLast) {
  for (Dev d : devices) {
    Compilation c(d);
    const auto vars = c.predefined->records();
    // Fatal on a mismatch, as the next line subtracts 2 from an unsigned size.
    ASSERT_GE(vars.size(), 2u);
    EXPECT_EQ(vars[vars.size() - 2].name, "true");
    EXPECT_EQ(vars.back().name, "false");
    for (const auto& v : vars) {
      EXPECT_EQ(v.type, VarType::eCONST) << v.name;
      EXPECT_TRUE(v.isSet) << v.name;
      // Holds for "true" and "false" as well: they are stored as the doubles 1 and 0, and only the
      // subtype sets them apart.
      EXPECT_EQ(v.value.kind, Value::eDOUBLE) << v.name;
      const bool truth = v.name == "true" || v.name == "false";
      EXPECT_EQ(v.subType, truth ? VarSubType::eBOOL : VarSubType::eNONE) << v.name;
    }
    // The subtype also has to survive the read through the global scope, not just be present in
    // the record.
    EXPECT_EQ(c.global->readConst("true", eOUT).subType, VarSubType::eBOOL);
    EXPECT_EQ(c.global->readConst("M_PI", eOUT).subType, VarSubType::eNONE);
  }
}

TEST(StaticResources, ValuesOutsideTheListGetOnlyTheSharedBlocks) {
  // Raw numbers are cast, as this is the way to a device type without one of the nine names.
  // constantsOf then supplies the neutral record.
  for (auto raw : {0u, 3u, 12u, 512u}) {
    Compilation c(static_cast<Dev>(raw));
    EXPECT_EQ(c.read("AWG_TRIGGER1"), 1.0) << raw;
    EXPECT_EQ(c.read("AWG_CHAN1"), 1.0) << raw;
    // Constants tied to particular device types must stay unknown, even though the neutral record
    // has a clock and a shift.
    EXPECT_EQ(c.read("QA_INT_0"), std::nullopt) << raw;
    EXPECT_EQ(c.read("VORLINK_DATA_RAW"), std::nullopt) << raw;
  }
}

TEST(StaticResources, SampleRateConstant) {
  const struct {
    Dev type;
    // A configured rate wins over the device's own: 1.0e9 replaces 1.8e9 in the second row. On a
    // type with no rate of its own it is what makes the constant exist at all.
    double configured;
    std::optional<double> want;
  } cases[] = {
      {Dev::dravona, nan, 1.8e9}, {Dev::dravona, 1.0e9, 1.0e9}, {Dev::pontra, nan, std::nullopt},
      {Dev::pontra, 1.0e9, 1.0e9}, {Dev::bekovist, nan, 1.2e10},
  };
  for (const auto& cs : cases) {
    Compilation c(cs.type, cs.configured);
    EXPECT_TRUE(c.global->variableExists("AWG_TRIGGER1"));
    // The existence test and the check of the flag have to come before the read, since the read
    // sets the flag for good in this compile.
    EXPECT_EQ(c.global->variableExists("DEVICE_SAMPLE_RATE"), cs.want.has_value());
    EXPECT_FALSE(c.predefined->deviceSampleRateUsed) << "an existence test is no use";
    EXPECT_EQ(c.read("DEVICE_SAMPLE_RATE"), cs.want);
    EXPECT_TRUE(c.predefined->deviceSampleRateUsed) << "a read is a use, also of a missing constant";
  }
}

// 0x10A is 266, but its low eight bits are 0x0A, so the shift is 10 and the raw code is 2^10 =
// 1024.
TEST(StaticResources, SyncLinkCodesUseTheLowEightBitsOfTheShift) {
  Compilation c(Dev::pontra, nan, 0x10Au);
  EXPECT_EQ(c.read("VORLINK_DATA_RAW"), 1024.0);
  // A shift of 40 goes beyond 32 bits, so the code has to be computed in a wider type. The
  // expected value is 2^40 + 2, which a double holds exactly.
  Compilation wide(Dev::taldrumSg, nan, 40u);
  EXPECT_EQ(wide.read("VORLINK_DATA_PROCESSED_B"), std::ldexp(1.0, 40) + 2);
}

// Compiles of one device type share its constants: what one compile writes into a predefined
// record (a forced constant, a register given to it) stays in that compile, on every thread.
TEST(StaticResources, WritesToAConstantStayInTheirCompile) {
  Compilation first(Dev::dravona);
  // Forced, because a predefined constant is already set and an ordinary const update would be
  // refused.
  first.global->updateConst("M_PI", 3.0, VarSubType::eNONE, true);
  // Asking for a register stores it in the record, so this is the second kind of write that must
  // not leak into other compiles.
  const int reg = first.global->getRegister("AWG_TRIGGER1");
  EXPECT_EQ(first.read("M_PI"), 3.0);
  EXPECT_EQ(first.global->getRegister("AWG_TRIGGER1"), reg);

  // Sized up front: each thread writes only the slot of its own index and the vectors do not grow
  // meanwhile, so no lock is needed.
  std::vector<std::optional<double>> seen(4);
  std::vector<char> registerLess(4);  // one byte each: the threads write side by side
  std::vector<std::thread> threads;
  // The index is captured by value, as the loop goes on to change it while the threads run.
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      Compilation next(Dev::dravona);
      seen[i] = next.read("M_PI");
      // Register -1 means that none was assigned. The first compile has given this constant one,
      // and that must not be visible here.
      registerLess[i] = next.predefined->getVariable("AWG_TRIGGER1")->reg == AsmRegister(-1);
    });
  // The results may be read only after all threads have ended, and a std::thread that is destroyed
  // without being joined ends the program.
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], M_PI) << i;
    EXPECT_TRUE(registerLess[i]) << i;
  }
}

// A record handed out stays where it is while later lookups copy other shared records in, also
// after names declared in the predefined scope itself have used up the room set aside for them.
TEST(StaticResources, AdoptedConstantsStayInPlace) {
  Compilation c(Dev::dravona);
  // Declared before any constant has been looked up, so that the copies made afterwards have to
  // find room behind these records.
  for (int i = 0; i < 400; ++i) c.predefined->addVar("declared" + std::to_string(i), VarSubType::eNONE);
  // The first pointer handed out. All the lookups below come after it, and it is used again at the
  // very end.
  StaticResources::Variable* pi = c.predefined->getVariable("M_PI");
  ASSERT_NE(pi, nullptr);
  std::vector<std::pair<std::string, StaticResources::Variable*>> handedOut{{"M_PI", pi}};
  for (const auto& record : c.predefined->records()) {
    // Skips the names added above; searching backwards from position 0 matches only at the start
    // of the name.
    if (record.name.rfind("declared", 0) == 0) continue;
    handedOut.emplace_back(record.name, c.predefined->getVariable(record.name));
  }
  for (const auto& [name, at] : handedOut) {
    EXPECT_EQ(at->name, name);
    // The second lookup must give the same address. Another copy would split the record, and
    // writes through the earlier pointer would be lost to later readers.
    EXPECT_EQ(c.predefined->getVariable(name), at) << name;  // adopted once, found again
  }
  EXPECT_EQ(pi->value.toDouble(), M_PI);
}

// Checks three stages on each row: an existence test that stays silent, a first read with one
// warning, and a second read that adds another.
TEST(StaticResources, DeprecatedNamesWarnOncePerRead) {
  const struct {
    Dev type;
    const char* name;
    std::optional<std::string> warning;  // nullopt: the name is unknown on this type
  } cases[] = {
      {Dev::morvent, "AWG_INTEGRATION_ARM", "constant 'AWG_INTEGRATION_ARM' is deprecated, please use 'startQA' function"},
      {Dev::dravona, "AWG_MONITOR_TRIGGER", "constant 'AWG_MONITOR_TRIGGER' is deprecated, please use 'startQA' function"},
      {Dev::dravona, "AWG_INTEGRATION_TRIGGER",
       "constant 'AWG_INTEGRATION_TRIGGER' is deprecated, please use 'startQA' function"},
      {Dev::pontra, "VORLINK_DATA_LIDRA_REGISTER",
       "constant 'VORLINK_DATA_LIDRA_REGISTER' is deprecated, please use 'VORLINK_DATA_PROCESSED_A'"},
      {Dev::taldrumQcSg, "VORLINK_DATA_LIDRA_DECODER",
       "constant 'VORLINK_DATA_LIDRA_DECODER' is deprecated, please use 'VORLINK_DATA_PROCESSED_B'"},
      {Dev::taldrumSg, "AWG_INTEGRATION_ARM", std::nullopt},
      {Dev::morvent, "VORLINK_DATA_LIDRA_REGISTER", std::nullopt},
  };
  for (const auto& cs : cases) {
    Compilation c(cs.type);
    // Asking whether the name exists does not count as a use, which the empty list on the next
    // line confirms.
    EXPECT_EQ(c.global->variableExists(cs.name), cs.warning.has_value()) << cs.name;
    EXPECT_TRUE(c.warnings.empty()) << cs.name;
    const bool known = c.read(cs.name).has_value();
    EXPECT_EQ(known, cs.warning.has_value()) << cs.name;
    if (!cs.warning) {
      // A read of a name this device type does not have fails without a deprecation warning, since
      // there is no constant to replace.
      EXPECT_TRUE(c.warnings.empty()) << cs.name;
      continue;
    }
    // Fatal on a mismatch, because the next line takes the first warning.
    ASSERT_EQ(c.warnings.size(), 1u) << cs.name;
    EXPECT_EQ(c.warnings[0], *cs.warning);
    // Each read is a use; dropping repeats on one line is the message collection's business.
    c.read(cs.name);
    EXPECT_EQ(c.warnings.size(), 2u) << cs.name;
  }
  // The replacement names themselves do not warn.
  Compilation c(Dev::pontra);
  // Has the same value as its old name on this device type, 1025, so the warning must depend on
  // the name that was read and not on the value.
  c.read("VORLINK_DATA_PROCESSED_A");
  c.read("VORLINK_DATA_RAW");
  EXPECT_TRUE(c.warnings.empty());
}

TEST(StaticResources, PredefinedNamesCannotBeDeclared) {
  Compilation c(Dev::morvent);
  auto sub = c.global->createSubScope("s");
  // Includes an old name and the sample-rate constant, whose reads would leave a trace, for the
  // checks at the end.
  for (const char* name : {"QA_INT_ALL", "true", "DEVICE_SAMPLE_RATE", "AWG_INTEGRATION_ARM"}) {
    try {
      sub->addVar(name, VarSubType::eNONE);
      // Reached only when the declaration went through, which is the failure here.
      ADD_FAILURE() << name;
    } catch (const ResourcesException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("tried to define '") + name + "' but it is already defined");
    }
  }
  // A name another device type has is free here.
  EXPECT_NO_THROW(sub->addVar("QA_GEN_ALL", VarSubType::eNONE));
  // The refused declarations had to look the names up but did not use them, so there is neither a
  // warning nor a set flag.
  EXPECT_TRUE(c.warnings.empty());
  EXPECT_FALSE(c.predefined->deviceSampleRateUsed);
}

TEST(StaticResources, ScopeShape) {
  Compilation c(Dev::lumeta);
  EXPECT_EQ(c.predefined->name, "static");
  // The predefined scope stands at the end of each lookup: it has no parent and, as the next line
  // shows, no predefined scope of its own.
  EXPECT_TRUE(c.predefined->parent.expired());
  EXPECT_EQ(c.predefined->predefinedScope, nullptr);
  EXPECT_EQ(c.global->predefinedScope, c.predefined);
}

}  // namespace
}  // namespace kavr
