// What lowering one syntax-tree node, or calling one built-in, produces: typed values, the
// instructions in program order, the schedule-node chain, a waveform, a text for messages and
// the result of an indexed wave element. Always held by std::shared_ptr.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "common/AsmRegister.hpp"
#include "ir/AsmList.hpp"
#include "ir/Value.hpp"
#include "ir/VarTypes.hpp"

namespace kavr {

class Node;
class WaveformFront;

// One typed value; also the element of a built-in's argument list.
struct EvalResultValue {
  VarType type = VarType::eNOTYPE;
  VarSubType subType = VarSubType::eNONE;
  Value value;                 // unspecified when the value exists only at run time
  AsmRegister reg{-1};         // invalid when the value is in no register
};

class EvalResults {
public:
  EvalResults() = default;
  // One value of that type, unspecified and in no register: the built-ins' starting point.
  explicit EvalResults(VarType type);

  // Each replaces the whole value list by exactly one element; a negative register number
  // gives an invalid register.
  void setValue(const Value& v);
  void setValue(double d);
  void setValue(VarType t);
  void setValue(VarType t, int reg);
  void setValue(VarType t, const std::string& s);
  void setValue(VarType t, const Value& v);
  void setValue(VarType t, const Value& v, int reg);
  void setValue(VarType t, VarSubType s, const Value& v);
  void setValue(VarType t, VarSubType s, const Value& v, int reg);
  // A double here would silently become a register number; pass a Value instead.
  void setValue(VarType t, double) = delete;

  // The last element's value; an unspecified value when there is none.
  Value getValue() const;

  // Back to what a fresh result holds, in every field; the value list keeps its room. Inline:
  // a record is cleared for every operand, and most hold no list, node, waveform or element.
  void clear() {
    values.clear();
    returned = false;
    text.clear();
    if (asmList.entries.capacity() != 0 || node || waveform || element) releaseOwned();
  }
  // As clear, but the instruction list keeps its room too: for a result kept spare for reuse.
  void clearKeepingRoom() {
    values.clear();
    returned = false;
    text.clear();
    asmList.entries.clear();
    node.reset();
    waveform.reset();
    element.reset();
  }

  void addAssembler(const AsmList::Asm& entry) { asmList.append(entry); }
  void addAssembler(AsmList::Asm&& entry) { asmList.append(std::move(entry)); }

  // Nearly every result holds one value: it lies in place, not on the heap.
  boost::container::small_vector<EvalResultValue, 1> values;
  AsmList asmList;
  bool returned = false;
  std::shared_ptr<Node> node;
  std::shared_ptr<WaveformFront> waveform;
  std::string text;
  std::shared_ptr<EvalResults> element;

private:
  void replaceValues(EvalResultValue v);
  void releaseOwned();
};

}  // namespace kavr
