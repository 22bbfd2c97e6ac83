/* Grammar of Ocel: C-like statements and expressions with C precedence. Each action builds one
   parser record through the factories of Expression; the parse stops at the first syntax error,
   which leaves through the context's error callback. */

%define api.prefix {ocel_}
%define api.pure full
%define parse.error custom
%parse-param {kavr::OcelParserContext* context} {kavr::Expression** result} {void* scanner}
%lex-param {void* scanner}

/* Conflicts, all resolved by shifting; bison counts them per lookahead token: the dangling
   else (1), a case or default label before a token that can start a statement (21 each),
   consecutive top-level statements (24, case, default and a run of `;` included), and (1 each)
   a postfix expression before the `;` of its statement or of an assignment, before the `)` of a
   call it is the only or the last argument of (3), or the `,` after a call's first argument,
   and a postfix or binary value before the `;` of a declaration of one name: each of those ends
   its statement or argument at once, with the value the way through binary_expression and
   expression would pass up. */
%expect 76

%code requires {
#include <memory>
#include <string>

// Also brings the parse helper parseOcelText.
#include "frontend/OcelParserContext.hpp"
#include "frontend/ParseActions.hpp"
}

%union {
  double num;
  kavr::TokenText text;
  kavr::ParseValue expr;
  kavr::SemicolonRun run;
}

/* Nodes on the stack belong to it until a rule takes them; records belong to the context. */
%destructor { kavr::ParseActions::discard(context, $$); } <expr>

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

// The scanner, compiled at the end of this file.
static int ocelScan(OCEL_STYPE* value, void* scanner);
yy_buffer_state* ocel__scan_bytes(const char* bytes, int length, void* scanner);

namespace {

using A = ParseActions;

// The scanner's fatal error leaves as an error token, so that the parser unwinds its stack
// (and the nodes on it) instead of being left by an exception. A parse that gave up building
// nodes reads no further.
int guardedLex(OcelParserContext* context, OCEL_STYPE* value, void* scanner) {
  if (context->gaveUpNodes()) return 0;
  try {
    return ocelScan(value, scanner);
  } catch (const QZAWGCompilerException& e) {
    context->scannerFailed(e.what());
    return OCEL_error;
  }
}

}  // namespace

#undef yylex
#define yylex(value, scanner) guardedLex(context, value, scanner)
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
/* The `;`s after a `;`: messages name it as one (see symbolName). */
%token <run> SEMICOLON_RUN 299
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
%type <expr> parameter_declaration statement unlabeled_statement
%type <expr> labeled_statement compound_statement compound_body statement_list expression_statement
%type <expr> selection_statement iteration_statement jump_statement translation_unit
%type <expr> external_declaration_list external_declaration function_definition

%start translation_unit

%%

/* The leaves come straight into postfix_expression: a level of its own for them cost each
   operand one more reduction. */
postfix_expression
  : IDENTIFIER                                  { $$ = A::variable(context, $1); }
  | CONSTANT                                    { $$ = A::value(context, $1); }
  | STRING_LITERAL                              { $$ = A::string(context, $1); }
  | '(' expression ')'                          { $$ = $2; }
  | postfix_expression '[' expression ']'       { $$ = A::array(context, $1, $3); }
  | postfix_expression '(' ')'                  { $$ = A::call(context, $1, {}); }
  | postfix_expression '(' expression ')'       { $$ = A::call(context, $1, $3); }
  | postfix_expression '(' postfix_expression ')' { $$ = A::call(context, $1, $3); }
  | postfix_expression '(' argument_expression_list ')' { $$ = A::call(context, $1, $3); }
  | postfix_expression '(' expression ',' postfix_expression ')' {
                                                  $$ = A::call(context, $1, A::argList(context, $3, $5));
                                                }
  | postfix_expression '(' postfix_expression ',' postfix_expression ')' {
                                                  $$ = A::call(context, $1, A::argList(context, $3, $5));
                                                }
  | postfix_expression '(' argument_expression_list ',' postfix_expression ')' {
                                                  $$ = A::call(context, $1, A::argList(context, $3, $5));
                                                }
  | postfix_expression INC_OP                   { $$ = A::op(context, $1, {}, eINC); }
  | postfix_expression DEC_OP                   { $$ = A::op(context, $1, {}, eDEC); }
  ;

