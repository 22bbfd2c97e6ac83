/* Grammar of Ocel: C-like statements and expressions with C precedence. Each action builds one
   parser record through the factories of Expression; the parse stops at the first syntax error,
   which leaves through the context's error callback. */

%define api.prefix {ocel_}
%define api.pure full
%define parse.error custom
%parse-param {kavr::OcelParserContext* context} {kavr::Expression** result} {void* scanner}
%lex-param {void* scanner}

/* Three conflicts, all resolved by shifting; bison counts them per lookahead token: the
   dangling else (1), a case or default label before a token that can start a statement
   (21 each) and consecutive top-level statements (23, case and default included). */
%expect 66

%code requires {
#include <memory>
#include <string>

// Also brings the parse helper parseOcelText.
#include "frontend/OcelParserContext.hpp"
}

%union {
  double num;
  const char* text;
  kavr::Expression* expr;
}

%code provides {
// Reports one syntax error through the context and marks the parse as failed.
void ocel_error(kavr::OcelParserContext* context, kavr::Expression** result, void* scanner, const char* message);
}

%code {
#include <limits>
#include <memory>

#include "frontend/Expression.hpp"
#include "frontend/OcelParserContext.hpp"
#include "support/Exception.hpp"

using namespace kavr;

int ocel_lex(OCEL_STYPE* value, void* scanner);
yy_buffer_state* ocel__scan_bytes(const char* bytes, int length, void* scanner);

namespace {

// The left side of an assignment or an initialiser.
Expression* mark(Expression* e) {
  if (e) {
    e->direction = eIN;
    e->valueCategory = eLVALUE;
  }
  return e;
}

}  // namespace
}

%token <num> CONSTANT 258
%token <text> IDENTIFIER 259 STRING_LITERAL 260
%token INC_OP 261 DEC_OP 262 LSH_OP 263 RSH_OP 264 LE_OP 265 GE_OP 266 EQ_OP 267 NE_OP 268
%token AND_OP 269 OR_OP 270
%token MUL_ASSIGN 271 DIV_ASSIGN 272 MOD_ASSIGN 273 ADD_ASSIGN 274 SUB_ASSIGN 275
%token LSH_ASSIGN 276 RSH_ASSIGN 277 AND_ASSIGN 278 XOR_ASSIGN 279 OR_ASSIGN 280
%token KW_CONST 281 KW_CVAR 282 KW_STRING 283 KW_VAR 284 KW_VOID 285 KW_WAVE 286
%token KW_CASE 287 KW_DEFAULT 288 KW_IF 289 KW_ELSE 290 KW_SWITCH 291 KW_WHILE 292 KW_DO 293
%token KW_FOR 294 KW_CONTINUE 295 KW_BREAK 296 KW_RETURN 297 KW_REPEAT 298
/* Declared here so the expected tokens of a message come out in this order. */
%token '(' ')' '[' ']' ',' '-' '+' '~' '!' '*' '/' '%' '<' '>' '&' '^' '|' '?' ':' '=' ';' '{' '}'

/* Binary operators, loosest first; all group to the left. */
%left OR_OP
%left AND_OP
%left '|'
%left '^'
%left '&'
%left EQ_OP NE_OP
%left '<' '>' LE_OP GE_OP
%left LSH_OP RSH_OP
%left '+' '-'
%left '*' '/' '%'

%type <expr> postfix_expression argument_expression_list unary_expression prefix_expression
%type <expr> binary_expression conditional_expression
%type <expr> expression constant_expression declaration init_declarator_list
%type <expr> init_declarator type_specifier declarator function_declarator parameter_list
%type <expr> parameter_declaration identifier initializer statement unlabeled_statement
%type <expr> labeled_statement compound_statement compound_body statement_list expression_statement
%type <expr> selection_statement iteration_statement jump_statement translation_unit
%type <expr> external_declaration_list external_declaration function_definition

%start translation_unit

%%

/* The leaves come straight into postfix_expression: a level of its own for them cost each
   operand one more reduction. */
