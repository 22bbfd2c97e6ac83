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

std::shared_ptr<EvalResults> OcelOperator::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&) const {
  notLowered();
}

std::shared_ptr<EvalResults> OcelAssign::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext&,
                                FrontendLoweringState&, const EvalResults&, const EvalResults&) const {
  notLowered();
}

}  // namespace kavr