/* Two arguments or more: a single one goes straight into its call, one reduction less a call,
   and so does a first one that is a postfix expression, two less, and a last one (see the calls
   above, which make its list when their `)` is read, as the way through this list does). */
argument_expression_list
  : expression ',' expression        { $$ = A::argList(context, $1, $3); }
  | postfix_expression ',' expression { $$ = A::argList(context, $1, $3); }
  | argument_expression_list ',' expression { $$ = A::argList(context, $1, $3); }
  ;

unary_expression
  : postfix_expression                          { $$ = $1; }
  | prefix_expression                           { $$ = $1; }
  ;

prefix_expression
  : INC_OP unary_expression                     { $$ = A::op(context, {}, $2, eINC); }
  | DEC_OP unary_expression                     { $$ = A::op(context, {}, $2, eDEC); }
  | '-' unary_expression                        { $$ = A::command(context, eNEG, $2); }
  | '+' unary_expression                        { $$ = A::command(context, ePOS, $2); }
  | '~' unary_expression                        { $$ = A::command(context, eINV, $2); }
  | '!' unary_expression                        { $$ = A::command(context, eNOT, $2); }
  ;

/* The binary operators in one rule, ranked by the precedence declarations above: a cascade of
   one rule a level cost every operand a reduction for each level it climbed. An operand comes
   straight from its postfix or prefix form; unary_expression is left to the prefix operators. */
binary_expression
  : postfix_expression
  | prefix_expression
  | binary_expression '*' binary_expression     { $$ = A::op(context, $1, $3, eMULT); }
  | binary_expression '/' binary_expression     { $$ = A::op(context, $1, $3, eDIV); }
  | binary_expression '%' binary_expression     { $$ = A::op(context, $1, $3, eMOD); }
  | binary_expression '+' binary_expression     { $$ = A::op(context, $1, $3, ePLUS); }
  | binary_expression '-' binary_expression     { $$ = A::op(context, $1, $3, eMINUS); }
  | binary_expression LSH_OP binary_expression  { $$ = A::op(context, $1, $3, eSHIFTL); }
  | binary_expression RSH_OP binary_expression  { $$ = A::op(context, $1, $3, eSHIFTR); }
  | binary_expression '<' binary_expression     { $$ = A::op(context, $1, $3, eLOWER); }
  | binary_expression '>' binary_expression     { $$ = A::op(context, $1, $3, eGREATER); }
  | binary_expression LE_OP binary_expression   { $$ = A::op(context, $1, $3, eLEQUAL); }
  | binary_expression GE_OP binary_expression   { $$ = A::op(context, $1, $3, eGEQUAL); }
  | binary_expression EQ_OP binary_expression   { $$ = A::op(context, $1, $3, eEQUAL); }
  | binary_expression NE_OP binary_expression   { $$ = A::op(context, $1, $3, eNEQUAL); }
  | binary_expression '&' binary_expression     { $$ = A::op(context, $1, $3, eANDEXPR); }
  | binary_expression '^' binary_expression     { $$ = A::op(context, $1, $3, eXOREXPR); }
  | binary_expression '|' binary_expression     { $$ = A::op(context, $1, $3, eOREXPR); }
  | binary_expression AND_OP binary_expression  { $$ = A::op(context, $1, $3, eLOGAND); }
  | binary_expression OR_OP binary_expression   { $$ = A::op(context, $1, $3, eLOGOR); }
  ;

conditional_expression
  : binary_expression                           { $$ = $1; }
  | binary_expression '?' expression ':' conditional_expression
                                                { $$ = A::condExpression(context, $1, $3, $5); }
  ;

/* An assignment or a conditional. The conditional's two rules are repeated here rather than
   reached through conditional_expression, and an assignment's target is taken in its postfix or
   prefix form rather than through unary_expression: one reduction less for each. */
