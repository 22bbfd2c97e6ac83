// The syntax tree the grammar builds must be the one the conversion of its records builds, every
// field of every node included; a parse that gives up on building it must end as the records do,
// its messages reported once.
#include <gtest/gtest.h>

#include <typeinfo>
#include <utility>

#include "FrontendTestSupport.hpp"
#include "frontend/OcelAstNodes.hpp"

namespace kavr::test {
namespace {

// One line per node with what the lowering reads of it: class, own text, line, value category,
// direction, type and, for a name, the type its declaration's initialiser gives it.
std::string dump(const OcelAstNode& root) {
  return captureStdout([&root] {
    std::vector<std::pair<const OcelAstNode*, int>> work{{&root, 0}};
    while (!work.empty()) {
      auto [node, depth] = work.back();
      work.pop_back();
      std::cout << std::string(static_cast<std::size_t>(depth), ' ');
      if (!node) {
        std::cout << "null\n";
        continue;
      }
      std::cout << typeid(*node).name() << " ";
      node->print();
      std::cout << " line " << node->line << " vc " << node->valueCategory << " dir " << node->direction;
      if (const auto* op = dynamic_cast<const OcelOperation*>(node)) std::cout << " type " << int(op->varType);
      if (const auto* name = dynamic_cast<const OcelVariable*>(node))
        std::cout << " assigned " << int(name->assignedType);
      std::cout << "\n";
      const std::vector<const OcelAstNode*> kids = node->children();
      for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid) work.emplace_back(*kid, depth + 1);
    }
  });
}

struct Outcome {
  std::string tree;
  std::vector<Reported> messages;
  bool syntaxError = false;
  bool built = false;  // the grammar built the tree itself
};

Outcome parseWith(const std::string& text, bool early) {
  Outcome out;
  OcelParserContext context;
  context.setErrorCallback([&out](int line, const std::string& t) { out.messages.push_back({line, t}); });
  context.setConvertEarly(early);
  OcelParseResult parsed = parseOcelText(context, text);
  out.syntaxError = context.hadSyntaxError();
  out.built = parsed.early.built != nullptr;
  try {
    auto ast = early ? toOcelAst(std::move(parsed.root), parsed.early) : toOcelAst(std::move(parsed.root));
    out.tree = ast ? dump(*ast) : "null";
  } catch (const OcelAstException& e) {
    out.tree = std::string("refused: ") + e.what();
  }
  return out;
}

std::string sumOf(std::size_t terms) {
  std::string out = "x = 1";
  for (std::size_t i = 1; i < terms; ++i) out += " + 1";
  return out + ";\n";
}

std::string nestedTargets(int levels) {
  std::string element = "0";
  for (int i = 0; i < levels; ++i) element = "a[" + element + "] += 1";
  return element + ";\n";
}

std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ParseActions, BuildTheTreeTheRecordsConvertTo) {
  // Long enough for the lists made anew once complete.
  const std::string run = repeat("y = y + x;\n", 70);
  const std::string cases[] = {
      "",
      "/* only a comment */\n",
      // Declarations: lists, arrays, initialisers, chained and compound ones.
      "var a = 1, b[2], c;\nconst d = a, e = 2;\nwave w = gauss(8, 4, 2);\nstring s = \"txt\";\n",
      "var a = b = 1;\nvar c = (d += 2);\ncvar q[3][4];\n",
      // Functions: parameters typed and bare, returns with and without a value.
      "var f(var x, const y) { return x + y; }\nvoid g() { return; }\nvoid h(var) { }\n",
      "void f[2](var a) { }\nvar k(var a)[3] { }\n",
      // Every compound assignment; targets copied before the operand is marked.
      "a += 1; a -= 1; a *= 2; a /= 2; a %= 3;\na &= 1; a |= 1; a ^= 1; a <<= 1; a >>= 1;\n",
      "x[i] += 1;\nx[y[j] -= 2] *= 3;\n-y = 2;\n++z = 1;\n",
      // Prefix and postfix forms, unary commands.
      "++z; z++; --z; z--; !a; ~b; +c; -d; - -e; !!f;\n",
      // Children of the wrong class are dropped.
      "f(1)[2] = 3;\n(a)(1);\n(a + b)[1];\ng(1)(2);\n",
      // Every binary operator, and conditionals nested.
      "x = a * b / c % d + e - f << g >> h < i > j <= k >= l == m != n & o ^ p | q && r || s;\n",
      "x = a ? b : c ? d : e;\ny = (p ? q : r);\n",
      // Control flow, bodies empty and not.
      "if (a) b = 1;\nif (a) { b; } else { c; }\nwhile (a) a--;\ndo { a++; } while (a < 3);\n",
      "for (var i = 0; i < 3; i++) { continue; }\nfor (;;) break;\nfor (i = 0; i < 2;) ;\nrepeat (3) { wait(1); }\n",
      "switch (m) {\ncase 0:\n  a = 1;\ncase 1:\ncase 2: { b; }\ndefault:\n  c;\n}\nswitch (n) { default: }\n",
      // Blocks joined into lists, runs of empty statements.
      "{ { a; b; } c; }\n{ ; ; ; ; d; }\n;;;;\n{}\ne;\n",
      "a;;;;\nb;\n;;\n",
      // Lines of nodes spread over lines.
      "x =\n 1\n +\n 2;\nvar\n q\n =\n 3\n ;\nf(\n1,\n2\n);\n",
      // A stray character is reported and the parse goes on.
      "a = 1; @ b = 2;\n",
      // Syntax errors drop what was built.
      "a = 1;\nb = ;\n",
      "var f(var a) { a = 1;\n",
      // Long lists: in a block, a function's body, between declarations and as the program.
      "if (a) {\n" + run + "}\nvoid f() {\n" + run + "}\n{ " + run + "}\n",
      "var a;\n" + run + "var b;\n" + run + "f();\n",
      run + "{ z; }\n" + run,
  };
  for (const std::string& text : cases) {
    const Outcome records = parseWith(text, false);
    const Outcome built = parseWith(text, true);
    EXPECT_EQ(built.tree, records.tree) << text;
    EXPECT_EQ(built.messages, records.messages) << text;
    EXPECT_EQ(built.syntaxError, records.syntaxError) << text;
    // Not a detour through the records.
    if (!records.syntaxError && records.tree != "null") {
      EXPECT_TRUE(built.built) << text;
    }
  }
}

