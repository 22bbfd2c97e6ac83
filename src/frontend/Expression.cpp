// Factories of the parser records and the printed names of their enumerations.
// Every record starts pending in the context and leaves that list when a parent adopts it.
#include "frontend/Expression.hpp"

#include <array>
#include <cassert>
#include <cstdarg>
#include <iterator>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "frontend/OcelParserContext.hpp"

namespace kavr {

Expression::Expression(const Expression& other)
    : type(other.type),
      valueCategory(other.valueCategory),
      line(other.line),
      value(other.value),
      text(other.text),
      children(other.children),
      op(other.op),
      command(other.command),
      varType(other.varType),
      direction(other.direction) {}

Expression::~Expression() {
  // A left-deep chain (a + b + c ...) is as deep as the program is long: take over the
  // children of every record that dies with us instead of letting each destructor recurse.
  // The list of doomed records starts on the stack: a statement's records fit in it.
  if (children.empty()) return;
  // Children without children of their own (most of them: names and numbers) go with the
  // vector, one level down, without the list.
  bool deep = false;
  for (const Ptr& child : children) {
    if (child && !child->children.empty()) {
      deep = true;
      break;
    }
  }
  if (!deep) return;
  boost::container::small_vector<Ptr, 16> doomed(std::make_move_iterator(children.begin()),
                                                 std::make_move_iterator(children.end()));
  children.clear();
  while (!doomed.empty()) {
    Ptr last = std::move(doomed.back());
    doomed.pop_back();
    if (last && last.use_count() == 1) {
      for (Ptr& child : last->children) doomed.push_back(std::move(child));
      last->children.clear();
    }
  }
}

namespace {

Expression* newRecord(OcelParserContext* ctx, EOperationType type) {
  Expression* record = ctx->newRecord();
  record->type = type;
  record->line = ctx->currentLineNumber();
  return record;
}

// Takes a raw record (possibly null) over as a child of parent.
// Inline: every record but the root passes through it, most of them with room waiting.
inline void adopt(OcelParserContext* ctx, Expression* parent, Expression* child) {
  std::vector<Expression::Ptr>& kids = parent->children;
  if (kids.size() == kids.capacity()) [[unlikely]] {
    if (kids.capacity() == 0) ctx->lendChildren(kids);
    if (kids.size() == kids.capacity()) kids.reserve(kids.empty() ? 2 : 2 * kids.capacity());
  }
  if (!child) {
    kids.emplace_back();
    return;
  }
  std::shared_ptr<Expression> owned = ctx->untrack(child);
  assert(owned && "a record is adopted once, straight from the parser");
  kids.push_back(std::move(owned));
}

Expression* createListType(OcelParserContext* ctx, EOperationType kind, Expression* first, Expression* second) {
  Expression* list = newRecord(ctx, kind);
  adopt(ctx, list, first);
  adopt(ctx, list, second);
  return list;
}

Expression* createOrAppendListType(OcelParserContext* ctx, EOperationType kind, Expression* list, Expression* item) {
  if (list && list->type == kind) {
    adopt(ctx, list, item);
    return list;
  }
  return createListType(ctx, kind, list, item);
}

Expression* commandRecord(OcelParserContext* ctx, ECommandType command, std::initializer_list<Expression*> kids) {
  Expression* record = newRecord(ctx, eCOMMAND);
  record->command = command;
  for (Expression* kid : kids) adopt(ctx, record, kid);
  return record;
}

}  // namespace

Expression* createValue(OcelParserContext* ctx, double value) {
  Expression* record = newRecord(ctx, eVALUE);
  record->valueCategory = eRVALUE;
  record->value = value;
  return record;
}

Expression* createString(OcelParserContext* ctx, const char* text) {
  Expression* record = newRecord(ctx, eVALUE);
  record->valueCategory = eRVALUE;
  record->text = text ? text : "";
  record->varType = VarType::eSTRING;
  return record;
}

Expression* createVariable(OcelParserContext* ctx, const char* name) {
  Expression* record = newRecord(ctx, eVARIABLE);
  // A record comes empty (fresh or cleared for reuse) and keeps its room: appended, the name
  // takes no check for overlap. Only printouts and deep trees take records: the name is measured here.
  if (name) record->text.append(name, std::char_traits<char>::length(name));
  return record;
}

Expression* createVariableType(OcelParserContext* ctx, VarType type) {
  Expression* record = newRecord(ctx, eVARIABLETYPE);
  record->varType = type;
  return record;
}

Expression* createOperator(OcelParserContext* ctx, Expression* lhs, Expression* rhs, EOperator op) {
  Expression* record = newRecord(ctx, eOPERATOR);
  record->op = op;
  adopt(ctx, record, lhs);
  adopt(ctx, record, rhs);
  return record;
}

Expression* createAssignOperator(OcelParserContext* ctx, Expression* lhs, Expression* rhs, EOperator op) {
  // The copy is taken before the inner operation adopts lhs, so it keeps lhs's marks as they
  // are now; the parser marks lhs itself afterwards.
  Expression* target = lhs ? ctx->newRecord(lhs) : nullptr;
  Expression* inner = createOperator(ctx, lhs, rhs, op);
  return createOperator(ctx, target, inner, eASSIGN);
}

Expression* createArray(OcelParserContext* ctx, Expression* array, Expression* index) {
  return createListType(ctx, eARRAY, array, index);
}

Expression* createFunctionCall(OcelParserContext* ctx, Expression* name, Expression* arguments) {
  Expression* record = newRecord(ctx, eFUNCTIONCALL);
  record->valueCategory = eRVALUE;
  adopt(ctx, record, name);
  adopt(ctx, record, arguments);
  return record;
}

Expression* createFunction(OcelParserContext* ctx, Expression* header, Expression* body, Expression* type) {
  Expression* function = newRecord(ctx, eFUNCTION);
  std::vector<Expression::Ptr> moved;
  if (header && header->children.size() > 1) {
    moved.assign(std::make_move_iterator(header->children.begin() + 1),
                 std::make_move_iterator(header->children.end()));
    header->children.resize(1);
  }
  adopt(ctx, function, header);
  for (Expression::Ptr& child : moved) function->children.push_back(std::move(child));
  adopt(ctx, function, body);
  adopt(ctx, function, type);
  function->line = ctx->currentLineNumber();
  return function;
}

Expression* createCommand(OcelParserContext* ctx, ECommandType command, int count, ...) {
  Expression* record = commandRecord(ctx, command, {});
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; ++i) adopt(ctx, record, va_arg(args, Expression*));
  va_end(args);
  return record;
}