expression
  : binary_expression                           { $$ = $1; }
  | binary_expression '?' expression ':' conditional_expression
                                                { $$ = A::condExpression(context, $1, $3, $5); }
  | postfix_expression '=' expression           { $$ = A::op(context, $1, $3, eASSIGN); A::mark(context, $1); }
  | prefix_expression '=' expression            { $$ = A::op(context, $1, $3, eASSIGN); A::mark(context, $1); }
  | postfix_expression ADD_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, ePLUS); A::mark(context, $1); }
  | prefix_expression ADD_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, ePLUS); A::mark(context, $1); }
  | postfix_expression SUB_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, eMINUS); A::mark(context, $1); }
  | prefix_expression SUB_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eMINUS); A::mark(context, $1); }
  | postfix_expression MUL_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, eMULT); A::mark(context, $1); }
  | prefix_expression MUL_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eMULT); A::mark(context, $1); }
  | postfix_expression DIV_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, eDIV); A::mark(context, $1); }
  | prefix_expression DIV_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eDIV); A::mark(context, $1); }
  | postfix_expression MOD_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, eMOD); A::mark(context, $1); }
  | prefix_expression MOD_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eMOD); A::mark(context, $1); }
  | postfix_expression AND_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, eANDEXPR); A::mark(context, $1); }
  | prefix_expression AND_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eANDEXPR); A::mark(context, $1); }
  | postfix_expression XOR_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, eXOREXPR); A::mark(context, $1); }
  | prefix_expression XOR_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eXOREXPR); A::mark(context, $1); }
  | postfix_expression OR_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eOREXPR); A::mark(context, $1); }
  | prefix_expression OR_ASSIGN expression      { $$ = A::assignOp(context, $1, $3, eOREXPR); A::mark(context, $1); }
  | postfix_expression LSH_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, eSHIFTL); A::mark(context, $1); }
  | prefix_expression LSH_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eSHIFTL); A::mark(context, $1); }
  | postfix_expression RSH_ASSIGN expression    { $$ = A::assignOp(context, $1, $3, eSHIFTR); A::mark(context, $1); }
  | prefix_expression RSH_ASSIGN expression     { $$ = A::assignOp(context, $1, $3, eSHIFTR); A::mark(context, $1); }
  ;

constant_expression
  : conditional_expression                      { $$ = $1; }
  ;

/* A declaration of one name with a postfix or binary initialiser is spelled out, `;` included:
   three or four reductions less for each (those to expression, init_declarator and
   init_declarator_list, and a postfix one's to binary_expression). The actions are those the
   long way takes, in its order. */
declaration
  : type_specifier init_declarator_list ';'     { $$ = A::addVariableType(context, $2, $1); }
  | type_specifier declarator '=' postfix_expression ';' {
                                                  ParseValue init = A::op(context, $2, $4, eASSIGN);
                                                  A::mark(context, $2);
                                                  $$ = A::addVariableType(context, init, $1);
                                                }
  | type_specifier declarator '=' binary_expression ';' {
                                                  ParseValue init = A::op(context, $2, $4, eASSIGN);
                                                  A::mark(context, $2);
                                                  $$ = A::addVariableType(context, init, $1);
                                                }
  ;

init_declarator_list
  : init_declarator                             { $$ = $1; }
  | init_declarator_list ',' init_declarator    { $$ = A::declList(context, $1, $3); }
  ;

init_declarator
  : declarator                                  { $$ = $1; }
  | declarator '=' expression                   { $$ = A::op(context, $1, $3, eASSIGN); A::mark(context, $1); }
  ;

type_specifier
  : KW_VOID                                     { $$ = A::variableType(context, VarType::eVOID); }
  | KW_VAR                                      { $$ = A::variableType(context, VarType::eVAR); }
  | KW_STRING                                   { $$ = A::variableType(context, VarType::eSTRING); }
  | KW_CONST                                    { $$ = A::variableType(context, VarType::eCONST); }
  | KW_CVAR                                     { $$ = A::variableType(context, VarType::eCVAR); }
  | KW_WAVE                                     { $$ = A::variableType(context, VarType::eWAVE); }
  ;

declarator
  : IDENTIFIER                                  { $$ = A::variable(context, $1); }
  | declarator '[' constant_expression ']'      { $$ = A::array(context, $1, $3); }
  | declarator '[' ']'                          { $$ = A::array(context, $1, {}); }
  ;

function_declarator
  : declarator '(' parameter_list ')'           { $$ = A::call(context, $1, $3); }
  | declarator '(' ')'                          { $$ = A::call(context, $1, {}); }
  ;

parameter_list
  : parameter_declaration                       { $$ = $1; }
  | parameter_list ',' parameter_declaration    { $$ = A::paramList(context, $1, $3); }
  ;

parameter_declaration
  : type_specifier declarator                   { $$ = A::addVariableType(context, $2, $1); }
  | type_specifier                              { $$ = $1; }
  ;

