// Parser records: the loosely typed tree the grammar actions build, one record per rule.
// Records are plain data shared through std::shared_ptr; the conversion in OcelAst turns
// them into the owned syntax tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ir/VarTypes.hpp"

namespace kavr {

class OcelParserContext;

enum EOperationType : std::int32_t {
  eCOMMAND = 0,
  eFUNCTION = 1,
  eFUNCTIONCALL = 2,
  eVARIABLE = 3,
  eOPERATOR = 4,
  eARRAY = 5,
  eARGLIST = 6,
  eDECLLIST = 7,
  ePARAMLIST = 8,
  eSTMTLIST = 9,
  eLABEL = 10,
  eVARIABLETYPE = 11,
  eVALUE = 12,
};

enum EValueCategory : std::int32_t { eNOVALUECATEGORY = 0, eLVALUE = 1, eRVALUE = 2 };

enum EDirection : std::int32_t { eIN = 0, eOUT = 1, eINOUT = 2 };

enum EOperator : std::int32_t {
  ePLUS = 0,
  eMINUS = 1,
  eMULT = 2,
  eDIV = 3,
  eMOD = 4,
  eSHIFTR = 5,
  eSHIFTL = 6,
  eGREATER = 7,
  eLOWER = 8,
  eLEQUAL = 9,
  eGEQUAL = 10,
  eEQUAL = 11,
  eNEQUAL = 12,
  eINC = 13,
  eDEC = 14,
  eANDEXPR = 15,
  eOREXPR = 16,
  eXOREXPR = 17,
  eLOGAND = 18,
  eLOGOR = 19,
  eASSIGN = 20,
  eNOOP = 21,
};

enum ECommandType : std::int32_t {
  eIF = 0,
  eIFELSE = 1,
  eSWITCH = 2,
  eCASE = 3,
  eFOR = 4,
  eWHILE = 5,
  eDOWHILE = 6,
  eREPEAT = 7,
  eCONDEXPR = 8,
  eCONTINUE = 9,
  eBREAK = 10,
  eRETURN = 11,
  eNEG = 12,
  ePOS = 13,
  eINV = 14,
  eNOT = 15,
  eNOCMD = 16,
};

struct Expression {
  using Ptr = std::shared_ptr<Expression>;

  EOperationType type = eCOMMAND;
  EValueCategory valueCategory = eNOVALUECATEGORY;
  std::int32_t line = 0;
  double value = 0.0;
  std::string text;
  std::vector<Ptr> children;
  EOperator op = eNOOP;
  ECommandType command = eNOCMD;
  VarType varType = VarType::eNOTYPE;
  EDirection direction = eINOUT;

  Expression() = default;
  // Shallow: the copy shares the children of the source.
  Expression(const Expression& other);
  Expression& operator=(const Expression&) = delete;
  // Releases deep chains without recursing once per level.
  ~Expression();

  static constexpr std::uint32_t kNoQueue = 0xffffffffU;
  // A top-level list whose items were converted while the parse went on: where the parse keeps
  // their trees, in child order. kNoQueue for every other record.
  std::uint32_t earlyQueue() const { return earlyQueue_; }

private:
  friend class OcelParserContext;
  static constexpr std::uint32_t kNotPending = 0xffffffffU;
  // Every field back to its default, with the text's and the child list's storage kept, for a
  // record made again from a released one. A field added above belongs here too.
  void clearForReuse() {
    type = eCOMMAND;
    valueCategory = eNOVALUECATEGORY;
    line = 0;
    value = 0.0;
    text.clear();
    children.clear();
    op = eNOOP;
    command = eNOCMD;
    varType = VarType::eNOTYPE;
    direction = eINOUT;
    pendingAt_ = kNotPending;
    earlyQueue_ = kNoQueue;
  }
  // While no parent holds the record, the context's pending list owns it, at this position.
  // An index rather than links keeps the record small: a program has several per statement.
  std::uint32_t pendingAt_ = kNotPending;
  std::uint32_t earlyQueue_ = kNoQueue;
};

// Factories called by the grammar actions. A record passed in as a child is taken over.
Expression* createValue(OcelParserContext* ctx, double value);
Expression* createString(OcelParserContext* ctx, const char* text);
Expression* createVariable(OcelParserContext* ctx, const char* name);
Expression* createVariableType(OcelParserContext* ctx, VarType type);
Expression* createOperator(OcelParserContext* ctx, Expression* lhs, Expression* rhs, EOperator op);
Expression* createAssignOperator(OcelParserContext* ctx, Expression* lhs, Expression* rhs, EOperator op);
Expression* createArray(OcelParserContext* ctx, Expression* array, Expression* index);
Expression* createFunctionCall(OcelParserContext* ctx, Expression* name, Expression* arguments);
Expression* createFunction(OcelParserContext* ctx, Expression* header, Expression* body, Expression* type);
Expression* createCommand(OcelParserContext* ctx, ECommandType command, int count, ...);
Expression* createIf(OcelParserContext* ctx, Expression* cond, Expression* body);
Expression* createIfElse(OcelParserContext* ctx, Expression* cond, Expression* ifBody, Expression* elseBody);
Expression* createSwitch(OcelParserContext* ctx, Expression* cond, Expression* body);
Expression* createCase(OcelParserContext* ctx, Expression* label, Expression* body);
Expression* createCondExpression(OcelParserContext* ctx, Expression* cond, Expression* ifValue,
                                 Expression* elseValue);
Expression* createFor(OcelParserContext* ctx, Expression* init, Expression* cond, Expression* incr,
                      Expression* body);
Expression* createWhile(OcelParserContext* ctx, Expression* cond, Expression* body);
Expression* createRepeat(OcelParserContext* ctx, Expression* count, Expression* body);
Expression* createDoWhile(OcelParserContext* ctx, Expression* cond, Expression* body);
Expression* createOrAppendArgList(OcelParserContext* ctx, Expression* list, Expression* item);
Expression* createOrAppendDeclList(OcelParserContext* ctx, Expression* list, Expression* item);
Expression* createOrAppendParamList(OcelParserContext* ctx, Expression* list, Expression* item);
Expression* createOrAppendStmtList(OcelParserContext* ctx, Expression* list, Expression* item);
Expression* addVariableType(OcelParserContext* ctx, Expression* target, Expression* typeRecord, bool nested);

// Deep copy; null gives null.
std::shared_ptr<Expression> copyExpression(std::shared_ptr<Expression> expression);

std::string str(EOperationType type);
std::string str(EValueCategory category);
std::string str(EDirection direction);
std::string str(EOperator op);
std::string str(ECommandType command);

}  // namespace kavr
