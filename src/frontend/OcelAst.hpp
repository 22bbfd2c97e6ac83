// Conversion of the parser records into the owned syntax tree, and the tree's debug outline.
// Both walk the tree with explicit stacks: depth costs heap, never call stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/StageException.hpp"
#include "frontend/Expression.hpp"
#include "frontend/OcelAstNodes.hpp"

namespace kavr {

// Deepest syntax tree handed to the lowering, whose walk recurses once per level. Deeper trees
// come only from very long operator chains or postfix sequences.
inline constexpr std::size_t kMaxSyntaxTreeDepth = 10000;

class OcelAstException : public StageException {
public:
  explicit OcelAstException(std::string message) : StageException(std::move(message), "OcelAst Exception") {}
};

// The syntax tree of the records (null for a null root); shares nothing with them. Throws
// OcelAstException for a tree deeper than kMaxSyntaxTreeDepth or one whose shared records
// would multiply into an unreasonable number of nodes. A root handed over as the only owner
// is taken apart on the way.
std::unique_ptr<OcelAstNode> toOcelAst(std::shared_ptr<Expression> root);

// Indented outline on standard output, one node per line with its source line.
void printOcelAst(const OcelAstNode& root);

}  // namespace kavr
