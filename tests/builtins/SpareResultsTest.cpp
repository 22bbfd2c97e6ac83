// The spare results a walk lends to the built-ins: a result given back comes out as fresh as a
// new one, keeps only short lists' room, and is kept only when nothing else holds it; a handler
// takes its result from the lent spares, and makes one of its own when none are lent. A record
// made by the spares and dropped elsewhere leaves its block for the next.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "builtins/RegistryFixture.hpp"
#include "builtins/SpareResults.hpp"
#include "ir/EvalResults.hpp"

using namespace kavr;

namespace {

// A result with something in every field, `entries` instructions and `values` values.
std::shared_ptr<EvalResults> filled(std::size_t entries = 3, std::size_t values = 1, std::size_t text = 8) {
  auto r = std::make_shared<EvalResults>();
  for (std::size_t i = 0; i < values; ++i)
    r->values.push_back(EvalResultValue{VarType::eVAR, VarSubType::eVECT, Value(7.5), AsmRegister(3)});
  for (std::size_t i = 0; i < entries; ++i) r->asmList.entries.push_back(AsmList::Asm());
  r->text = std::string(text, 'x');
  r->returned = true;
  r->element = std::make_shared<EvalResults>(VarType::eCVAR);
  return r;
}

void expectFresh(const EvalResults& r) {
  EXPECT_TRUE(r.values.empty());
  EXPECT_FALSE(r.returned);
  EXPECT_TRUE(r.text.empty());
  EXPECT_TRUE(r.asmList.entries.empty());
  EXPECT_FALSE(r.node);
  EXPECT_FALSE(r.waveform);
  EXPECT_FALSE(r.element);
}

TEST(SpareResults, AGivenBackResultComesOutFreshWithItsListRoom) {
  SpareResults spares;
  std::shared_ptr<EvalResults> r = filled();
  const EvalResults* record = r.get();
  const std::size_t room = r->asmList.entries.capacity();
  spares.give(r);
  EXPECT_FALSE(r);
  ASSERT_EQ(spares.size(), 1u);

  std::shared_ptr<EvalResults> again = spares.take();
  EXPECT_EQ(again.get(), record);
  expectFresh(*again);
  EXPECT_EQ(again->asmList.entries.capacity(), room);
  EXPECT_TRUE(spares.empty());
}

TEST(SpareResults, ATypedResultHoldsOneUnspecifiedValueInNoRegister) {
  SpareResults spares;
  for (bool reused : {false, true}) {
    if (reused) {
      std::shared_ptr<EvalResults> r = filled();
      spares.give(r);
    }
    std::shared_ptr<EvalResults> r = spares.take(VarType::eVOID);
    const EvalResults made(VarType::eVOID);
    ASSERT_EQ(r->values.size(), 1u) << reused;
    EXPECT_EQ(r->values[0].type, made.values[0].type);
    EXPECT_EQ(r->values[0].subType, made.values[0].subType);
    EXPECT_EQ(r->values[0].value.kind, Value::eUNSPECIFIED);
    EXPECT_EQ(made.values[0].value.kind, Value::eUNSPECIFIED);
    EXPECT_EQ(r->values[0].reg.number, made.values[0].reg.number);
  }
}

TEST(SpareResults, KeepsOnlyResultsHeldNowhereElseWithShortLists) {
  struct Case {
    const char* what;
    std::function<std::shared_ptr<EvalResults>()> make;
    bool kept;
  };
  const Case cases[] = {
      {"short lists", [] { return filled(SpareResults::kKeptEntries, SpareResults::kKeptValues, 16); }, true},
      {"long instruction list", [] { return filled(SpareResults::kKeptEntries + 1); }, false},
      {"long value list", [] { return filled(1, SpareResults::kKeptValues + 1); }, false},
      {"long text", [] { return filled(1, 1, SpareResults::kKeptText + 1); }, false},
  };
  for (const Case& c : cases) {
    SpareResults spares;
    std::shared_ptr<EvalResults> r = c.make();
    spares.give(r);
    EXPECT_FALSE(r) << c.what;
    EXPECT_EQ(spares.size(), c.kept ? 1u : 0u) << c.what;
  }

  // Held elsewhere too: the other holder keeps every field.
  SpareResults spares;
  std::shared_ptr<EvalResults> r = filled();
  const std::shared_ptr<EvalResults> other = r;
  spares.give(r);
  EXPECT_FALSE(r);
  EXPECT_TRUE(spares.empty());
  EXPECT_EQ(other->asmList.entries.size(), 3u);
  EXPECT_EQ(other->text, "xxxxxxxx");
  EXPECT_TRUE(other->element);
}

TEST(SpareResults, KeepsAtMostItsCount) {
  SpareResults spares;
  for (std::size_t i = 0; i < SpareResults::kMaxSpares + 3; ++i) {
    std::shared_ptr<EvalResults> r = filled();
    spares.give(r);
  }
  EXPECT_EQ(spares.size(), SpareResults::kMaxSpares);
}

TEST(SpareResults, ARecordDroppedAnywhereLeavesItsBlockForTheNext) {
  SpareResults spares;
  std::shared_ptr<EvalResults> dropped = spares.take();
  const void* block = dropped.get();
  dropped->values.push_back(EvalResultValue{VarType::eCVAR, VarSubType::eNONE, Value(2.5), AsmRegister(-1)});
  dropped.reset();
  const std::shared_ptr<EvalResults> next = spares.take();
  EXPECT_EQ(static_cast<const void*>(next.get()), block);
  expectFresh(*next);
}

TEST(SpareResults, ARecordOutlivesTheSparesItCameFrom) {
  std::shared_ptr<EvalResults> kept;
  {
    SpareResults spares;
    std::shared_ptr<EvalResults> given = spares.take();
    kept = spares.take();
    spares.give(given);
    kept->text = "root";
  }
  // Its block, and the storage it lies in, stay until the last holder lets go.
  EXPECT_EQ(kept->text, "root");
  kept.reset();
}

TEST(SpareResults, AHandlerTakesItsResultFromTheLentSpares) {
  test::Registry registry(AwgDeviceType::taldrumSg);
  // None lent: a result of the handler's own.
  const std::shared_ptr<EvalResults> own = registry.call("waitWave", {});
  ASSERT_TRUE(own);

  SpareResults spares;
  std::shared_ptr<EvalResults> spare = filled();
  const EvalResults* record = spare.get();
  spares.give(spare);
  registry.functions.spareResults = &spares;
  const std::shared_ptr<EvalResults> lent = registry.call("waitWave", {});
  registry.functions.spareResults = nullptr;
  EXPECT_EQ(lent.get(), record);
  EXPECT_TRUE(spares.empty());
  // The same result either way.
  ASSERT_EQ(lent->values.size(), own->values.size());
  EXPECT_EQ(lent->values[0].type, own->values[0].type);
  EXPECT_EQ(lent->asmList.entries.size(), own->asmList.entries.size());
  EXPECT_FALSE(lent->element);
  EXPECT_FALSE(lent->returned);
}

}  // namespace