postfix_expression
  : IDENTIFIER                                  { $$ = createVariable(context, $1); }
  | CONSTANT                                    { $$ = createValue(context, $1); }
  | STRING_LITERAL                              { $$ = createString(context, $1); }
  | '(' expression ')'                          { $$ = $2; }
  | postfix_expression '[' expression ']'       { $$ = createArray(context, $1, $3); }
  | postfix_expression '(' ')'                  { $$ = createFunctionCall(context, $1, nullptr); }
  | postfix_expression '(' argument_expression_list ')' { $$ = createFunctionCall(context, $1, $3); }
  | postfix_expression INC_OP                   { $$ = createOperator(context, $1, nullptr, eINC); }
  | postfix_expression DEC_OP                   { $$ = createOperator(context, $1, nullptr, eDEC); }
  ;

argument_expression_list
  : expression                       { $$ = $1; }
  | argument_expression_list ',' expression { $$ = createOrAppendArgList(context, $1, $3); }
  ;

unary_expression
  : postfix_expression                          { $$ = $1; }
  | prefix_expression                           { $$ = $1; }
  ;

prefix_expression
  : INC_OP unary_expression                     { $$ = createOperator(context, nullptr, $2, eINC); }
  | DEC_OP unary_expression                     { $$ = createOperator(context, nullptr, $2, eDEC); }
  | '-' unary_expression                        { $$ = createCommand(context, eNEG, 1, $2); }
  | '+' unary_expression                        { $$ = createCommand(context, ePOS, 1, $2); }
  | '~' unary_expression                        { $$ = createCommand(context, eINV, 1, $2); }
  | '!' unary_expression                        { $$ = createCommand(context, eNOT, 1, $2); }
  ;

/* The binary operators in one rule, ranked by the precedence declarations above: a cascade of
   one rule a level cost every operand a reduction for each level it climbed. An operand comes
   straight from its postfix or prefix form; unary_expression is left to the prefix operators. */
binary_expression
  : postfix_expression
  | prefix_expression
  | binary_expression '*' binary_expression     { $$ = createOperator(context, $1, $3, eMULT); }
  | binary_expression '/' binary_expression     { $$ = createOperator(context, $1, $3, eDIV); }
  | binary_expression '%' binary_expression     { $$ = createOperator(context, $1, $3, eMOD); }
  | binary_expression '+' binary_expression     { $$ = createOperator(context, $1, $3, ePLUS); }
  | binary_expression '-' binary_expression     { $$ = createOperator(context, $1, $3, eMINUS); }
  | binary_expression LSH_OP binary_expression  { $$ = createOperator(context, $1, $3, eSHIFTL); }
  | binary_expression RSH_OP binary_expression  { $$ = createOperator(context, $1, $3, eSHIFTR); }
  | binary_expression '<' binary_expression     { $$ = createOperator(context, $1, $3, eLOWER); }
  | binary_expression '>' binary_expression     { $$ = createOperator(context, $1, $3, eGREATER); }
  | binary_expression LE_OP binary_expression   { $$ = createOperator(context, $1, $3, eLEQUAL); }
  | binary_expression GE_OP binary_expression   { $$ = createOperator(context, $1, $3, eGEQUAL); }
  | binary_expression EQ_OP binary_expression   { $$ = createOperator(context, $1, $3, eEQUAL); }
  | binary_expression NE_OP binary_expression   { $$ = createOperator(context, $1, $3, eNEQUAL); }
  | binary_expression '&' binary_expression     { $$ = createOperator(context, $1, $3, eANDEXPR); }
  | binary_expression '^' binary_expression     { $$ = createOperator(context, $1, $3, eXOREXPR); }
  | binary_expression '|' binary_expression     { $$ = createOperator(context, $1, $3, eOREXPR); }
  | binary_expression AND_OP binary_expression  { $$ = createOperator(context, $1, $3, eLOGAND); }
  | binary_expression OR_OP binary_expression   { $$ = createOperator(context, $1, $3, eLOGOR); }
  ;