// A `;` and a `\r` stop a run of `;` (which a `\r` does not end): the program read one `;` at a time.
std::string oneAtATime(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == ';') out += '\r';
  }
  return out;
}

TEST(ParseActions, RunsOfEmptyStatementsGiveTheTreeOfOneSemicolonAfterAnother) {
  const std::string cases[] = {
      // The run opens the program's list, follows a statement, a declaration or a block.
      ";;", ";;;;;;", "var a;;;", "var a;\n;;\n;\n", "a = 1;;\n\n;;\nb = 2;\n", "{ a; };;\n;\nb;\n",
      "void f() {};;\nf();\n",
      // Inside blocks, after declarations and statements, at the end and between.
      "{ ;; }\n", "{ var a;;; a = 1; }\n", "void f() {\n  a = 1;;\n\n  ;;\n  b;\n}\n",
      "if (a) { b;; ; }\n", "if (a) ;;\nb;\n", "while (a) a--;;;\n", "do ; while (a);;;\n",
      "switch (a) {\ncase 0: ;;\ncase 1:\n ; ;\ndefault: ;;;\n}\n",
      // For headers keep their own `;;`; runs after them fold.
      "for (;;) ;;\n", "for (i = 0;; i++) { ;; }\n", "for (var i = 0;;) ;;;\n", "for (;\n;\n) b;;\n",
      // Line ends between the first `;`s and after them; blanks of every kind.
      ";\t;\v;\f; ;\n", "a;;\n\n\n;\n;\r\n;;\nb;\n", "var a;;\n;\n;\nvar b = a;\n",
      // Syntax errors inside and after runs, at the lines of their tokens.
      "do ;;\n;\nwhile (a);\n", "if (a) ;;\nelse b;\n", "for (;;;) ;\n", "for (;;;;) ;\n", "a;;\n;;\n\nb = ;\n",
      "var a;;\n\n;; )\n", "case 1: ;;\n",
  };
  for (const std::string& text : cases) {
    for (const bool early : {false, true}) {
      const Outcome folded = parseWith(text, early);
      const Outcome single = parseWith(oneAtATime(text), early);
      EXPECT_EQ(folded.tree, single.tree) << text;
      EXPECT_EQ(folded.messages, single.messages) << text;
      EXPECT_EQ(folded.syntaxError, single.syntaxError) << text;
      EXPECT_EQ(folded.built, single.built) << text;
    }
  }
}

TEST(ParseActions, TreesTooDeepOrCopiedTooOftenGoThroughTheRecords) {
  const std::string cases[] = {
      "a = 1; @\n" + sumOf(kMaxSyntaxTreeDepth / 2 + 10) + "b = 2;\n",
      "a = 1; @\n" + sumOf(kMaxSyntaxTreeDepth + 5) + "b = 2;\n",
      // Copies past a million nodes, which the size check refuses.
      "@\n" + nestedTargets(21),
      "@\n" + nestedTargets(40),
      // Gave up, then a syntax error: reported once.
      sumOf(kMaxSyntaxTreeDepth / 2 + 10) + "@ x = ;\n",
  };
  for (const std::string& text : cases) {
    const Outcome records = parseWith(text, false);
    const Outcome built = parseWith(text, true);
    EXPECT_FALSE(built.built) << text.substr(0, 60);
    EXPECT_EQ(built.tree, records.tree) << text.substr(0, 60);
    EXPECT_EQ(built.messages, records.messages) << text.substr(0, 60);
    EXPECT_EQ(built.syntaxError, records.syntaxError) << text.substr(0, 60);
    EXPECT_EQ(records.messages.size(), records.syntaxError ? 2u : 1u) << text.substr(0, 60);
  }
}

}  // namespace
}  // namespace kavr::test
