// The grammar actions. A parse either builds parser records (kept whole for a printout of the
// parser tree) or, when its context builds the syntax tree directly, the typed nodes themselves:
// a statement then costs no record, no conversion and no release of records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/Expression.hpp"

namespace kavr {

class OcelAstNode;
class OcelParserContext;

// One grammar symbol's value: a record, or a node that the parse stack owns until a parent
// takes it; the context says which. `height` counts the node's levels, so that a tree deep
// enough to need the conversion's depth check is left to it. Two words: the parser copies a
// value on every shift and reduction.
struct ParseValue {
  union {
    Expression* record;
    OcelAstNode* node;
  };
  std::uint32_t height;
};

// The text of a name or a string literal as the scanner matched it: still ended by a NUL when its
// rule is reduced, and with its length, so that a name is looked up without measuring it again.
// As wide as a ParseValue: the stack slots stay as they are.
struct TokenText {
  const char* text;
  std::uint32_t size;
};

// The `;`s that follow a `;` with only blanks and line ends between: empty statements, one token
// for the lot, standing at the first of them. `count` goes up to two, as far as a list tells them
// apart; `toSecond` counts the line ends from its first `;` to its second, `lines` all after its first.
struct SemicolonRun {
  std::uint32_t count;
  std::uint32_t toSecond;
  std::uint32_t lines;
};

// The actions in the grammar's order; a value passed in as a child is taken over.
struct ParseActions {
  static ParseValue value(OcelParserContext* ctx, double value);
  static ParseValue string(OcelParserContext* ctx, TokenText text);
  static ParseValue variable(OcelParserContext* ctx, TokenText name);
  static ParseValue variableType(OcelParserContext* ctx, VarType type);
  static ParseValue op(OcelParserContext* ctx, ParseValue lhs, ParseValue rhs, EOperator op);
  static ParseValue assignOp(OcelParserContext* ctx, ParseValue lhs, ParseValue rhs, EOperator op);
  static ParseValue array(OcelParserContext* ctx, ParseValue array, ParseValue index);
  static ParseValue call(OcelParserContext* ctx, ParseValue name, ParseValue arguments);
  static ParseValue function(OcelParserContext* ctx, ParseValue header, ParseValue body, ParseValue type);
  static ParseValue command(OcelParserContext* ctx, ECommandType command);
  static ParseValue command(OcelParserContext* ctx, ECommandType command, ParseValue operand);
  static ParseValue ifThen(OcelParserContext* ctx, ParseValue cond, ParseValue body);
  static ParseValue ifElse(OcelParserContext* ctx, ParseValue cond, ParseValue ifBody, ParseValue elseBody);
  static ParseValue switchOf(OcelParserContext* ctx, ParseValue cond, ParseValue body);
  static ParseValue caseOf(OcelParserContext* ctx, ParseValue label, ParseValue body);
  static ParseValue condExpression(OcelParserContext* ctx, ParseValue cond, ParseValue ifValue,
                                   ParseValue elseValue);
  static ParseValue forLoop(OcelParserContext* ctx, ParseValue init, ParseValue cond, ParseValue incr,
                            ParseValue body);
  static ParseValue whileLoop(OcelParserContext* ctx, ParseValue cond, ParseValue body);
  static ParseValue repeat(OcelParserContext* ctx, ParseValue count, ParseValue body);
  static ParseValue doWhile(OcelParserContext* ctx, ParseValue cond, ParseValue body);
  static ParseValue argList(OcelParserContext* ctx, ParseValue list, ParseValue item);
  static ParseValue declList(OcelParserContext* ctx, ParseValue list, ParseValue item);
  static ParseValue paramList(OcelParserContext* ctx, ParseValue list, ParseValue item);
  static ParseValue stmtList(OcelParserContext* ctx, ParseValue list, ParseValue item);
  // `list` grown by a run of empty statements as by one `;` after another, the line moving on
  // with them. `opensList` when the run's first `;` starts the list; `topLevel` for the
  // program's list, each growth of which is announced as listGrew does.
  static ParseValue emptyStatements(OcelParserContext* ctx, ParseValue list, SemicolonRun run, bool opensList,
                                    bool topLevel);
  // A block's statements, complete.
  static ParseValue block(OcelParserContext* ctx, ParseValue body);
  static ParseValue addVariableType(OcelParserContext* ctx, ParseValue target, ParseValue typeValue);
  // The left side of an assignment or an initialiser.
  static void mark(OcelParserContext* ctx, ParseValue value);
  // After a top-level list took an item.
  static void listGrew(OcelParserContext* ctx, ParseValue list);
  // The finished program: the record root, or null when the context took the tree.
  static Expression* finish(OcelParserContext* ctx, ParseValue root);
  // A value the parse dropped (after a syntax error).
  static void discard(OcelParserContext* ctx, ParseValue value) noexcept;

private:
  static std::uint64_t sizeOf(const OcelAstNode& node);
  static void append(OcelAstNode& list, OcelAstNode* item);
  // `list` with `item` appended, made a `List` first when it is none; records go to `makeRecord`.
  template <typename List>
  static ParseValue grown(OcelParserContext* ctx, ParseValue list, ParseValue item,
                          Expression* (*makeRecord)(OcelParserContext*, Expression*, Expression*));
  static OcelAstNode* takeKid(OcelAstNode& node, std::size_t i);
  // Whether `node` is of list class List. A node of no list class answers at once, without the
  // comparison of class names that type_info's inequality makes.
  template <typename List>
  static bool isListOf(const OcelAstNode& node);
  template <typename List>
  static bool isList(const ParseValue& value) {
    return value.node && isListOf<List>(*value.node);
  }
  static bool endsInTwoAbsent(const OcelAstNode& list);
  // Whether `list` is a statement list of either form ending in two empty statements.
  static bool endsEmpty(OcelParserContext* ctx, ParseValue list);
  static void retype(OcelAstNode& node, VarType type, std::int32_t line);
  // The list anew with the room of its statements, when it holds more than `shortList`.
  static OcelAstNode* refit(OcelAstNode* list, std::size_t shortList);
};

}  // namespace kavr