/* The unlabeled kinds are repeated here rather than reached through unlabeled_statement, and an
   expression statement is spelled out rather than reached through expression_statement: two
   unit reductions less for every statement. A call or another postfix expression as a statement
   skips two more, those to binary_expression and expression. A label's statement still takes
   the long way. An assignment of a postfix value to a postfix target skips three more: those to
   binary_expression, and to expression twice. A binary value keeps them: the reduction to
   expression before a `;` is what makes a token that cannot follow it report the `;` expected. */
statement
  : labeled_statement                           { $$ = $1; }
  | compound_statement                          { $$ = $1; }
  | ';'                                         { $$ = {}; }
  | expression ';'                              { $$ = $1; }
  | postfix_expression ';'                      { $$ = $1; }
  | postfix_expression '=' postfix_expression ';' { $$ = A::op(context, $1, $3, eASSIGN); A::mark(context, $1); }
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
  : KW_CASE constant_expression ':' unlabeled_statement { $$ = A::caseOf(context, $2, $4); }
  | KW_DEFAULT ':' unlabeled_statement          { $$ = A::caseOf(context, {}, $3); }
  | KW_CASE constant_expression ':'             { $$ = A::caseOf(context, $2, {}); }
  | KW_DEFAULT ':'                              { $$ = A::caseOf(context, {}, {}); }
  ;

compound_statement
  : '{' '}'                                     { $$ = {}; }
  | '{' compound_body '}'                       { $$ = A::block(context, $2); }
  ;

/* A run of empty statements only ever follows a `;`, so it never starts a block or stands for
   a single statement. */
compound_body
  : declaration                                 { $$ = $1; }
  | statement                                   { $$ = $1; }
  | compound_body declaration                   { $$ = A::stmtList(context, $1, $2); }
  | compound_body statement                     { $$ = A::stmtList(context, $1, $2); }
  | compound_body SEMICOLON_RUN                 { $$ = A::emptyStatements(context, $1, $2, false, false); }
  ;

statement_list
  : statement                                   { $$ = $1; }
  | SEMICOLON_RUN                               { $$ = A::emptyStatements(context, {}, $1, true, true); }
  | statement_list statement                    {
                                                  $$ = A::stmtList(context, $1, $2);
                                                  A::listGrew(context, $$);
                                                }
  | statement_list SEMICOLON_RUN                { $$ = A::emptyStatements(context, $1, $2, false, true); }
  ;

expression_statement
  : ';'                                         { $$ = {}; }
  | expression ';'                              { $$ = $1; }
  ;

selection_statement
  : KW_IF '(' expression ')' statement          { $$ = A::ifThen(context, $3, $5); }
  | KW_IF '(' expression ')' statement KW_ELSE statement { $$ = A::ifElse(context, $3, $5, $7); }
  | KW_SWITCH '(' expression ')' compound_statement { $$ = A::switchOf(context, $3, $5); }
  ;

iteration_statement
  : KW_WHILE '(' expression ')' statement       { $$ = A::whileLoop(context, $3, $5); }
  | KW_DO statement KW_WHILE '(' expression ')' ';' { $$ = A::doWhile(context, $5, $2); }
  | KW_FOR '(' declaration expression_statement ')' statement { $$ = A::forLoop(context, $3, $4, {}, $6); }
  | KW_FOR '(' expression_statement expression_statement ')' statement { $$ = A::forLoop(context, $3, $4, {}, $6); }
  | KW_FOR '(' declaration expression_statement expression ')' statement { $$ = A::forLoop(context, $3, $4, $5, $7); }
  | KW_FOR '(' expression_statement expression_statement expression ')' statement
                                                { $$ = A::forLoop(context, $3, $4, $5, $7); }
  | KW_REPEAT '(' expression ')' statement      { $$ = A::repeat(context, $3, $5); }
  ;

jump_statement
  : KW_CONTINUE ';'                             { $$ = A::command(context, eCONTINUE); }
  | KW_BREAK ';'                                { $$ = A::command(context, eBREAK); }
  | KW_RETURN ';'                               { $$ = A::command(context, eRETURN); }
  | KW_RETURN expression ';'                    { $$ = A::command(context, eRETURN, $2); }
  ;

translation_unit
  : %empty                                      { $$ = {}; }
  | external_declaration_list                   {
                                                  // From here the caller owns the tree.
                                                  *result = A::finish(context, $1);
                                                  $$ = {};
                                                }
  ;

/* Declarations and functions come straight into the program's list: one unit reduction less for
   each. A run of statements still takes the way through external_declaration, whose one state
   holds the conflict of consecutive top-level statements. */
