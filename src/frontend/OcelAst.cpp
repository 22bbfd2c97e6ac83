// toOcelAst: one node per record, built bottom-up from an explicit stack; printOcelAst: the
// outline with "|-" and "`-" connectors.
#include "frontend/OcelAst.hpp"

#include <algorithm>
#include <iostream>
#include <limits>
#include <span>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavr {

namespace {

// The converted children of one record, in record order; a missing slot reads as absent.
struct Kids {
  OcelNodePtr* first;
  std::size_t count;
  RecordArena& arena;  // the thread's node arena, fetched once per walk
  NodeNames& names;    // the walk's texts of names
  OcelNodePtr take(std::size_t i) const { return i < count ? std::move(first[i]) : nullptr; }
  std::span<OcelNodePtr> list() const { return {first, count}; }
};

OcelNodePtr take(const Kids& kids, std::size_t i) { return kids.take(i); }

template <typename T, typename... Args>
std::unique_ptr<T> make(const Kids& kids, Args&&... args) {
  return std::unique_ptr<T>(new (kids.arena) T(std::forward<Args>(args)...));
}

template <typename T>
std::unique_ptr<T> takeAs(const Kids& kids, std::size_t i) {
  return nodeAs<T>(take(kids, i));
}

OcelNodePtr buildOperator(const Expression& r, const Kids& kids) {
  return makeOperatorNode(kids.arena, r.op, r.valueCategory, r.line, r.direction, r.varType, take(kids, 0),
                          take(kids, 1));
}

template <typename T, typename... Slots>
OcelNodePtr makeCommand(const Kids& kids, const Expression& r, Slots... slots) {
  return make<T>(kids, r.valueCategory, r.line, r.direction, r.varType, std::move(slots)...);
}

OcelNodePtr buildCommand(const Expression& r, const Kids& kids) {
  auto k = [&kids](std::size_t i) { return take(kids, i); };
  switch (r.command) {
    case eIF: return makeCommand<OcelIfCondition>(kids, r, k(0), k(1));
    case eIFELSE: return makeCommand<OcelIfElse>(kids, r, k(0), k(1), k(2));
    case eSWITCH: return makeCommand<OcelSwitchCase>(kids, r, k(0), k(1));
    case eCASE: return makeCommand<OcelCaseEntry>(kids, r, k(0), k(1));
    case eFOR: return makeCommand<OcelForLoop>(kids, r, k(0), k(1), k(2), k(3));
    case eWHILE: return makeCommand<OcelWhileLoop>(kids, r, k(0), k(1));
    case eDOWHILE: {
      // The record keeps the body first.
      OcelNodePtr body = k(0);
      return makeCommand<OcelDoWhile>(kids, r, k(1), std::move(body));
    }
    case eREPEAT: return makeCommand<OcelRepeat>(kids, r, k(0), k(1));
    case eCONDEXPR: return makeCommand<OcelCondExpr>(kids, r, k(0), k(1), k(2));
    case eCONTINUE: return makeCommand<OcelContinueStatement>(kids, r);
    case eBREAK: return makeCommand<OcelBreakStatement>(kids, r);
    case eRETURN: return makeCommand<OcelReturnStatement>(kids, r, k(0));
    case eNEG: return makeCommand<OcelNeg>(kids, r, k(0));
    case ePOS: return makeCommand<OcelPos>(kids, r, k(0));
    case eINV: return makeCommand<OcelInv>(kids, r, k(0));
    case eNOT: return makeCommand<OcelNotExpr>(kids, r, k(0));
    case eNOCMD: return makeCommand<OcelNoCmd>(kids, r);
  }
  return nullptr;
}

// One node from a record whose children are already converted (in record order).
OcelNodePtr buildNode(const Expression& r, const Kids& kids) {
  const auto vc = r.valueCategory;
  const auto line = r.line;
  const auto dir = r.direction;
  const auto vt = r.varType;
  switch (r.type) {
    case eCOMMAND: return buildCommand(r, kids);
    case eFUNCTION: {
      auto call = takeAs<OcelFunctionCall>(kids, 0);
      auto params = take(kids, 1);
      auto body = take(kids, 2);
      auto retType = takeAs<OcelVariableType>(kids, 3);
      return make<OcelFunction>(kids, vc, line, dir, vt, std::move(call), std::move(params), std::move(body),
                                            std::move(retType));
    }
    case eFUNCTIONCALL: {
      auto name = takeAs<OcelVariable>(kids, 0);
      return make<OcelFunctionCall>(kids, vc, line, dir, vt, std::move(name), take(kids, 1));
    }
    case eVARIABLE: return make<OcelVariable>(kids, vc, line, dir, vt, kids.names.get(r.text));
    case eOPERATOR: return buildOperator(r, kids);
    case eARRAY: {
      auto array = takeAs<OcelVariable>(kids, 0);
      return make<OcelArray>(kids, vc, line, dir, vt, std::move(array), take(kids, 1));
    }
    case eARGLIST: return make<OcelArgList>(kids, vc, line, dir, vt, kids.list());
    case eDECLLIST: return make<OcelDeclList>(kids, vc, line, dir, vt, kids.list());
    case ePARAMLIST: return make<OcelParamList>(kids, vc, line, dir, vt, kids.list());
    case eSTMTLIST: return make<OcelStmtList>(kids, vc, line, dir, vt, kids.list());
    case eLABEL: return make<OcelLabel>(kids, vc, line, dir, vt);
    case eVARIABLETYPE: return make<OcelVariableType>(kids, vc, line, dir, vt);
    case eVALUE:
      if (vt == VarType::eSTRING) return make<OcelValue>(kids, vc, line, dir, vt, r.text);
      return make<OcelValue>(kids, vc, line, dir, vt, r.value);
  }
  return nullptr;
}

// Most records without children are names and numbers: they skip the general switch.
inline OcelNodePtr buildLeaf(const Expression& r, const Kids& kids) {
  if (r.type == eVARIABLE)
    return make<OcelVariable>(kids, r.valueCategory, r.line, r.direction, r.varType, kids.names.get(r.text));
  if (r.type == eVALUE && r.varType != VarType::eSTRING)
    return make<OcelValue>(kids, r.valueCategory, r.line, r.direction, r.varType, r.value);
  return buildNode(r, kids);
}

[[noreturn]] void throwTooDeep(const Expression& record) {
  throw OcelAstException("program nested too deeply (more than " + std::to_string(kMaxSyntaxTreeDepth) +
                         " levels) at line " + std::to_string(record.line));
}

// An item converted early sits at most this many levels below the root (root list, a run of
// statements, the item); its own depth stays this much clear of the bound, so that converting
// it early never lets through a tree the whole conversion would refuse.
constexpr std::size_t kEarlyDepthMargin = 4;

bool isMarker(const Expression::Ptr& child, const EarlyNodes* early) {
  return early && early->marker && child.get() == early->marker.get();
}

EarlyNodes::Queue* queueOf(const Expression& record, EarlyNodes* early) {
  const std::uint32_t at = record.earlyQueue();
  return early && at < early->queues.size() ? &early->queues[at] : nullptr;
}

// A compound assignment's target shares the children of its left operand, so a shared
// subtree converts once per use; nested inside further compound targets the copies multiply.
// This pass measures the converted size (saturating) and the depth before anything is built.
// `consumed` counts records converted and released before the walk, none of them shared.
void checkShape(const Expression& root, std::uint64_t consumed = 0, const EarlyNodes* early = nullptr) {
  constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max() / 2;
  struct Frame {
    const Expression* record;
    bool shared;
    std::size_t next;
    std::uint64_t size;
  };
  std::unordered_map<const Expression*, std::uint64_t> sharedSizes;
  std::uint64_t distinct = 0;
  std::uint64_t total = 0;
  std::vector<Frame> stack{{&root, false, 0, 1}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.record->children.size()) {
      const Expression::Ptr& child = top.record->children[top.next++];
      if (!child || isMarker(child, early)) continue;  // a marker's records are counted in `consumed`
      const bool shared = child.use_count() > 1;
      if (shared) {
        auto known = sharedSizes.find(child.get());
        if (known != sharedSizes.end()) {
          top.size = std::min(saturated, top.size + known->second);
          continue;
        }
      }
      if (stack.size() >= kMaxSyntaxTreeDepth) throwTooDeep(*child);
      stack.push_back({child.get(), shared, 0, 1});
      continue;
    }
    const Frame done = top;
    stack.pop_back();
    ++distinct;
    if (done.shared) sharedSizes.emplace(done.record, done.size);
    if (stack.empty()) {
      total = done.size;
    } else {
      stack.back().size = std::min(saturated, stack.back().size + done.size);
    }
  }
  total = std::min(saturated, total + consumed);
  distinct += consumed;
  // Ordinary programs stay below twice the record count.
  if (total > 8 * distinct + 1000000) {
    throw OcelAstException("program too large: nested compound assignments expand to more than " +
                           std::to_string(8 * distinct + 1000000) + " syntax-tree nodes");
  }
}

