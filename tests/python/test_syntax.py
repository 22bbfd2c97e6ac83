"""Program text end to end: the parser's syntax-error reports, the scanner's own messages with their
lines, and how number literals of every base read, seen in the code they fold into."""
import unittest

import _ocel_compiler
from listing import folded_value
from reports import compile_error, error, report

DEVICE = "OMBRELSG4"
ONES = lambda n: "1" * n  # noqa: E731 - binary digit strings of a given width


def failure(code):
    return compile_error(code, DEVICE)


class SyntaxErrors(unittest.TestCase):
    def test_reports(self):
        unexpected = "syntax error, unexpected "
        cases = [
            # Expected tokens are named when one to four could follow, in the grammar's token order.
            ("var a = 1", [error(1, unexpected + "$end, expecting ',' or ';'")]),
            ("var x;\nx = ;", [error(2, unexpected + "';'")]),
            ("var a;\na.b;", [error(2, unexpected + "$undefined, expecting ';'")]),
            ("f(1,2", [error(1, unexpected + "$end, expecting ')' or ','")]),
            ("a + b = c;", [error(1, unexpected + "'=', expecting ';'")]),
            ("x + 1 = 2;", [error(1, unexpected + "'=', expecting ';'")]),
            ("int x;", [error(1, unexpected + "IDENTIFIER, expecting ';'")]),
            ("switch (a) b;", [error(1, unexpected + "IDENTIFIER, expecting '{'")]),
            ("void f(var a, b) {}", [error(1, unexpected + "IDENTIFIER")]),
            ("var ++;", [error(1, unexpected + "INC_OP, expecting IDENTIFIER")]),
            ("if x;", [error(1, unexpected + "IDENTIFIER, expecting '('")]),
            ("repeat 3 {}", [error(1, unexpected + "CONSTANT, expecting '('")]),
            ("var x;\ndo x = 1; while (x)", [error(2, unexpected + "$end, expecting ';'")]),
            ('var a = 1 "s";', [error(1, unexpected + "STRING_LITERAL, expecting ',' or ';'")]),
            ("var a = 1;\nswitch (a) { case 1 }", [error(2, unexpected + "'}', expecting ':'")]),
            ("void f(var a,) {}", [error(1, unexpected + "')'")]),
            # Nothing but the end can follow an empty program.
            ("else;", [error(1, unexpected + "KW_ELSE, expecting $end")]),
            # Keywords are case-sensitive: Var is a name.
            ("Var a = 1;", [error(1, unexpected + "IDENTIFIER, expecting ';'")]),
            # The line is the scanner's when the error is found: here after the trailing line feeds.
            ("var a = 1\n\n", [error(3, unexpected + "$end, expecting ',' or ';'")]),
            ("var a = 1;\n/* two\nlines */ var b = 2\n", [error(4, unexpected + "$end, expecting ',' or ';'")]),
            # Number rules seen through the token after the number.
            ("var a = 0x;", [error(1, unexpected + "IDENTIFIER, expecting ',' or ';'")]),
            ("var a = 0b2;", [error(1, unexpected + "IDENTIFIER, expecting ',' or ';'")]),
            ("var a = 1e;", [error(1, unexpected + "IDENTIFIER, expecting ',' or ';'")]),
            ("var a = 1.5f;", [error(1, unexpected + "IDENTIFIER, expecting ',' or ';'")]),
            ("var a = 1.2.3;", [error(1, unexpected + "CONSTANT, expecting ',' or ';'")]),
            ("var a = 0x1.5;", [error(1, unexpected + "CONSTANT, expecting ',' or ';'")]),
            # Scanner errors do not stop the parse; both kinds reach the report in order.
            ("var a = 1;\na = a */ 2;",
             [error(2, "unexpected token '*/'"), error(2, unexpected + "CONSTANT, expecting ';'")]),
            # Two single quotes are two unexpected characters, reported once per line.
            ("var a = '';", [error(1, "Unexpected character"), error(1, unexpected + "';'")]),
            # The parser's stack grows up to 10000 entries and no further.
            ("var a = " + "(" * 20000 + "1" + ")" * 20000 + ";", [error(1, "memory exhausted")]),
        ]
        for code, lines in cases:
            with self.subTest(code=code[:60]):
                self.assertEqual(failure(code), report(*lines))

    def test_runs_of_empty_statements_report_as_one_semicolon_after_another(self):
        unexpected = "syntax error, unexpected "
        empty = "broken or empty statement list detected"
        cases = [
            # A run where one statement belongs fails at its second ';', on that one's line.
            ("var x;\ndo ;;\n;\nwhile (x);", [error(2, unexpected + "';', expecting KW_WHILE")]),
            ("var x = 1;\nif (x) ;;\nelse x = 2;", [error(3, unexpected + "KW_ELSE, expecting $end")]),
            # A for header's ';;' are its own two; a third one is out of place.
            ("var x;\nfor (;;;) ;", [error(2, unexpected + "';'")]),
            ("var x;\nfor (x = 0;\n;\n;) ;", [error(4, unexpected + "';'")]),
            ("var x;\nfor (;;) { break; }", [error(2, "break statement is not supported")]),
            # Line ends inside runs are counted on, in and after comments too.
            ("var x;\n;;\n;;\n\nx = 1 1;", [error(5, unexpected + "CONSTANT, expecting ';'")]),
            ("var x = 1;\n  ;;  // a comment ;;\n  ;;\n  x = ;", [error(4, unexpected + "';'")]),
            ("var x = 1;\n" + ";" * 100000 + "\n;;\nx = ;", [error(4, unexpected + "';'")]),
            ("var x;\nwhile (x) { x = 0; };\r\n;\r\n;;",
             [error(2, "tried to access uninitialized variable 'x'"), error(2, empty)]),
            # The list's empty statements stand at the line where the list takes the first of them.
            ("var x;;;\n;;\nx = 1;", [error(1, empty)]),
            ("var x = 1;\nx = 2;;\n\n;\n", [error(2, empty)]),
            ("var x;\nvoid f() {\n  ;\n  ;;\n}\n", [error(4, empty)]),
            ("var x = 1;\n/* ;;\n;; */ x = 2;;", [error(3, empty)]),
        ]
        for code, lines in cases:
            with self.subTest(code=code[:60]):
                self.assertEqual(failure(code), report(*lines))

    def test_binary_literal_past_64_bits_fails_at_its_line(self):
        literal = "0b" + ONES(65)
        self.assertEqual(failure(f"var a = 1;\nvar b = {literal};\n"),
                         report(error(2, f"value {literal} is out of range for 64 bits")))

    def test_scanner_errors_leave_the_rest_of_the_program(self):
        # An unterminated quote is an unexpected character; what follows is scanned as code.
        self.assertEqual(failure('string s = "abc;'),
                         report(error(1, "Unexpected character"), error(1, "tried to access unknown variable 'abc'")))

    def test_accepted_grammar_edges(self):
        programs = [
            "var x = 1;\nif (x) if (x) x = 2; else x = 3;",
            "var a = 1;\nswitch (a) { case 1: case 2: a = 3; default: }",
            "var a; var b;\na = b = 2;",
            "var x = 1;\ndo x = x + 1; while (0);",
            "var x;\nfor (;;) ;",
            "var x = 1; const c = 2;\nx = c; x = x + 1; var z = 3;",
        ]
        for code in programs:
            with self.subTest(code=code):
                self.assertIsNone(failure(code))

    def test_unary_target_parses_and_is_refused_by_the_lowering(self):
        self.assertEqual(failure("var x = 1;\n-x = 1;"),
                         report(error(2, "the left side of '=' is not a variable that can be assigned")))


