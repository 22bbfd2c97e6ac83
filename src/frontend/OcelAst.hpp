// Conversion of the parser records into the owned syntax tree, and the tree's debug outline.
// Both walk the tree with explicit stacks: depth costs heap, never call stack (a statement a
// few levels deep converts early by a recursion of bounded depth).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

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

// Trees of top-level items converted while the parse goes on: a long program's records then
// leave as each statement completes instead of all living until the parse ends. In its list
// such an item leaves `marker` in its place; its tree waits in the list's queue.
struct EarlyNodes {
  struct Queue {
    std::vector<OcelNodePtr> nodes;  // in child order
    std::size_t taken = 0;           // taken by the conversion of the whole tree
    std::size_t scanned = 0;         // children of the list looked at so far
    bool complete = true;            // every item looked at was converted
  };
  struct Frame {
    Expression* record;
    // The record's children not yet looked at: they stay in place while the walk runs.
    std::shared_ptr<Expression>* next;
    std::shared_ptr<Expression>* end;
    std::size_t base;  // first entry of this record's children on `converted`
    bool keep;         // converted again elsewhere: its children stay
    Queue* queue;      // the record's queue, if it is such a list
  };
  std::shared_ptr<Expression> marker;
  // The whole tree, when the grammar built it without records; the root record then only
  // stands in for it.
  OcelNodePtr built;
  std::vector<Queue> queues;
  std::uint64_t records = 0;  // records converted early (nodes built, for a built tree), for the size check
  // Scratch of the walks, kept so a statement's conversion allocates only its nodes.
  std::vector<Frame> frames;
  OcelNodeList converted;
  NodeNames names;
};

// The tree of one complete item, or null when it must wait for the whole tree: it holds a
// shared record, lies near the depth bound, or is a list not all of whose items were converted.
// The item's records stay as they are; markers in a list item take their trees from `early`.
OcelNodePtr convertEarly(Expression& item, EarlyNodes& early);

// `node` as a T; null when it is of another class, which is dropped, as a field of the tree that
// takes one class only does with a child of the wrong one.
template <typename T>
std::unique_ptr<T> nodeAs(OcelNodePtr node) {
  // The child is nearly always of the class itself: a comparison of its type settles that
  // without the search of the class tree that a cast makes.
  if (!node) return nullptr;
  // A reference first: typeid of an expression that calls a function is evaluated at run time.
  const OcelAstNode& object = *node;
  if (typeid(object) == typeid(T)) return std::unique_ptr<T>(static_cast<T*>(node.release()));
  if (auto* typed = dynamic_cast<T*>(node.get())) {
    node.release();
    return std::unique_ptr<T>(typed);
  }
  return nullptr;
}

// The node of operator `op` over `lhs` and `rhs`, made in `arena`; a no-op and a value that names
// no operator (null) take neither operand.
OcelNodePtr makeOperatorNode(RecordArena& arena, EOperator op, EValueCategory category, std::int32_t line,
                             EDirection direction, VarType type, OcelNodePtr&& lhs, OcelNodePtr&& rhs);

// The syntax tree of the records (null for a null root); shares nothing with them. Throws
// OcelAstException for a tree deeper than kMaxSyntaxTreeDepth or one whose shared records
// would multiply into an unreasonable number of nodes. A root handed over as the only owner
// is taken apart on the way.
std::unique_ptr<OcelAstNode> toOcelAst(std::shared_ptr<Expression> root);
// The same for a tree whose markers take their trees from `early`.
std::unique_ptr<OcelAstNode> toOcelAst(std::shared_ptr<Expression> root, EarlyNodes& early);

// Indented outline on standard output, one node per line with its source line.
void printOcelAst(const OcelAstNode& root);

}  // namespace kavr