Expression* createIf(OcelParserContext* ctx, Expression* cond, Expression* body) {
  return commandRecord(ctx, eIF, {cond, body});
}

Expression* createIfElse(OcelParserContext* ctx, Expression* cond, Expression* ifBody, Expression* elseBody) {
  return commandRecord(ctx, eIFELSE, {cond, ifBody, elseBody});
}

Expression* createSwitch(OcelParserContext* ctx, Expression* cond, Expression* body) {
  return commandRecord(ctx, eSWITCH, {cond, body});
}

Expression* createCase(OcelParserContext* ctx, Expression* label, Expression* body) {
  // With a body the parser has already read the token after it, one line too far.
  const bool hasBody = body != nullptr;
  Expression* record = commandRecord(ctx, eCASE, {label, body});
  if (hasBody) record->line = ctx->currentLineNumber() - 1;
  return record;
}

Expression* createCondExpression(OcelParserContext* ctx, Expression* cond, Expression* ifValue,
                                 Expression* elseValue) {
  return commandRecord(ctx, eCONDEXPR, {cond, ifValue, elseValue});
}

Expression* createFor(OcelParserContext* ctx, Expression* init, Expression* cond, Expression* incr,
                      Expression* body) {
  return commandRecord(ctx, eFOR, {init, cond, incr, body});
}

Expression* createWhile(OcelParserContext* ctx, Expression* cond, Expression* body) {
  return commandRecord(ctx, eWHILE, {cond, body});
}

Expression* createRepeat(OcelParserContext* ctx, Expression* count, Expression* body) {
  return commandRecord(ctx, eREPEAT, {count, body});
}

Expression* createDoWhile(OcelParserContext* ctx, Expression* cond, Expression* body) {
  return commandRecord(ctx, eDOWHILE, {body, cond});
}

Expression* createOrAppendArgList(OcelParserContext* ctx, Expression* list, Expression* item) {
  return createOrAppendListType(ctx, eARGLIST, list, item);
}

