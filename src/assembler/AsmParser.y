/* Grammar of one line of sequencer assembler text: a label, an instruction with its operands,
   both, or a placeholder line, optionally marked #disableOpt. Each call parses one line; the
   actions build the line's expression tree with the builders of AsmExpression. */

%define api.prefix {asm}
%define api.pure full
%define api.token.prefix {ASM_TOK_}
%define parse.error verbose
%parse-param {kavr::AsmParserContext* context} {kavr::AsmExpression** result} {void* scanner}
%lex-param {void* scanner}

%code requires {
#include "assembler/AsmExpression.hpp"
#include "assembler/AsmParserContext.hpp"
}

%union {
  int num;
  const char* text;
  kavr::AsmExpression* expr;
}

%code provides {
// Reports one syntax error through the context and marks the text as faulty.
void asmerror(kavr::AsmParserContext* context, kavr::AsmExpression** result, void* scanner, const char* message);
int asmlex(ASMSTYPE* value, void* scanner);
}

%code {
using namespace kavr;
}

%token <num> REGISTER 258
%token <text> STRING 259 STRING_LITERAL 260
%token <num> NUMBER 261
%token <text> PLACEHOLDER_LINE 262
%token DISABLE_OPT 263
%token ':' ','

%type <expr> inst cmd argList arg
%type <text> placeholder lbl

/* Token texts belong to the context; only trees are ours to free when a parse fails. */
%destructor { delete $$; } <expr>

%start line

/* The line counts once the parse is over (the caller advances it), so an error found after the
   line was reduced still names that line. */

%%

line
  : %empty                      { *result = nullptr; }
  | inst DISABLE_OPT            { *result = $1; context->disableOpt(); }
  | inst                        { *result = $1; context->enableOpt(); }
  ;

inst
  : placeholder                 { $$ = addNode(context, $1); }
  | cmd                         {
                                  $$ = addCommand(context, nullptr, $1, context->programCounter(), nullptr);
                                  context->incrementProgramCounter();
                                }
  | cmd argList                 {
                                  $$ = addCommand(context, $2, $1, context->programCounter(), nullptr);
                                  context->incrementProgramCounter();
                                }
  | lbl cmd                     {
                                  $$ = addCommand(context, nullptr, $2, context->programCounter(), $1);
                                  context->incrementProgramCounter();
                                }
  | lbl cmd argList             {
                                  $$ = addCommand(context, $3, $2, context->programCounter(), $1);
                                  context->incrementProgramCounter();
                                }
  | lbl                         { $$ = addCommand(context, nullptr, nullptr, context->programCounter(), $1); }
  ;

placeholder
  : PLACEHOLDER_LINE            { $$ = $1; }
  ;

lbl
  : STRING ':'                  { $$ = $1; }
  ;

cmd
  : STRING                      { $$ = createName($1); }
  ;

argList
  : arg                         { $$ = createArgList($1); }
  | argList ',' arg             { $$ = appendArgList($1, $3); }
  | STRING_LITERAL              { $$ = createName($1); }
  ;

arg
  : REGISTER                    { $$ = createRegister($1); }
  | NUMBER                      { $$ = createValue($1); }
  | STRING                      { $$ = createName($1); }
  ;

%%

void asmerror(kavr::AsmParserContext* context, kavr::AsmExpression** result, void* scanner, const char* message) {
  context->raiseError(message);
  context->setSyntaxError();
}