conditional_expression
  : binary_expression                           { $$ = $1; }
  | binary_expression '?' expression ':' conditional_expression
                                                { $$ = createCondExpression(context, $1, $3, $5); }
  ;

/* An assignment or a conditional. The conditional's two rules are repeated here rather than
   reached through conditional_expression, and an assignment's target is taken in its postfix or
   prefix form rather than through unary_expression: one reduction less for each. */
expression
  : binary_expression                           { $$ = $1; }
  | binary_expression '?' expression ':' conditional_expression
                                                { $$ = createCondExpression(context, $1, $3, $5); }
  | postfix_expression '=' expression           { $$ = createOperator(context, $1, $3, eASSIGN); mark($1); }
  | prefix_expression '=' expression            { $$ = createOperator(context, $1, $3, eASSIGN); mark($1); }
  | postfix_expression ADD_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, ePLUS); mark($1); }
  | prefix_expression ADD_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, ePLUS); mark($1); }
  | postfix_expression SUB_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, eMINUS); mark($1); }
  | prefix_expression SUB_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eMINUS); mark($1); }
  | postfix_expression MUL_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, eMULT); mark($1); }
  | prefix_expression MUL_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eMULT); mark($1); }
  | postfix_expression DIV_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, eDIV); mark($1); }
  | prefix_expression DIV_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eDIV); mark($1); }
  | postfix_expression MOD_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, eMOD); mark($1); }
  | prefix_expression MOD_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eMOD); mark($1); }
  | postfix_expression AND_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, eANDEXPR); mark($1); }
  | prefix_expression AND_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eANDEXPR); mark($1); }
  | postfix_expression XOR_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, eXOREXPR); mark($1); }
  | prefix_expression XOR_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eXOREXPR); mark($1); }
  | postfix_expression OR_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eOREXPR); mark($1); }
  | prefix_expression OR_ASSIGN expression      { $$ = createAssignOperator(context, $1, $3, eOREXPR); mark($1); }
  | postfix_expression LSH_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, eSHIFTL); mark($1); }
  | prefix_expression LSH_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eSHIFTL); mark($1); }
  | postfix_expression RSH_ASSIGN expression    { $$ = createAssignOperator(context, $1, $3, eSHIFTR); mark($1); }
  | prefix_expression RSH_ASSIGN expression     { $$ = createAssignOperator(context, $1, $3, eSHIFTR); mark($1); }
  ;

constant_expression
  : conditional_expression                      { $$ = $1; }
  ;

declaration
  : type_specifier init_declarator_list ';'     { $$ = addVariableType(context, $2, $1, false); }
  ;

init_declarator_list
  : init_declarator                             { $$ = $1; }
  | init_declarator_list ',' init_declarator    { $$ = createOrAppendDeclList(context, $1, $3); }
  ;

init_declarator
  : declarator                                  { $$ = $1; }
  | declarator '=' initializer                  { $$ = createOperator(context, $1, $3, eASSIGN); mark($1); }
  ;

type_specifier
  : KW_VOID                                     { $$ = createVariableType(context, VarType::eVOID); }
  | KW_VAR                                      { $$ = createVariableType(context, VarType::eVAR); }
  | KW_STRING                                   { $$ = createVariableType(context, VarType::eSTRING); }
  | KW_CONST                                    { $$ = createVariableType(context, VarType::eCONST); }
  | KW_CVAR                                     { $$ = createVariableType(context, VarType::eCVAR); }
  | KW_WAVE                                     { $$ = createVariableType(context, VarType::eWAVE); }
  ;

declarator
  : identifier                                  { $$ = $1; }
  | declarator '[' constant_expression ']'      { $$ = createArray(context, $1, $3); }
  | declarator '[' ']'                          { $$ = createArray(context, $1, nullptr); }
  ;

function_declarator
  : declarator '(' parameter_list ')'           { $$ = createFunctionCall(context, $1, $3); }
  | declarator '(' ')'                          { $$ = createFunctionCall(context, $1, nullptr); }
  ;