// One walk's settings and counts; the stacks are the caller's, reused from walk to walk.
struct Walk {
  EarlyNodes* early = nullptr;
  std::size_t depthLimit = kMaxSyntaxTreeDepth;
  std::uint64_t consumed = 0;  // records converted and released, or converted early
  std::uint64_t built = 0;     // nodes built from records
  NodeNames& names;
  std::vector<EarlyNodes::Frame>& stack;
  OcelNodeList& converted;
};

// Children converted so far wait on one stack shared by all frames. Unless `checked`, the walk
// guards the depth itself, in the order checkShape would, and stops at the first record held
// twice: only then can the size differ from the record count, and a tree without shared records
// is walked once instead of twice. A walk that may `consume` the records (nobody else holds the
// root) releases each one once converted, so records and tree are never alive in full together;
// at the first shared record it measures what is left and goes on. Otherwise it gives up there
// (null, `shared` set). A marker takes the next tree of its list's queue.
OcelNodePtr convert(Expression& root, bool consume, bool checked, bool& shared, Walk& walk) {
  RecordArena& arena = OcelAstNode::threadArena();
  // Children are never null where it is compared, so no marker compares as none.
  const Expression* marker = walk.early && walk.early->marker ? walk.early->marker.get() : nullptr;
  std::vector<EarlyNodes::Frame>& stack = walk.stack;
  OcelNodeList& converted = walk.converted;
  stack.clear();
  converted.clear();
  stack.push_back({&root, root.children.data(), root.children.data() + root.children.size(), 0, !consume,
                   queueOf(root, walk.early)});
  converted.reserve(root.children.size());
  while (true) {
    EarlyNodes::Frame& top = stack.back();
    if (top.next != top.end) {
      Expression::Ptr& child = *top.next++;
      if (!child) {
        converted.emplace_back();
        continue;
      }
      if (child.get() == marker) {
        EarlyNodes::Queue* queue = top.queue;
        converted.push_back(queue && queue->taken < queue->nodes.size() ? std::move(queue->nodes[queue->taken++])
                                                                        : nullptr);
        // Emptied, the queue's storage goes now rather than with the parse's state.
        if (queue && queue->taken == queue->nodes.size()) OcelNodeList().swap(queue->nodes);
        continue;
      }
      const bool held = child.use_count() > 1;
      if (!checked) {
        if (held) {
          shared = true;
          if (!consume) return nullptr;
          checkShape(root, walk.consumed, walk.early);
          checked = true;
        } else if (stack.size() >= walk.depthLimit) {
          throwTooDeep(*child);
        }
      }
      if (child->children.empty()) {
        // A leaf needs no frame of its own.
        converted.push_back(buildLeaf(*child, Kids{nullptr, 0, arena, walk.names}));
        ++walk.built;
        if (!top.keep) {
          child.reset();
          ++walk.consumed;
        }
        continue;
      }
      Expression& record = *child;
      const bool keep = top.keep || held;
      // `top` may move with the push.
      stack.push_back({&record, record.children.data(), record.children.data() + record.children.size(),
                       converted.size(), keep, queueOf(record, walk.early)});
      // A long list's children arrive at once: room for them in one step, not by doubling.
      if (record.children.size() > 2) converted.reserve(converted.size() + record.children.size());
      continue;
    }
    const EarlyNodes::Frame done = top;
    OcelNodePtr node =
        buildNode(*done.record, Kids{converted.data() + done.base, converted.size() - done.base, arena, walk.names});
    ++walk.built;
    converted.resize(done.base);
    stack.pop_back();
    if (stack.empty()) return node;
    converted.push_back(std::move(node));
    EarlyNodes::Frame& parent = stack.back();
    if (!parent.keep) {
      parent.next[-1].reset();
      ++walk.consumed;
    }
  }
}

