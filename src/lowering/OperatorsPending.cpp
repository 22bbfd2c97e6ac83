// Unary and two-operand operators until their lowering unit lands (it replaces this file):
// each reports a clear compile error instead of a wrong program.
#include "driver/CompilerMessageCollection.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "lowering/FrontendLoweringContext.hpp"

namespace kavr {

namespace {

// Shared end of both macro forms: the error is tied to the node's own line, and the caller gets a
// new result object instead of null.
std::shared_ptr<EvalResults> pending(const OcelAstNode& node, FrontendLoweringContext& context) {
  reportError(context, "this operator is not supported yet by this compiler", node.line);
  return freshResult();
}

}  // namespace

// The resources parameter is unnamed because the body never reads it, and no child node is
// evaluated here. lineStep runs before the error is reported. Each macro line but the last needs
// its trailing backslash, and a // comment inside would swallow the rest of the body.
#define OCEL_PENDING_UNARY(Class)                                                                           \
  std::shared_ptr<EvalResults> Class::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext& context, \
                                               FrontendLoweringState& state) const {                        \
    lineStep(*this, context, state);                                                                        \
    return pending(*this, context);                                                                         \
  }

// The two operand results arrive already computed and are ignored, so the outcome is the same
// whatever they hold. This form makes no lineStep call and leaves the state untouched.
#define OCEL_PENDING_BINARY(Class)                                                                          \
  std::shared_ptr<EvalResults> Class::evaluate(std::shared_ptr<Resources>, FrontendLoweringContext& context, \
                                               FrontendLoweringState&, const EvalResults&,                  \
                                               const EvalResults&) const {                                  \
    return pending(*this, context);                                                                         \
  }

// Each line expands to a complete member definition, so the form must match the evaluate signature
// the class declares. Remove a class's line when its real evaluate is added, or the program has
// two definitions.
OCEL_PENDING_UNARY(OcelNeg)
OCEL_PENDING_UNARY(OcelPos)
OCEL_PENDING_UNARY(OcelInv)
OCEL_PENDING_UNARY(OcelNotExpr)
OCEL_PENDING_UNARY(OcelNoCmd)
OCEL_PENDING_BINARY(OcelPlus)
OCEL_PENDING_BINARY(OcelMinus)
OCEL_PENDING_BINARY(OcelMult)
OCEL_PENDING_BINARY(OcelDiv)
OCEL_PENDING_BINARY(OcelMod)
OCEL_PENDING_BINARY(OcelShiftR)
OCEL_PENDING_BINARY(OcelShiftL)
OCEL_PENDING_BINARY(OcelGreater)
OCEL_PENDING_BINARY(OcelLower)
OCEL_PENDING_BINARY(OcelLEqual)
OCEL_PENDING_BINARY(OcelGEqual)
OCEL_PENDING_BINARY(OcelEqual)
OCEL_PENDING_BINARY(OcelNEqual)
OCEL_PENDING_BINARY(OcelInc)
OCEL_PENDING_BINARY(OcelDec)
OCEL_PENDING_BINARY(OcelAndExpr)
OCEL_PENDING_BINARY(OcelOrExpr)
OCEL_PENDING_BINARY(OcelXorExpr)
OCEL_PENDING_BINARY(OcelLogAnd)
OCEL_PENDING_BINARY(OcelLogOr)
OCEL_PENDING_BINARY(OcelNoOp)

}  // namespace kavr