class OperatorGrouping(unittest.TestCase):
    """Each binary operator binds as in C and groups to the left; the folded value shows which
    grouping the parser built."""

    def test_folded_values(self):
        cases = [
            # Left grouping inside a level: the other grouping folds to another value.
            ("20 - 5 - 3", 12), ("64 / 4 / 2", 8), ("100 % 7 % 3", 2), ("1 << 2 << 1", 8),
            ("64 >> 2 >> 1", 8), ("3 < 2 < 1", 1), ("3 > 2 > 1", 0), ("1 == 2 == 0", 1),
            ("1 != 1 != 1", 1),
            # Neighbouring levels, the tighter one on the right.
            ("7 - 2 * 3", 1), ("1 + 2 << 3", 24), ("1 << 2 < 5", 1), ("2 < 3 == 1", 1),
            ("1 & 3 == 3", 1), ("4 | 1 & 2", 4), ("0 && 1 | 2", 0), ("1 || 0 && 0", 1),
            # The conditional is looser than every binary operator and groups to the right.
            ("1 || 0 ? 4 : 5", 4), ("0 ? 1 : 0 ? 2 : 3", 3),
            ("-2 * -3 + ~0 - !0", 4),
        ]
        for expression, expected in cases:
            with self.subTest(expression=expression):
                self.assertEqual(folded_value(expression), (expected, ""))

    def test_errors_after_and_inside_operands(self):
        unexpected = "syntax error, unexpected "
        cases = [
            # A complete operand closes up to the construct around it, which names what it expects.
            ("var a[4]; a[1 + 2;", unexpected + "';', expecting ']'"),
            ("var a = 1 ? 2;", unexpected + "';', expecting ':'"),
            ("x = 1 ? 2 : 3 ? 4;", unexpected + "';', expecting ':'"),
            ("var a = (1 < 2;", unexpected + "';', expecting ')'"),
            ("f(1 + 2 3);", unexpected + "CONSTANT, expecting ')' or ','"),
            ("f(1 2);", unexpected + "CONSTANT, expecting ')' or ','"),
            ("var a = f((1), 2 3);", unexpected + "CONSTANT, expecting ')' or ','"),
            ("f(1,);", unexpected + "')'"),
            ("f(,);", unexpected + "','"),
            # A statement's postfix expression expects its ';'.
            ("f(1) 2;", unexpected + "CONSTANT, expecting ';'"),
            ("var a[2]; a[1] b;", unexpected + "IDENTIFIER, expecting ';'"),
            ("var x; (x) x;", unexpected + "IDENTIFIER, expecting ';'"),
            ("var x; case 1: x++ }", unexpected + "'}', expecting ';'"),
            ("f()", unexpected + "$end, expecting ';'"),
            # A call's only argument, and a declarator's name and initial value, before a stray token.
            ("var x; f(x y);", unexpected + "IDENTIFIER, expecting ')' or ','"),
            ("var x; f(x]", unexpected + "']', expecting ')' or ','"),
            ("var x; f(x++ 1);", unexpected + "CONSTANT, expecting ')' or ','"),
            ("var x; f(x x, 1);", unexpected + "IDENTIFIER, expecting ')' or ','"),
            ("var a[2]; f(a[1] 2, 3);", unexpected + "CONSTANT, expecting ')' or ','"),
            ("var x; f(x, 1 1);", unexpected + "CONSTANT, expecting ')' or ','"),
            ("var x; f(x,);", unexpected + "')'"),
            ("var a = 1 2;", unexpected + "CONSTANT, expecting ',' or ';'"),
            ("var a[2] b;", unexpected + "IDENTIFIER, expecting ',' or ';'"),
            ("var a, = 2;", unexpected + "'=', expecting IDENTIFIER"),
            ("void f(var a b) {}", unexpected + "IDENTIFIER, expecting ')' or ','"),
            ("x = a++ b;", unexpected + "IDENTIFIER, expecting ';'"),
            # After an operator any operand may follow: too many tokens to list.
            ("var b = 1 << ;", unexpected + "';'"),
            ("x = y * * 2;", unexpected + "'*'"),
            ("x = -;", unexpected + "';'"),
        ]
        for code, text in cases:
            with self.subTest(code=code):
                self.assertEqual(failure(code), report(error(1, text)))