parameter_list
  : parameter_declaration                       { $$ = $1; }
  | parameter_list ',' parameter_declaration    { $$ = createOrAppendParamList(context, $1, $3); }
  ;

parameter_declaration
  : type_specifier declarator                   { $$ = addVariableType(context, $2, $1, false); }
  | type_specifier                              { $$ = $1; }
  ;

identifier
  : IDENTIFIER                                  { $$ = createVariable(context, $1); }
  ;

initializer
  : expression                       { $$ = $1; }
  ;

/* The unlabeled kinds are repeated here rather than reached through unlabeled_statement, and an
   expression statement is spelled out rather than reached through expression_statement: two
   unit reductions less for every statement. A label's statement still takes the long way. */
statement
  : labeled_statement                           { $$ = $1; }
  | compound_statement                          { $$ = $1; }
  | ';'                                         { $$ = nullptr; }
  | expression ';'                              { $$ = $1; }
  | selection_statement                         { $$ = $1; }
  | iteration_statement                         { $$ = $1; }
  | jump_statement                              { $$ = $1; }
  ;

unlabeled_statement
  : compound_statement                          { $$ = $1; }
  | expression_statement                        { $$ = $1; }
  | selection_statement                         { $$ = $1; }
  | iteration_statement                         { $$ = $1; }
  | jump_statement                              { $$ = $1; }
  ;

labeled_statement
  : KW_CASE constant_expression ':' unlabeled_statement { $$ = createCase(context, $2, $4); }
  | KW_DEFAULT ':' unlabeled_statement          { $$ = createCase(context, nullptr, $3); }
  | KW_CASE constant_expression ':'             { $$ = createCase(context, $2, nullptr); }
  | KW_DEFAULT ':'                              { $$ = createCase(context, nullptr, nullptr); }
  ;

compound_statement
  : '{' '}'                                     { $$ = nullptr; }
  | '{' compound_body '}'                       { $$ = $2; }
  ;

compound_body
  : declaration                                 { $$ = $1; }
  | statement                                   { $$ = $1; }
  | compound_body declaration                   { $$ = createOrAppendStmtList(context, $1, $2); }
  | compound_body statement                     { $$ = createOrAppendStmtList(context, $1, $2); }
  ;

statement_list
  : statement                                   { $$ = $1; }
  | statement_list statement                    {
                                                  $$ = createOrAppendStmtList(context, $1, $2);
                                                  context->convertItems($$);
                                                }
  ;

expression_statement
  : ';'                                         { $$ = nullptr; }
  | expression ';'                              { $$ = $1; }
  ;

selection_statement
  : KW_IF '(' expression ')' statement          { $$ = createIf(context, $3, $5); }
  | KW_IF '(' expression ')' statement KW_ELSE statement { $$ = createIfElse(context, $3, $5, $7); }
  | KW_SWITCH '(' expression ')' compound_statement { $$ = createSwitch(context, $3, $5); }
  ;

iteration_statement
  : KW_WHILE '(' expression ')' statement       { $$ = createWhile(context, $3, $5); }
  | KW_DO statement KW_WHILE '(' expression ')' ';' { $$ = createDoWhile(context, $5, $2); }
  | KW_FOR '(' declaration expression_statement ')' statement { $$ = createFor(context, $3, $4, nullptr, $6); }
  | KW_FOR '(' expression_statement expression_statement ')' statement { $$ = createFor(context, $3, $4, nullptr, $6); }
  | KW_FOR '(' declaration expression_statement expression ')' statement { $$ = createFor(context, $3, $4, $5, $7); }
  | KW_FOR '(' expression_statement expression_statement expression ')' statement { $$ = createFor(context, $3, $4, $5, $7); }
  | KW_REPEAT '(' expression ')' statement      { $$ = createRepeat(context, $3, $5); }
  ;

