// The grammar actions in both forms: records through the factories of Expression, or the nodes
// that the conversion of those records would build, made at once. Each node gets the fields the
// record would have carried when converted, marks and types given later included.
#include "frontend/ParseActions.hpp"

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "frontend/OcelAst.hpp"
#include "frontend/OcelAstNodes.hpp"
#include "frontend/OcelParserContext.hpp"

namespace kavr {

namespace {

// Well below the conversion's depth bound: a deeper tree is parsed again into records, whose
// conversion refuses it with the line it names.
constexpr std::uint32_t kBuiltHeightBound = kMaxSyntaxTreeDepth / 2;

ParseValue ofRecord(Expression* record) {
  ParseValue value;
  value.record = record;
  value.height = 0;
  return value;
}

ParseValue ofNode(OcelAstNode* node, std::uint32_t height) {
  ParseValue value;
  value.node = node;
  value.height = height;
  return value;
}

OcelNodePtr own(ParseValue value) { return OcelNodePtr(value.node); }

template <typename T>
std::unique_ptr<T> ownAs(ParseValue value) {
  return nodeAs<T>(OcelNodePtr(value.node));
}

std::uint32_t tallest(std::initializer_list<ParseValue> kids) {
  std::uint32_t height = 0;
  for (const ParseValue& kid : kids) height = std::max(height, kid.node ? kid.height : 0U);
  return height;
}

ParseValue built(OcelParserContext* ctx, OcelAstNode* node, std::uint32_t kidsHeight) {
  ctx->countNode();
  const std::uint32_t height = kidsHeight + 1;
  if (height > kBuiltHeightBound) ctx->giveUpNodes();
  return ofNode(node, height);
}

// A node with the fields a fresh record has: no value category, read and written, no type.
template <typename T, typename... Args>
T* plain(OcelParserContext* ctx, Args&&... args) {
  return new (ctx->nodeArena())
      T(eNOVALUECATEGORY, ctx->currentLineNumber(), eINOUT, VarType::eNOTYPE, std::forward<Args>(args)...);
}

// A fresh record's fields: no value category, read and written, no type.
OcelAstNode* operatorNode(OcelParserContext* ctx, EOperator op, OcelNodePtr l, OcelNodePtr r) {
  OcelNodePtr node = makeOperatorNode(ctx->nodeArena(), op, eNOVALUECATEGORY, ctx->currentLineNumber(),
                                      eINOUT, VarType::eNOTYPE, std::move(l), std::move(r));
  return node ? node.release() : plain<OcelNoOp>(ctx);
}

template <typename List>
ParseValue listOf(OcelParserContext* ctx, ParseValue list, ParseValue item) {
  OcelNodePtr two[2] = {own(list), own(item)};
  return built(ctx, plain<List>(ctx, std::span<OcelNodePtr>(two, 2)), tallest({list, item}));
}

}  // namespace

std::uint64_t ParseActions::sizeOf(const OcelAstNode& node) {
  std::uint64_t size = 0;
  std::vector<const OcelAstNode*> work{&node};
  while (!work.empty()) {
    const OcelAstNode* next = work.back();
    work.pop_back();
    ++size;
    for (const auto& kid : next->kids())
      if (kid) work.push_back(kid.get());
  }
  return size;
}

template <typename List>
bool ParseActions::isListOf(const OcelAstNode& node) {
  return node.isListNode() && typeid(node) == typeid(List);
}

void ParseActions::append(OcelAstNode& list, OcelAstNode* item) { list.kids().push_back(OcelNodePtr(item)); }

OcelAstNode* ParseActions::takeKid(OcelAstNode& node, std::size_t i) {
  auto slots = node.kids();
  return i < slots.size() ? slots[i].release() : nullptr;
}

bool ParseActions::endsInTwoAbsent(const OcelAstNode& list) {
  const auto slots = list.kids();
  const std::size_t n = slots.size();
  return n >= 2 && !slots[n - 1] && !slots[n - 2];
}

void ParseActions::retype(OcelAstNode& node, VarType type, std::int32_t line) {
  node.varType = type;
  node.line = line;
  // An assignment hands its type on to its target when it is made; this one is typed after.
  if (type != VarType::eNOTYPE && typeid(node) == typeid(OcelAssign)) static_cast<OcelAssign&>(node).typeTarget();
}

ParseValue ParseActions::value(OcelParserContext* ctx, double value) {
  if (!ctx->buildsNodes()) return ofRecord(createValue(ctx, value));
  auto* node = new (ctx->nodeArena())
      OcelValue(eRVALUE, ctx->currentLineNumber(), eINOUT, VarType::eNOTYPE, value);
  return built(ctx, node, 0);
}

ParseValue ParseActions::string(OcelParserContext* ctx, TokenText text) {
  if (!ctx->buildsNodes()) return ofRecord(createString(ctx, text.text));
  // Up to its first NUL, as the record keeps it.
  auto* node = new (ctx->nodeArena())
      OcelValue(eRVALUE, ctx->currentLineNumber(), eINOUT, VarType::eSTRING, std::string(text.text));
  return built(ctx, node, 0);
}

ParseValue ParseActions::variable(OcelParserContext* ctx, TokenText name) {
  if (!ctx->buildsNodes()) return ofRecord(createVariable(ctx, name.text));
  const std::string_view text(name.text, name.size);
  return built(ctx, plain<OcelVariable>(ctx, ctx->nodeNames().get(text)), 0);
}

ParseValue ParseActions::variableType(OcelParserContext* ctx, VarType type) {
  if (!ctx->buildsNodes()) return ofRecord(createVariableType(ctx, type));
  auto* node =
      new (ctx->nodeArena()) OcelVariableType(eNOVALUECATEGORY, ctx->currentLineNumber(), eINOUT, type);
  return built(ctx, node, 0);
}

ParseValue ParseActions::op(OcelParserContext* ctx, ParseValue lhs, ParseValue rhs, EOperator op) {
  if (!ctx->buildsNodes()) return ofRecord(createOperator(ctx, lhs.record, rhs.record, op));
  return built(ctx, operatorNode(ctx, op, own(lhs), own(rhs)), tallest({lhs, rhs}));
}

ParseValue ParseActions::assignOp(OcelParserContext* ctx, ParseValue lhs, ParseValue rhs, EOperator op) {
  if (!ctx->buildsNodes()) return ofRecord(createAssignOperator(ctx, lhs.record, rhs.record, op));
  // The target is a copy of the operand as it is now, before the parser marks the operand.
  ParseValue target = ofNode(nullptr, lhs.height);
  if (lhs.node && ctx->takeCopies(sizeOf(*lhs.node))) target.node = lhs.node->clone().release();
  ParseValue inner = ParseActions::op(ctx, lhs, rhs, op);
  return ParseActions::op(ctx, target, inner, eASSIGN);
}

ParseValue ParseActions::array(OcelParserContext* ctx, ParseValue array, ParseValue index) {
  if (!ctx->buildsNodes()) return ofRecord(createArray(ctx, array.record, index.record));
  const std::uint32_t height = tallest({array, index});
  return built(ctx, plain<OcelArray>(ctx, ownAs<OcelVariable>(array), own(index)), height);
}

ParseValue ParseActions::call(OcelParserContext* ctx, ParseValue name, ParseValue arguments) {
  if (!ctx->buildsNodes()) return ofRecord(createFunctionCall(ctx, name.record, arguments.record));
  const std::uint32_t height = tallest({name, arguments});
  auto* node = new (ctx->nodeArena()) OcelFunctionCall(
      eRVALUE, ctx->currentLineNumber(), eINOUT, VarType::eNOTYPE, ownAs<OcelVariable>(name), own(arguments));
  return built(ctx, node, height);
}

ParseValue ParseActions::function(OcelParserContext* ctx, ParseValue header, ParseValue body, ParseValue type) {
  if (!ctx->buildsNodes()) return ofRecord(createFunction(ctx, header.record, body.record, type.record));
  // The parameters leave the header's call for a slot of their own, as they leave its record.
  ParseValue params = ofNode(header.node ? takeKid(*header.node, 1) : nullptr, header.height);
  const std::uint32_t height = tallest({header, body, type});
  auto* node = plain<OcelFunction>(ctx, ownAs<OcelFunctionCall>(header), own(params), own(body),
                                   ownAs<OcelVariableType>(type));
  return built(ctx, node, height);
}

ParseValue ParseActions::command(OcelParserContext* ctx, ECommandType command) {
  if (!ctx->buildsNodes()) return ofRecord(createCommand(ctx, command, 0));
  OcelAstNode* node = nullptr;
  switch (command) {
    case eCONTINUE: node = plain<OcelContinueStatement>(ctx); break;
    case eBREAK: node = plain<OcelBreakStatement>(ctx); break;
    default: node = plain<OcelReturnStatement>(ctx, nullptr); break;
  }
  return built(ctx, node, 0);
}

ParseValue ParseActions::command(OcelParserContext* ctx, ECommandType command, ParseValue operand) {
  if (!ctx->buildsNodes()) return ofRecord(createCommand(ctx, command, 1, operand.record));
  const std::uint32_t height = tallest({operand});
  OcelAstNode* node = nullptr;
  switch (command) {
    case eNEG: node = plain<OcelNeg>(ctx, own(operand)); break;
    case ePOS: node = plain<OcelPos>(ctx, own(operand)); break;
    case eINV: node = plain<OcelInv>(ctx, own(operand)); break;
    case eNOT: node = plain<OcelNotExpr>(ctx, own(operand)); break;
    default: node = plain<OcelReturnStatement>(ctx, own(operand)); break;
  }
  return built(ctx, node, height);
}

ParseValue ParseActions::ifThen(OcelParserContext* ctx, ParseValue cond, ParseValue body) {
  if (!ctx->buildsNodes()) return ofRecord(createIf(ctx, cond.record, body.record));
  return built(ctx, plain<OcelIfCondition>(ctx, own(cond), own(body)), tallest({cond, body}));
}

ParseValue ParseActions::ifElse(OcelParserContext* ctx, ParseValue cond, ParseValue ifBody, ParseValue elseBody) {
  if (!ctx->buildsNodes()) return ofRecord(createIfElse(ctx, cond.record, ifBody.record, elseBody.record));
  const std::uint32_t height = tallest({cond, ifBody, elseBody});
  return built(ctx, plain<OcelIfElse>(ctx, own(cond), own(ifBody), own(elseBody)), height);
}

ParseValue ParseActions::switchOf(OcelParserContext* ctx, ParseValue cond, ParseValue body) {
  if (!ctx->buildsNodes()) return ofRecord(createSwitch(ctx, cond.record, body.record));
  return built(ctx, plain<OcelSwitchCase>(ctx, own(cond), own(body)), tallest({cond, body}));
}

ParseValue ParseActions::caseOf(OcelParserContext* ctx, ParseValue label, ParseValue body) {
  if (!ctx->buildsNodes()) return ofRecord(createCase(ctx, label.record, body.record));
  const bool hasBody = body.node != nullptr;
  const std::uint32_t height = tallest({label, body});
  OcelAstNode* node = plain<OcelCaseEntry>(ctx, own(label), own(body));
  // With a body the parser has already read the token after it, one line too far.
  if (hasBody) node->line = ctx->currentLineNumber() - 1;
  return built(ctx, node, height);
}

ParseValue ParseActions::condExpression(OcelParserContext* ctx, ParseValue cond, ParseValue ifValue,
                                        ParseValue elseValue) {
  if (!ctx->buildsNodes()) return ofRecord(createCondExpression(ctx, cond.record, ifValue.record, elseValue.record));
  const std::uint32_t height = tallest({cond, ifValue, elseValue});
  return built(ctx, plain<OcelCondExpr>(ctx, own(cond), own(ifValue), own(elseValue)), height);
}

ParseValue ParseActions::forLoop(OcelParserContext* ctx, ParseValue init, ParseValue cond, ParseValue incr,
                                 ParseValue body) {
  if (!ctx->buildsNodes()) return ofRecord(createFor(ctx, init.record, cond.record, incr.record, body.record));
  const std::uint32_t height = tallest({init, cond, incr, body});
  return built(ctx, plain<OcelForLoop>(ctx, own(init), own(cond), own(incr), own(body)), height);
}

ParseValue ParseActions::whileLoop(OcelParserContext* ctx, ParseValue cond, ParseValue body) {
  if (!ctx->buildsNodes()) return ofRecord(createWhile(ctx, cond.record, body.record));
  return built(ctx, plain<OcelWhileLoop>(ctx, own(cond), own(body)), tallest({cond, body}));
}

ParseValue ParseActions::repeat(OcelParserContext* ctx, ParseValue count, ParseValue body) {
  if (!ctx->buildsNodes()) return ofRecord(createRepeat(ctx, count.record, body.record));
  return built(ctx, plain<OcelRepeat>(ctx, own(count), own(body)), tallest({count, body}));
}

ParseValue ParseActions::doWhile(OcelParserContext* ctx, ParseValue cond, ParseValue body) {
  if (!ctx->buildsNodes()) return ofRecord(createDoWhile(ctx, cond.record, body.record));
  return built(ctx, plain<OcelDoWhile>(ctx, own(cond), own(body)), tallest({cond, body}));
}

template <typename List>
ParseValue ParseActions::grown(OcelParserContext* ctx, ParseValue list, ParseValue item,
                               Expression* (*makeRecord)(OcelParserContext*, Expression*, Expression*)) {
  if (!ctx->buildsNodes()) return ofRecord(makeRecord(ctx, list.record, item.record));
  if (!isList<List>(list)) return listOf<List>(ctx, list, item);
  list.height = std::max(list.height, tallest({item}) + 1);
  append(*list.node, item.node);
  return list;
}

ParseValue ParseActions::argList(OcelParserContext* ctx, ParseValue list, ParseValue item) {
  return grown<OcelArgList>(ctx, list, item, createOrAppendArgList);
}

ParseValue ParseActions::declList(OcelParserContext* ctx, ParseValue list, ParseValue item) {
  return grown<OcelDeclList>(ctx, list, item, createOrAppendDeclList);
}

ParseValue ParseActions::paramList(OcelParserContext* ctx, ParseValue list, ParseValue item) {
  return grown<OcelParamList>(ctx, list, item, createOrAppendParamList);
}

// A list of statements grows by doubling and is made when its second statement is: made anew
// once complete, it keeps only the room its statements take and sits with the nodes made last,
// as one converted from records does, instead of holding the first of the chunks a long program's
// nodes fill while the lowering takes the others down. A short list spans too few nodes for that.
constexpr std::size_t kShortList = 64;

OcelAstNode* ParseActions::refit(OcelAstNode* list, std::size_t shortList) {
  auto slots = list->kids();
  if (slots.size() <= shortList) return list;
  OcelNodePtr old(list);
  return new (OcelAstNode::threadArena()) OcelStmtList(old->valueCategory, old->line, old->direction, old->varType,
                                                       std::span<OcelNodePtr>(slots.begin(), slots.size()));
}

ParseValue ParseActions::stmtList(OcelParserContext* ctx, ParseValue list, ParseValue item) {
  if (!ctx->buildsNodes()) return ofRecord(createOrAppendStmtList(ctx, list.record, item.record));
  if (isList<OcelStmtList>(item)) item.node = refit(item.node, kShortList);
  if (!isList<OcelStmtList>(list)) return listOf<OcelStmtList>(ctx, list, item);
  // A run of empty statements keeps its first two, as the records do.
  if (!item.node && endsInTwoAbsent(*list.node)) return list;
  list.height = std::max(list.height, tallest({item}) + 1);
  append(*list.node, item.node);
  return list;
}

bool ParseActions::endsEmpty(OcelParserContext* ctx, ParseValue list) {
  if (ctx->buildsNodes()) return isList<OcelStmtList>(list) && endsInTwoAbsent(*list.node);
  const Expression* record = list.record;
  if (!record || record->type != eSTMTLIST) return false;
  const std::size_t n = record->children.size();
  return n >= 2 && !record->children[n - 1] && !record->children[n - 2];
}

// The list takes empty statements until it ends in two, which a list of either form then
// keeps as they are: that takes two at most, one when the run starts the list.
ParseValue ParseActions::emptyStatements(OcelParserContext* ctx, ParseValue list, SemicolonRun run, bool opensList,
                                         bool topLevel) {
  const std::int32_t first = ctx->currentLineNumber();
  for (std::uint32_t i = opensList ? 1 : 0; i < run.count && !endsEmpty(ctx, list); ++i) {
    assert(i < 2 && "a third empty statement never changes the list");
    if (i == 1) ctx->setLineNumber(first + static_cast<std::int32_t>(run.toSecond));
    list = stmtList(ctx, list, ParseValue{});
    if (topLevel) listGrew(ctx, list);
  }
  ctx->setLineNumber(first + static_cast<std::int32_t>(run.lines));
  return list;
}

ParseValue ParseActions::addVariableType(OcelParserContext* ctx, ParseValue target, ParseValue typeValue) {
  if (!ctx->buildsNodes()) return ofRecord(kavr::addVariableType(ctx, target.record, typeValue.record, false));
  if (!target.node) target = variableType(ctx, VarType::eNOTYPE);
  OcelNodePtr type = own(typeValue);
  const VarType varType = type ? static_cast<OcelOperation&>(*type).varType : VarType::eNOTYPE;
  const std::int32_t line = ctx->currentLineNumber();
  // Most declarations declare one name: no walk, and no heap block for its stack.
  if (!isListOf<OcelDeclList>(*target.node)) {
    retype(*target.node, varType, line);
    return target;
  }
  std::vector<OcelAstNode*> work{target.node};
  while (!work.empty()) {
    OcelAstNode* next = work.back();
    work.pop_back();
    if (!isListOf<OcelDeclList>(*next)) {
      retype(*next, varType, line);
      continue;
    }
    // In reverse, so that the declarators are typed in their order.
    auto kids = next->kids();
    for (std::size_t i = kids.size(); i-- > 0;)
      if (kids[i]) work.push_back(kids[i].get());
  }
  return target;
}

ParseValue ParseActions::block(OcelParserContext* ctx, ParseValue body) {
  if (ctx->buildsNodes() && isList<OcelStmtList>(body)) body.node = refit(body.node, kShortList);
  return body;
}

void ParseActions::mark(OcelParserContext* ctx, ParseValue value) {
  if (!ctx->buildsNodes()) {
    if (Expression* e = value.record) {
      e->direction = eIN;
      e->valueCategory = eLVALUE;
    }
    return;
  }
  if (OcelAstNode* node = value.node) {
    node->direction = eIN;
    node->valueCategory = eLVALUE;
  }
}

void ParseActions::listGrew(OcelParserContext* ctx, ParseValue list) {
  if (!ctx->buildsNodes()) ctx->convertItems(list.record);
}

Expression* ParseActions::finish(OcelParserContext* ctx, ParseValue root) {
  if (!ctx->buildsNodes()) return root.record ? ctx->releaseRoot(root.record) : nullptr;
  // The program's list lives through the whole lowering, whatever its length.
  if (isList<OcelStmtList>(root)) root.node = refit(root.node, 2);
  ctx->keepTree(own(root));
  return nullptr;
}

void ParseActions::discard(OcelParserContext* ctx, ParseValue value) noexcept {
  if (ctx->buildsNodes()) delete value.node;
}

}  // namespace kavr