// A statement's records in one recursion, for convertEarly: an operator's few children sit in
// a frame of their own instead of on the walk's stacks. Anything the walk would weigh (a shared
// record, a marker, a long list, depth past a few levels) makes it give up: null, with nothing
// counted, and the walk then converts the item as before. Otherwise the nodes are the walk's,
// built in the same order.
constexpr std::size_t kQuickDepth = 32;
constexpr std::size_t kQuickKids = 4;

OcelNodePtr convertQuick(const Expression& record, std::size_t depth, RecordArena& arena, Walk& walk, bool& failed) {
  const std::size_t count = record.children.size();
  if (count > kQuickKids) {
    failed = true;
    return nullptr;
  }
  OcelNodePtr kids[kQuickKids];
  for (std::size_t i = 0; i < count; ++i) {
    const Expression::Ptr& child = record.children[i];
    if (!child) continue;
    // A marker has no count at all.
    if (child.use_count() != 1 || depth >= kQuickDepth || child->earlyQueue() != Expression::kNoQueue) {
      failed = true;
      return nullptr;
    }
    if (child->children.empty()) {
      kids[i] = buildLeaf(*child, Kids{nullptr, 0, arena, walk.names});
    } else {
      kids[i] = convertQuick(*child, depth + 1, arena, walk, failed);
      if (failed) return nullptr;
    }
    ++walk.built;
  }
  return buildNode(record, Kids{kids, count, arena, walk.names});
}