external_declaration_list
  : function_definition                         { $$ = $1; }
  | declaration                                 { $$ = $1; }
  | external_declaration                        { $$ = $1; }
  | external_declaration_list function_definition {
                                                  $$ = A::stmtList(context, $1, $2);
                                                  A::listGrew(context, $$);
                                                }
  | external_declaration_list declaration       {
                                                  $$ = A::stmtList(context, $1, $2);
                                                  A::listGrew(context, $$);
                                                }
  | external_declaration_list external_declaration {
                                                  $$ = A::stmtList(context, $1, $2);
                                                  A::listGrew(context, $$);
                                                }
  ;

external_declaration
  : statement_list                              { $$ = $1; }
  ;

function_definition
  : type_specifier function_declarator compound_statement { $$ = A::function(context, $2, $3, $1); }
  ;

%%

namespace {

// Token names as messages print them: the end of input and unknown codes keep their
// traditional names.
std::string symbolName(yysymbol_kind_t kind) {
  if (kind == YYSYMBOL_YYEOF) return "$end";
  if (kind == YYSYMBOL_SEMICOLON_RUN) return "';'";
  if (kind == YYSYMBOL_YYUNDEF) return "$undefined";
  return yysymbol_name(kind);
}

}  // namespace

static int yyreport_syntax_error(const yypcontext_t* ctx, kavr::OcelParserContext* context,
                                 kavr::Expression** result, void* scanner) {
  constexpr int maxExpected = 4;
  yysymbol_kind_t expected[YYNTOKENS];
  // A run of `;` is listed as nothing of its own: where it may come, a `;` and more than
  // maxExpected others may too. Past maxExpected none is listed.
  int count = 0;
  const int all = yypcontext_expected_tokens(ctx, expected, YYNTOKENS);
  for (int i = 0; i < all; ++i)
    if (expected[i] != YYSYMBOL_SEMICOLON_RUN) expected[count++] = expected[i];
  if (count > maxExpected) count = 0;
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

namespace {

// One run of scanner and parser. The scanner, its buffer and every record that did not become
// part of the returned root are released on every way out, exceptions included.
bool parseOnce(OcelParserContext& context, const std::string& text, OcelParseResult& outcome) {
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

  if (ocel_lex_init_extra(&context, &scan.scanner) != 0) {
    scan.scanner = nullptr;
    return false;
  }
  // The whole text, so a NUL byte is reported like any stray character instead of silently
  // ending the program there.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    context.raiseError("program text too large");
    context.setSyntaxError();
    return true;
  }
  try {
    scan.buffer = ocel__scan_bytes(text.data(), static_cast<int>(text.size()), scan.scanner);
    ocel_parse(&context, &scan.root, scan.scanner);
  } catch (const QZAWGCompilerException& e) {  // the scanner's fatal error, reported as a syntax error
    context.raiseError(e.what());
    context.setSyntaxError();
    return true;
  }
  if (std::string failure; context.takeScannerFailure(failure)) {
    context.raiseError(failure);
    context.setSyntaxError();
    return true;
  }
  if (!context.hadSyntaxError()) {
    Expression* root = scan.root;
    scan.root = nullptr;
    outcome.root.reset(root);
    outcome.early = context.takeEarlyNodes();
    // A tree the grammar built stands behind an empty record.
    if (outcome.early.built) outcome.root = Expression::Ptr(Expression::Ptr(), context.standIn());
  }
  return true;
}

}  // namespace

OcelParseResult parseOcelText(OcelParserContext& context, const std::string& text) {
  OcelParseResult outcome;
  if (context.tryNodes()) {
    context.beginNodes();
    bool created = false;
    try {
      created = parseOnce(context, text, outcome);
    } catch (...) {
      context.endNodes(false);
      throw;
    }
    const bool done = !context.gaveUpNodes();
    context.endNodes(done);
    if (done) {
      outcome.scannerCreated = created;
      return outcome;
    }
    // Near the depth bound or copying too much: the records and their conversion judge it.
    outcome = OcelParseResult();
    context.rewind();
  }
  outcome.scannerCreated = parseOnce(context, text, outcome);
  return outcome;
}

}  // namespace kavr

// The scanner, here so that its one call above is inlined; the parser's names give way to its own.
#undef yylex
#undef yyerror
#include "frontend/OcelLexer.cpp"
