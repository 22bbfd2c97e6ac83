// Lowering of the syntax-tree classes: placeholders until the lowering is built. Every entry
// fails loudly instead of producing a wrong program.
#include <stdexcept>

#include "frontend/OcelAstNodes.hpp"

namespace kavr {

namespace {

[[noreturn]] void notLowered() { throw std::logic_error("not lowered yet"); }

}  // namespace

// The two bases produce nothing of their own.
std::shared_ptr<EvalResults> OcelOperation::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                                     FrontendLoweringState&) const {
  return {};
}

std::shared_ptr<EvalResults> OcelCommand::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                                   FrontendLoweringState&) const {
  return {};
}

std::shared_ptr<EvalResults> OcelVariable::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelValue::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelVariableType::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelLabel::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelFunction::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelFunctionCall::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelArray::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelArgList::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelDeclList::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelParamList::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelStmtList::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelIfCondition::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelIfElse::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelSwitchCase::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelCaseEntry::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelForLoop::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelWhileLoop::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelDoWhile::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelRepeat::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelCondExpr::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelContinueStatement::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelBreakStatement::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelReturnStatement::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelNeg::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelPos::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelInv::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelNotExpr::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelNoCmd::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelOperator::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelPlus::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelMinus::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelMult::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelDiv::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelMod::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelShiftR::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelShiftL::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelGreater::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelLower::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelLEqual::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelGEqual::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelEqual::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelNEqual::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelInc::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelDec::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelAndExpr::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelOrExpr::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelXorExpr::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelLogAnd::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelLogOr::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelAssign::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelNoOp::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

}  // namespace kavr