class ScannerMessages(unittest.TestCase):
    """A character the scanner drops is an error at its line: the rest is still scanned and lowered,
    and the compile fails with the report. Inside comments nothing is reported."""

    def messages(self, code):
        """The report of a failed compile; the messages of one that succeeded (then expected empty)."""
        failed = failure(code)
        if failed is not None:
            self.assertTrue(failed.startswith("Compilation failed: "), failed)
            return failed[len("Compilation failed: "):]
        _, extra = _ocel_compiler.compile_ocel(code, DEVICE)
        return extra["messages"]

    def test_a_scanner_error_fails_the_compile(self):
        for code in ["#", "var a = 1; #", "var a = 1;\n\U0001F600\n", "var a = 1; */", "/* c */ $"]:
            with self.subTest(code=code):
                self.assertRaises(RuntimeError, _ocel_compiler.compile_ocel, code, DEVICE)
        self.assertEqual(failure("var a = 1;\nvar b = 2; #\n"), report(error(2, "Unexpected character")))

    def test_reported_lines(self):
        tail = "\na = a + 1;\n"
        cases = [
            ("var a = 1; #" + tail, [error(1, "Unexpected character")]),
            ("var a = 1;\n$" + tail, [error(2, "Unexpected character")]),
            ("var a = 1; @ \\ `" + tail, [error(1, "Unexpected character")]),
            ("var a = 1; \x01 \x7f" + tail, [error(1, "Unexpected character")]),
            ("var a = 1; \u00e9" + tail, [error(1, "Unexpected character")]),
            ("var a = 1; #\n#" + tail, [error(1, "Unexpected character"), error(2, "Unexpected character")]),
            ("var a = 1; */" + tail, [error(1, "unexpected token '*/'")]),
            ("var a = 1;*/ #" + tail, [error(1, "unexpected token '*/'"), error(1, "Unexpected character")]),
            # Line feeds inside a block comment count.
            ("var a = 1; /* one\ntwo */ #" + tail, [error(2, "Unexpected character")]),
            # With CR LF line ends a lone carriage return stays inside its line.
            ("var a = 1;\r\n/*\r*/ #\r\na = a + 1;\r\n", [error(2, "Unexpected character")]),
            # Lone carriage returns alone are line ends.
            ("var a = 1;\r\r#\ra = a + 1;\r", [error(3, "Unexpected character")]),
            # Inside comments nothing is reported.
            ("var a = 1; /* # $ @ \\ ` \u00e9 // */" + tail, []),
            ("var a = 1; // # */ /* \u00e9" + tail, []),
            ("/* " + "0b" + ONES(65) + " */ var a = 1;" + tail, []),
            # The text from the apostrophe to the quote before a is a string inside the comment,
            # so the comment ends only at the second star-slash.
            ("var a = 1;\n/* don't */ 'a' */ a = a + 1;\n", []),
            ('var a = 1;\n/* "*/" */ a = a + 1;\n', []),
        ]
        for code, lines in cases:
            with self.subTest(code=code):
                self.assertEqual(self.messages(code), "".join(line + "\n" for line in lines))

    def test_comment_hides_code(self):
        value, _ = folded_value("1 /* + 5 */ + 2")
        self.assertEqual(value, 3)
        value, _ = folded_value("1 // + 5\n + 2")
        self.assertEqual(value, 3)


