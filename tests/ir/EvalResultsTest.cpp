// Evaluation results: the one-element rule of setValue, value lookup and what copies share.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/DeviceConstants.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Node.hpp"
#include "ir/Waveform.hpp"

namespace kavr {
namespace {

// Pins how an evaluation result is filled, read, emptied and copied. Setting a value always leaves
// one element, whatever the list held before, and reading takes the last element or an unspecified
// value if there is none. Clearing gives up the owned objects as well as the list, so the result
// can be filled again. A copy has its own list and text but points to the same node, waveform and
// nested result. The tables hold small functions that act on a result, and expectOne compares the
// remaining element field by field.
struct Want {
  VarType type;
  VarSubType subType;
  std::int32_t kind;
  bool regValid;
  int regNumber;
};

void expectOne(EvalResults const& r, Want const& w, const char* what) {
  // The size has to be settled before the first element is read. A failed ASSERT leaves this
  // helper alone, so the caller goes on with its next row.
  ASSERT_EQ(r.values.size(), 1u) << what;
  auto const& v = r.values[0];
  EXPECT_EQ(v.type, w.type) << what;
  EXPECT_EQ(v.subType, w.subType) << what;
  EXPECT_EQ(v.value.kind, w.kind) << what;
  // An invalid register also reads as number 0, so validity and number are compared separately:
  // {true, 0} is R0 and {false, 0} is no register.
  EXPECT_EQ(v.reg.isValid(), w.regValid) << what;
  EXPECT_EQ(int(v.reg), w.regNumber) << what;
}

TEST(EvalResultsTest, EverySetValueLeavesExactlyOneElement) {
  using VT = VarType;
  using ST = VarSubType;
  struct Case {
    const char* what;
    void (*set)(EvalResults&);
    Want want;
  };
  // The rows cover the forms of setValue. Without a type the element becomes a constant, without a
  // sub-type it gets eNONE, and without a register the register is invalid. Register 0 is a real
  // one, -1 is not.
  const Case cases[] = {
      {"value", [](EvalResults& r) { r.setValue(Value(7)); }, {VT::eCONST, ST::eNONE, Value::eINT, false, 0}},
      {"double", [](EvalResults& r) { r.setValue(2.5); }, {VT::eCONST, ST::eNONE, Value::eDOUBLE, false, 0}},
      {"type", [](EvalResults& r) { r.setValue(VT::eVOID); }, {VT::eVOID, ST::eNONE, Value::eUNSPECIFIED, false, 0}},
      {"var in R0", [](EvalResults& r) { r.setValue(VT::eVAR, 0); },
       {VT::eVAR, ST::eNONE, Value::eUNSPECIFIED, true, 0}},
      {"var without register", [](EvalResults& r) { r.setValue(VT::eVAR, -1); },
       {VT::eVAR, ST::eNONE, Value::eUNSPECIFIED, false, 0}},
      {"string", [](EvalResults& r) { r.setValue(VT::eSTRING, std::string("abc")); },
       {VT::eSTRING, ST::eNONE, Value::eSTRING, false, 0}},
      {"typed value", [](EvalResults& r) { r.setValue(VT::eCVAR, Value(1.5)); },
       {VT::eCVAR, ST::eNONE, Value::eDOUBLE, false, 0}},
      {"typed value in a register", [](EvalResults& r) { r.setValue(VT::eVAR, Value(3), 12); },
       {VT::eVAR, ST::eNONE, Value::eINT, true, 12}},
      {"sub-type", [](EvalResults& r) { r.setValue(VT::eCONST, ST::eBOOL, Value(1)); },
       {VT::eCONST, ST::eBOOL, Value::eINT, false, 0}},
      {"sub-type in a register", [](EvalResults& r) { r.setValue(VT::eVAR, ST::eARG, Value(), 4); },
       {VT::eVAR, ST::eARG, Value::eUNSPECIFIED, true, 4}},
  };
  for (auto const& c : cases) {
    EvalResults r;
    // Three elements are there beforehand, so the call has to shrink the list and not just write
    // into it.
    r.values.resize(3);
    c.set(r);
    expectOne(r, c.want, c.what);
  }
  // A fresh result gets its element made in place, and a lone element is overwritten in every
  // field: neither may keep anything of a default or of the value before.
  const EvalResultValue stale{VT::eWAVE, ST::eVECT, Value(std::string("a text long enough to live on the heap")),
                              AsmRegister(9)};
  for (auto const& c : cases) {
    EvalResults fresh;
    c.set(fresh);
    expectOne(fresh, c.want, c.what);
    EvalResults lone;
    // The stale element's type, sub-type and register number occur in none of the rows, so a field
    // that setValue forgets to write shows up as a mismatch.
    lone.values.push_back(stale);
    c.set(lone);
    expectOne(lone, c.want, c.what);
  }
}

TEST(EvalResultsTest, SetValueCopiesAValueTakenFromItsOwnList) {
  EvalResults r;
  r.setValue(VarType::eSTRING, std::string("first"));
  r.values.push_back(r.values[0]);
  r.values[1].value = Value(std::string("a text long enough to live on the heap"));
  // The argument belongs to the second element, which this very call removes. The value has to be
  // taken over before the list is cut to one. The long text makes a late read easier to notice.
  r.setValue(VarType::eCVAR, r.values[1].value);
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(r.values[0].value.toString(), "a text long enough to live on the heap");
}

TEST(EvalResultsTest, ConstructorsAndGetValue) {
  EvalResults empty;
  EXPECT_TRUE(empty.values.empty());
  // An empty result answers with an unspecified value and does not throw.
  EXPECT_EQ(empty.getValue().kind, Value::eUNSPECIFIED);
  EXPECT_FALSE(empty.returned || empty.node || empty.waveform || empty.element);
  EXPECT_TRUE(empty.asmList.entries.empty() && empty.text.empty());

  EvalResults typed(VarType::eSTRING);
  expectOne(typed, {VarType::eSTRING, VarSubType::eNONE, Value::eUNSPECIFIED, false, 0}, "typed");

  EvalResults r;
  r.setValue(2.5);
  EXPECT_EQ(r.getValue().kind, Value::eDOUBLE);
  EXPECT_EQ(r.getValue().toDouble(), 2.5);
  // A second element is added behind 2.5, so reading the first or the last gives different
  // numbers.
  r.values.push_back(EvalResultValue{VarType::eCONST, VarSubType::eNONE, Value(9), AsmRegister(-1)});
  EXPECT_EQ(r.getValue().toInt(), 9);  // the last element
  r.values.clear();
  try {
    // The exception comes from converting the unspecified value to int, not from getValue, which
    // accepts an empty list.
    r.getValue().toInt();
    ADD_FAILURE() << "no error";
  } catch (ValueException const& e) {
    EXPECT_STREQ(e.what(), "unspecified value type detected in toInt conversion");
  }
}

// A cleared result is reused as a fresh one: nothing of what it held may show through.
TEST(EvalResultsTest, ClearLeavesWhatAFreshResultHolds) {
  const DeviceConstants constants = getDeviceConstants(AwgDeviceType::pontra);
  EvalResults r;
  r.setValue(VarType::eSTRING, std::string("a text long enough to live on the heap"));
  r.values.push_back(r.values[0]);
  AsmList::Asm entry;
  // Fills the remaining fields as well, so that a field left out by clear is noticed below.
  entry.id = 5;
  r.addAssembler(entry);
  r.returned = true;
  r.node = std::make_shared<Node>(Node::NodeType::play, 3, 1);
  r.waveform = std::make_shared<WaveformFront>("w", Waveform::File::Type::Gen, constants);
  r.text = "another text long enough to live on the heap";
  r.element = std::make_shared<EvalResults>(VarType::eCONST);
  // A weak pointer does not keep the node alive. Since r.node is its one owner, the pointer
  // expires as soon as clear lets go of the node.
  const std::weak_ptr<Node> node = r.node;
  r.clear();
  EXPECT_TRUE(r.values.empty());
  EXPECT_TRUE(r.asmList.entries.empty());
  EXPECT_FALSE(r.returned || r.node || r.waveform || r.element);
  EXPECT_TRUE(r.text.empty());
  EXPECT_TRUE(node.expired());  // released, not kept alive by the cleared result
  r.setValue(2.5);
  expectOne(r, {VarType::eCONST, VarSubType::eNONE, Value::eDOUBLE, false, 0}, "after clear");
}

// clear releases what it owns only when something is held: each field alone must still be found.
TEST(EvalResultsTest, ClearReleasesAnOwnedFieldHeldAlone) {
  const DeviceConstants constants = getDeviceConstants(AwgDeviceType::pontra);
  // One owned field is set per row while the others stay empty, so a check for held content that
  // forgets this field would leave it in place.
  const struct {
    const char* what;
    void (*hold)(EvalResults&, const DeviceConstants&);
  } cases[] = {
      {"instruction list", [](EvalResults& r, const DeviceConstants&) { r.addAssembler(AsmList::Asm()); }},
      {"node",
       [](EvalResults& r, const DeviceConstants&) { r.node = std::make_shared<Node>(Node::NodeType::play, 3, 1); }},
      {"waveform",
       [](EvalResults& r, const DeviceConstants& c) {
         r.waveform = std::make_shared<WaveformFront>("w", Waveform::File::Type::Gen, c);
       }},
      {"element",
       [](EvalResults& r, const DeviceConstants&) { r.element = std::make_shared<EvalResults>(VarType::eCONST); }},
  };
  for (const auto& c : cases) {
    EvalResults r;
    c.hold(r, constants);
    r.clear();
    EXPECT_TRUE(r.asmList.entries.empty()) << c.what;
    // Emptying a vector normally keeps its capacity. A capacity of 0 therefore requires the
    // storage itself to be given up.
    EXPECT_EQ(r.asmList.entries.capacity(), 0u) << c.what;  // a spare keeps no list room
    EXPECT_FALSE(r.node || r.waveform || r.element) << c.what;
  }
}

TEST(EvalResultsTest, CopiesShareNodesWaveformsAndNestedResults) {
  const DeviceConstants constants = getDeviceConstants(AwgDeviceType::pontra);
  auto src = std::make_shared<EvalResults>();
  src->waveform = std::make_shared<WaveformFront>("w", Waveform::File::Type::Gen, constants);
  src->node = std::make_shared<Node>(Node::NodeType::play, 3, 1);
  src->element = std::make_shared<EvalResults>(VarType::eCONST);
  src->text = "w[2]";
  AsmList::Asm placeholder;
  placeholder.id = 3;
  // The instruction entry points to the same node as the result, which gives the copied list a
  // link to compare as well.
  placeholder.node = src->node;
  src->addAssembler(placeholder);

  EvalResults copy(*src);
  EXPECT_EQ(copy.node, src->node);
  EXPECT_EQ(copy.element, src->element);
  EXPECT_EQ(copy.waveform, src->waveform);
  // Two owners, the source and its copy, show that the waveform was neither duplicated nor held a
  // third time.
  EXPECT_EQ(src->waveform.use_count(), 2);
  ASSERT_EQ(copy.asmList.entries.size(), 1u);
  EXPECT_EQ(copy.asmList.entries[0].node, src->node);

  src->node->length = 64;  // visible through both
  EXPECT_EQ(copy.node->length, 64);
  // Changing the node reaches both results, but replacing the pointer affects the source alone.
  // The copy still sees the play node.
  src->node = std::make_shared<Node>(Node::NodeType::loop, 4, 1);  // the copy keeps its own pointer
  EXPECT_EQ(copy.node->type, Node::NodeType::play);
  // The text is held by value, so a later change in the source does not reach the copy.
  src->text = "changed";
  EXPECT_EQ(copy.text, "w[2]");
}

}  // namespace
}  // namespace kavr