Expression* createOrAppendDeclList(OcelParserContext* ctx, Expression* list, Expression* item) {
  return createOrAppendListType(ctx, eDECLLIST, list, item);
}

Expression* createOrAppendParamList(OcelParserContext* ctx, Expression* list, Expression* item) {
  return createOrAppendListType(ctx, ePARAMLIST, list, item);
}

// A run of empty statements keeps its first two empty children only: the lowering stops at the
// first of them anyway, and a text of semicolons then costs no more memory than its scanning.
Expression* createOrAppendStmtList(OcelParserContext* ctx, Expression* list, Expression* item) {
  if (!item && list && list->type == eSTMTLIST && list->children.size() >= 2 && !list->children.back() &&
      !list->children[list->children.size() - 2])
    return list;
  return createOrAppendListType(ctx, eSTMTLIST, list, item);
}

Expression* addVariableType(OcelParserContext* ctx, Expression* target, Expression* typeRecord, bool nested) {
  auto placeholder = [ctx] {
    Expression* record = ctx->newRecord();
    record->type = eVARIABLETYPE;
    return record;
  };
  if (!target) target = placeholder();
  if (!typeRecord) typeRecord = placeholder();
  if (target->type == eDECLLIST) {
    for (const Expression::Ptr& child : target->children) {
      if (child) addVariableType(ctx, child.get(), typeRecord, true);
    }
  } else {
    target->varType = typeRecord->varType;
    target->line = ctx->currentLineNumber();
  }
  if (!nested) ctx->untrack(typeRecord);  // released here
  return target;
}

std::shared_ptr<Expression> copyExpression(std::shared_ptr<Expression> expression) {
  if (!expression) return nullptr;
  auto copyFields = [](const Expression& from) {
    auto to = std::make_shared<Expression>(from);
    to->children.clear();
    return to;
  };
  auto root = copyFields(*expression);
  // Pairs of (source, copy) whose children still have to be copied.
  std::vector<std::pair<const Expression*, Expression*>> work{{expression.get(), root.get()}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    to->children.reserve(from->children.size());
    for (const Expression::Ptr& child : from->children) {
      if (!child) {
        to->children.emplace_back();
        continue;
      }
      to->children.push_back(copyFields(*child));
      work.emplace_back(child.get(), to->children.back().get());
    }
  }
  return root;
}

namespace {

template <std::size_t N>
std::string nameOf(const std::array<const char*, N>& names, std::int32_t value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : "";
}

constexpr std::array<const char*, 13> operationTypeNames = {
    "eCOMMAND", "eFUNCTION", "eFUNCTIONCALL", "eVARIABLE", "eOPERATOR",     "eARRAY", "eARGLIST",
    "eDECLLIST", "ePARAMLIST", "eSTMTLIST",   "eLABEL",    "eVARIABLETYPE", "eVALUE"};
constexpr std::array<const char*, 3> valueCategoryNames = {"eNOVALUECATEGORY", "eLVALUE", "eRVALUE"};
constexpr std::array<const char*, 3> directionNames = {"eIN", "eOUT", "eINOUT"};
constexpr std::array<const char*, 22> operatorTexts = {"+",  "-",  "*",  "/",  "%", ">>", "<<", ">",
                                                       "<",  "<=", ">=", "==", "!=", "++", "--", "&",
                                                       "|",  "^",  "&&", "||", "=",  ""};
constexpr std::array<const char*, 17> commandNames = {
    "eIF",     "eIFELSE",  "eSWITCH", "eCASE",   "eFOR", "eWHILE", "eDOWHILE", "eREPEAT", "eCONDEXPR",
    "eCONTINUE", "eBREAK", "eRETURN", "eNEG",    "ePOS", "eINV",   "eNOT",     "eNOCMD"};

}  // namespace

std::string str(EOperationType type) { return nameOf(operationTypeNames, type); }
std::string str(EValueCategory category) { return nameOf(valueCategoryNames, category); }
std::string str(EDirection direction) { return nameOf(directionNames, direction); }
std::string str(EOperator op) { return nameOf(operatorTexts, op); }
std::string str(ECommandType command) { return nameOf(commandNames, command); }

}  // namespace kavr