jump_statement
  : KW_CONTINUE ';'                             { $$ = createCommand(context, eCONTINUE, 0); }
  | KW_BREAK ';'                                { $$ = createCommand(context, eBREAK, 0); }
  | KW_RETURN ';'                               { $$ = createCommand(context, eRETURN, 0); }
  | KW_RETURN expression ';'                    { $$ = createCommand(context, eRETURN, 1, $2); }
  ;

translation_unit
  : %empty                                      { $$ = nullptr; }
  | external_declaration_list                   {
                                                  // From here the caller owns the tree.
                                                  $$ = $1 ? context->releaseRoot($1) : nullptr;
                                                  *result = $$;
                                                }
  ;

external_declaration_list
  : external_declaration                        { $$ = $1; }
  | external_declaration_list external_declaration {
                                                  $$ = createOrAppendStmtList(context, $1, $2);
                                                  context->convertItems($$);
                                                }
  ;

external_declaration
  : function_definition                         { $$ = $1; }
  | declaration                                 { $$ = $1; }
  | statement_list                              { $$ = $1; }
  ;

function_definition
  : type_specifier function_declarator compound_statement { $$ = createFunction(context, $2, $3, $1); }
  ;

%%

namespace {

// Token names as messages print them: the end of input and unknown codes keep their
// traditional names.
std::string symbolName(yysymbol_kind_t kind) {
  if (kind == YYSYMBOL_YYEOF) return "$end";
  if (kind == YYSYMBOL_YYUNDEF) return "$undefined";
  return yysymbol_name(kind);
}

}  // namespace

static int yyreport_syntax_error(const yypcontext_t* ctx, kavr::OcelParserContext* context,
                                 kavr::Expression** result, void* scanner) {
  constexpr int maxExpected = 4;
  yysymbol_kind_t expected[maxExpected];
  // Zero when more than maxExpected tokens could follow: then none is listed.
  const int count = yypcontext_expected_tokens(ctx, expected, maxExpected);
  const yysymbol_kind_t lookahead = yypcontext_token(ctx);
  std::string message = "syntax error";
  if (lookahead != YYSYMBOL_YYEMPTY) {
    message += ", unexpected " + symbolName(lookahead);
    for (int i = 0; i < count; ++i) message += (i == 0 ? ", expecting " : " or ") + symbolName(expected[i]);
  }
  ocel_error(context, result, scanner, message.c_str());
  return 0;
}

void ocel_error(kavr::OcelParserContext* context, kavr::Expression** result, void* scanner, const char* message) {
  context->raiseError(message);
  context->setSyntaxError();
}

namespace kavr {

OcelParseResult parseOcelText(OcelParserContext& context, const std::string& text) {
  struct Scan {
    OcelParserContext& context;
    void* scanner = nullptr;
    yy_buffer_state* buffer = nullptr;
    Expression* root = nullptr;
    ~Scan() {
      if (buffer) ocel__delete_buffer(buffer, scanner);
      if (scanner) ocel_lex_destroy(scanner);
      delete root;
      context.releasePending();
      context.takeEarlyNodes();  // those of a failed parse
    }
  } scan{context};

  OcelParseResult outcome;
  if (ocel_lex_init_extra(&context, &scan.scanner) != 0) {
    scan.scanner = nullptr;
    return outcome;
  }
  outcome.scannerCreated = true;
  // The whole text, so a NUL byte is reported like any stray character instead of silently
  // ending the program there.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    context.raiseError("program text too large");
    context.setSyntaxError();
    return outcome;
  }
  try {
    scan.buffer = ocel__scan_bytes(text.data(), static_cast<int>(text.size()), scan.scanner);
    ocel_parse(&context, &scan.root, scan.scanner);
  } catch (const QZAWGCompilerException& e) {  // the scanner's fatal error, reported as a syntax error
    context.raiseError(e.what());
    context.setSyntaxError();
    return outcome;
  }
  if (!context.hadSyntaxError()) {
    Expression* root = scan.root;
    scan.root = nullptr;
    outcome.root.reset(root);
    outcome.early = context.takeEarlyNodes();
  }
  return outcome;
}

}  // namespace kavr