std::unique_ptr<OcelAstNode> toOcelAstRecursor(std::shared_ptr<Expression> root, EarlyNodes* early) {
  if (!root) return nullptr;
  if (early && early->built) return std::move(early->built);
  std::vector<EarlyNodes::Frame> ownStack;
  OcelNodeList ownConverted;
  NodeNames ownNames;
  Walk walk{early,
            kMaxSyntaxTreeDepth,
            early ? early->records : 0,
            0,
            early ? early->names : ownNames,
            early ? early->frames : ownStack,
            early ? early->converted : ownConverted};
  // Nobody else can see the records: they may go while the tree grows.
  const bool consume = root.use_count() == 1;
  bool shared = false;
  if (!consume && early) {
    // Giving up halfway would lose the trees the markers took: measure first.
    checkShape(*root, walk.consumed, early);
    return convert(*root, false, true, shared, walk);
  }
  OcelNodePtr tree = convert(*root, consume, false, shared, walk);
  if (consume || !shared) return tree;
  checkShape(*root);
  return convert(*root, false, true, shared, walk);
}

void printOcelAst(const OcelAstNode& root, const std::string& prefix) {
  std::ostream& out = std::cout;
  auto printLine = [&out](const OcelAstNode& node) {
    node.print();
    out << " (line: " << node.line << ")\n";
  };
  struct Frame {
    std::vector<const OcelAstNode*> kids;
    std::size_t next;
    std::size_t prefixLength;  // prefix of this node's child lines
  };
  std::string current = prefix;
  printLine(root);
  std::vector<Frame> stack;
  stack.push_back({root.children(), 0, current.size()});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.kids.size()) {
      stack.pop_back();
      if (!stack.empty()) current.resize(stack.back().prefixLength);
      continue;
    }
    const std::size_t i = top.next++;
    const bool last = i + 1 == top.kids.size();
    const OcelAstNode* child = top.kids[i];
    current.resize(top.prefixLength);
    out << current << (last ? "`-" : "|-");
    if (!child) {
      out << "NULL\n";
      continue;
    }
    printLine(*child);
    current += last ? "  " : "| ";
    stack.push_back({child->children(), 0, current.size()});
  }
}

}  // namespace

namespace {

template <typename T>
OcelNodePtr operatorOf(RecordArena& arena, EValueCategory category, std::int32_t line, EDirection direction,
                       VarType type, OcelNodePtr&& lhs, OcelNodePtr&& rhs) {
  return OcelNodePtr(new (arena) T(category, line, direction, type, std::move(lhs), std::move(rhs)));
}

}  // namespace

