// Result records of the lowering and the built-ins.
#include "ir/EvalResults.hpp"

#include <utility>

namespace kavr {

EvalResults::EvalResults(VarType type) : values{EvalResultValue{type, VarSubType::eNONE, Value(), AsmRegister(-1)}} {}

// `v` is a copy, complete before the old list goes, so a value taken by reference from this
// very list is safe.
void EvalResults::replaceValues(EvalResultValue v) {
  values.clear();
  values.push_back(std::move(v));
}

void EvalResults::setValue(const Value& v) { setValue(VarType::eCONST, VarSubType::eNONE, v, -1); }

// A fresh result's element is made in place: a default element already holds an unspecified
// value in no register, so only what differs is written.
void EvalResults::setValue(double d) {
  if (values.empty()) {
    EvalResultValue& fresh = values.emplace_back();
    fresh.type = VarType::eCONST;
    fresh.value = Value(d);
    return;
  }
  setValue(VarType::eCONST, VarSubType::eNONE, Value(d), -1);
}

void EvalResults::setValue(VarType t) { setValue(t, -1); }

void EvalResults::setValue(VarType t, int reg) {
  if (values.empty()) {
    EvalResultValue& fresh = values.emplace_back();
    fresh.type = t;
    fresh.reg = AsmRegister(reg);
    return;
  }
  setValue(t, VarSubType::eNONE, Value(), reg);
}

void EvalResults::setValue(VarType t, const std::string& s) {
  if (values.empty()) {
    EvalResultValue& fresh = values.emplace_back();
    fresh.type = t;
    fresh.value = Value(s);
    return;
  }
  setValue(t, VarSubType::eNONE, Value(s), -1);
}

void EvalResults::setValue(VarType t, const Value& v) { setValue(t, VarSubType::eNONE, v, -1); }

void EvalResults::setValue(VarType t, const Value& v, int reg) { setValue(t, VarSubType::eNONE, v, reg); }

void EvalResults::setValue(VarType t, VarSubType s, const Value& v) { setValue(t, s, v, -1); }

// Nearly every result is fresh or holds one value: the one element is made in place in a fresh
// list, or filled in place, which is safe also when `v` is its own value (an empty list holds
// nothing `v` could be). Longer lists go through a copy as above.
void EvalResults::setValue(VarType t, VarSubType s, const Value& v, int reg) {
  if (values.size() > 1) {
    replaceValues(EvalResultValue{t, s, v, AsmRegister(reg)});
    return;
  }
  EvalResultValue& only = values.empty() ? values.emplace_back() : values.front();
  only.type = t;
  only.subType = s;
  only.value = v;
  only.reg = AsmRegister(reg);
}

// A list that never had room (a name's or a literal's) is left as it is.
void EvalResults::releaseOwned() {
  if (asmList.entries.capacity() != 0) asmList = AsmList();
  node.reset();
  waveform.reset();
  element.reset();
}

Value EvalResults::getValue() const { return values.empty() ? Value() : values.back().value; }

}  // namespace kavr