class NumberLiterals(unittest.TestCase):
    """Every literal is a double afterwards; a var holding it keeps the 32-bit truncation of it."""

    def test_folded_values(self):
        cases = [
            ("0x1F", 31), ("0X1f", 31), ("0b101", 5), ("0B11", 3), ("007", 7), ("08", 8),
            ("1.5 * 2", 3), (".5 * 4", 2), ("5. * 2", 10), ("1e5", 100000), ("1E+5", 100000),
            ("1.5e-3 * 2000", 3), ("5.e3", 5000), ("2.7", 2), ("-2.7", -2),
            # Decimal: 32-bit signed, larger literals keep their low 32 bits while they fit 63 bits.
            ("2147483647", 2147483647), ("2147483648", -2147483648), ("2147483648 + 2147483647", -1),
            ("4294967296", 0), ("4294967298", 2), ("3000000000 + 1294967301", 5),
            ("9223372036854775806", -2), ("9223372036854775808", -1), ("99999999999999999999", -1),
            # Hexadecimal: 32-bit unsigned; up to 16 digits keep the low 32 bits, more read as all ones.
            ("0xFFFFFFFF", -1), ("0xFFFFFFFF - 4294967290.0", 5), ("0x80000000 / 2", 1073741824),
            ("0x100000000", 0), ("0x100000001", 1), ("0x1000000000000005", 5),
            ("0xFFFFFFFFFFFFFFFF - 4294967290.0", 5), ("0x10000000000000005 - 4294967290.0", 5),
            # Binary: 64-bit unsigned, then the nearest double.
            ("0b" + ONES(32) + " - 4294967290.0", 5), ("0b" + ONES(33) + " - 8589934586.0", 5),
            ("0b1" + "0" * 40 + " / 1099511627776.0", 1),
            ("0b" + ONES(64) + " / 4294967296.0 / 4294967296.0", 1),
            # The minus sign is an operator.
            ("-0x10", -16), ("- 5", -5), ("2 -1", 1),
        ]
        for expression, expected in cases:
            with self.subTest(expression=expression):
                self.assertEqual(folded_value(expression), (expected, ""))

    def test_brief_example_of_a_constant_read_into_a_var(self):
        self.assertEqual(folded_value("c", prelude="const c = 0xFFFFFFFF;\n"), (-1, ""))

    def test_values_beyond_32_bits_are_clamped_with_a_warning(self):
        cases = [
            ("0b" + ONES(33), 2147483647, "value 8.58993e+09 is out of range for 32 bits"),
            ("-0b" + ONES(33), -2147483648, "value -8.58993e+09 is out of range for 32 bits"),
            ("0b" + ONES(64), 2147483647, "value 1.84467e+19 is out of range for 32 bits"),
            ("4294967295.0", -1, None),
            ("4294967296.0", 2147483647, "value 4.29497e+09 is out of range for 32 bits"),
        ]
        for expression, expected, warning in cases:
            with self.subTest(expression=expression):
                messages = "" if warning is None else f"Warning (line: 1): {warning}\n"
                self.assertEqual(folded_value(expression), (expected, messages))


if __name__ == "__main__":
    unittest.main()