OcelNodePtr makeOperatorNode(RecordArena& arena, EOperator op, EValueCategory c, std::int32_t line, EDirection d,
                             VarType t, OcelNodePtr&& l, OcelNodePtr&& r) {
  switch (op) {
    case ePLUS: return operatorOf<OcelPlus>(arena, c, line, d, t, std::move(l), std::move(r));
    case eMINUS: return operatorOf<OcelMinus>(arena, c, line, d, t, std::move(l), std::move(r));
    case eMULT: return operatorOf<OcelMult>(arena, c, line, d, t, std::move(l), std::move(r));
    case eDIV: return operatorOf<OcelDiv>(arena, c, line, d, t, std::move(l), std::move(r));
    case eMOD: return operatorOf<OcelMod>(arena, c, line, d, t, std::move(l), std::move(r));
    case eSHIFTR: return operatorOf<OcelShiftR>(arena, c, line, d, t, std::move(l), std::move(r));
    case eSHIFTL: return operatorOf<OcelShiftL>(arena, c, line, d, t, std::move(l), std::move(r));
    case eGREATER: return operatorOf<OcelGreater>(arena, c, line, d, t, std::move(l), std::move(r));
    case eLOWER: return operatorOf<OcelLower>(arena, c, line, d, t, std::move(l), std::move(r));
    case eLEQUAL: return operatorOf<OcelLEqual>(arena, c, line, d, t, std::move(l), std::move(r));
    case eGEQUAL: return operatorOf<OcelGEqual>(arena, c, line, d, t, std::move(l), std::move(r));
    case eEQUAL: return operatorOf<OcelEqual>(arena, c, line, d, t, std::move(l), std::move(r));
    case eNEQUAL: return operatorOf<OcelNEqual>(arena, c, line, d, t, std::move(l), std::move(r));
    case eINC: return operatorOf<OcelInc>(arena, c, line, d, t, std::move(l), std::move(r));
    case eDEC: return operatorOf<OcelDec>(arena, c, line, d, t, std::move(l), std::move(r));
    case eANDEXPR: return operatorOf<OcelAndExpr>(arena, c, line, d, t, std::move(l), std::move(r));
    case eOREXPR: return operatorOf<OcelOrExpr>(arena, c, line, d, t, std::move(l), std::move(r));
    case eXOREXPR: return operatorOf<OcelXorExpr>(arena, c, line, d, t, std::move(l), std::move(r));
    case eLOGAND: return operatorOf<OcelLogAnd>(arena, c, line, d, t, std::move(l), std::move(r));
    case eLOGOR: return operatorOf<OcelLogOr>(arena, c, line, d, t, std::move(l), std::move(r));
    case eASSIGN: return operatorOf<OcelAssign>(arena, c, line, d, t, std::move(l), std::move(r));
    case eNOOP: return OcelNodePtr(new (arena) OcelNoOp(c, line, d, t));
  }
  return nullptr;
}

OcelNodePtr convertEarly(Expression& item, EarlyNodes& early) {
  if (const EarlyNodes::Queue* queue = queueOf(item, &early); queue && !queue->complete) return nullptr;
  Walk walk{&early, kMaxSyntaxTreeDepth - kEarlyDepthMargin, 0, 0, early.names, early.frames, early.converted};
  bool shared = false;
  OcelNodePtr node;
  try {
    // A list with a queue holds markers: those take the walk.
    if (item.earlyQueue() == Expression::kNoQueue) {
      bool failed = false;
      node = convertQuick(item, 1, OcelAstNode::threadArena(), walk, failed);
      if (!failed) {
        ++walk.built;
        if (node) early.records += walk.built;
        return node;
      }
      node.reset();
      walk.built = 0;
    }
    node = convert(item, false, false, shared, walk);
  } catch (const OcelAstException&) {
    return nullptr;  // too deep here: the whole conversion reports it
  }
  if (node) early.records += walk.built;
  return node;
}

std::unique_ptr<OcelAstNode> toOcelAst(std::shared_ptr<Expression> root) {
  return toOcelAstRecursor(std::move(root), nullptr);
}

std::unique_ptr<OcelAstNode> toOcelAst(std::shared_ptr<Expression> root, EarlyNodes& early) {
  return toOcelAstRecursor(std::move(root), &early);
}

void printOcelAst(const OcelAstNode& root) { printOcelAst(root, std::string()); }

}  // namespace kavr
