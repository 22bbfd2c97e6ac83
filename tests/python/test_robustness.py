"""Bad input of every kind ends in a Python exception with a clear text or in a well-formed result:
never a crash, an abort, a hang, or a failure reported as success. Every request runs in a child
interpreter (robust_harness), so a crash is reported with the input that caused it."""
import os
import random
import re
import stat
import tempfile
import unittest

from robust_harness import CANARY, Case, run_cases

DEVICES = [
    ("CASTRA8", {"samplerate": 2.4e9}),
    ("OMBRELSG4", {}),
    ("VELKOLI", {}),
    ("OMBRELQC", {"sequencer": "qa"}),
]

FAILED = "Compilation failed: "
# Scanner errors are reported and the compilation goes on with the character dropped.
SCANNER_ERRORS = ("Unexpected character", "unexpected token '*/'")
REPORT_LINE = re.compile(r"^(Compiler Error|Warning|Info|Assembler Error)( \(line: -?\d+\))?: ")


def report_errors(report):
    """Error lines of a report other than the scanner's."""
    return [line for line in report.splitlines()
            if line.startswith(("Compiler Error", "Assembler Error")) and not line.endswith(SCANNER_ERRORS)]


# --- what a case may end in -------------------------------------------------------------------

def clean(verdict):
    """A well-formed success or a compile failure that carries its report."""
    kind = verdict[0]
    if kind == "ok":
        errors = report_errors(verdict[2])
        return "success whose report holds errors: %r" % errors[:3] if errors else None
    if kind == "RuntimeError":
        text = verdict[1]
        if not text.startswith(FAILED) or not text[len(FAILED):].strip():
            return "RuntimeError without a report: %r" % text[:300]
        return None
    return "ended in %s: %s" % (kind, verdict[1:])


def fails_with(*needles):
    def check(verdict):
        problem = clean(verdict)
        if problem:
            return problem
        if verdict[0] != "RuntimeError":
            return "compiled, expected a failure with %r (report %r)" % (needles, verdict[2][:300])
        missing = [n for n in needles if n not in verdict[1]]
        return "report lacks %r: %r" % (missing, verdict[1][:600]) if missing else None
    return check


def compiles(verdict):
    problem = clean(verdict)
    if problem:
        return problem
    return None if verdict[0] == "ok" else "failed: %r" % verdict[1][:600]


def raises(text):
    """A request refused before compiling, with exactly this RuntimeError text."""
    def check(verdict):
        if verdict[0] == "RuntimeError" and verdict[1] == text:
            return None
        return "expected RuntimeError %r, got %s" % (text, [str(v)[:300] for v in verdict])
    return check


def type_error(verdict):
    if verdict[0] == "TypeError" and verdict[1]:
        return None
    return "expected TypeError, got %s" % ([str(v)[:300] for v in verdict],)


def refused_or_clean(verdict):
    """An argument that either passes the checks or is refused with a RuntimeError or TypeError text."""
    if verdict[0] in ("RuntimeError", "TypeError") and verdict[1].strip():
        return None
    return clean(verdict)


class RobustTestCase(unittest.TestCase):
    def check_all(self, table, **limits):
        """table: (Case, check) pairs; runs them all, then reports every failing one. `limits`
        (memory_limit, cpu_limit) cap the child, as run_cases takes them."""
        verdicts = run_cases([case for case, _ in table], **limits)
        problems = []
        for (case, check), verdict in zip(table, verdicts):
            if verdict[0] in ("crash", "hang", "malformed"):
                problem = "%s: %s" % (verdict[0], verdict[1])
            else:
                problem = check(verdict)
            if problem:
                problems.append("%s\n    -> %s" % (case.show(), problem))
        if problems:
            self.fail("%d of %d requests went wrong:\n%s" % (len(problems), len(table), "\n".join(problems)))
        return verdicts


def on_devices(label, code, check=clean, timeout=10.0):
    return [(Case("%s on %s" % (label, dev), (code, dev), kw, timeout), check) for dev, kw in DEVICES]


# --- hand-picked programs ---------------------------------------------------------------------

MB = 1 << 20


def repeated(unit, size, head=""):
    return head + unit * ((size - len(head)) // len(unit))


NASTY = [
    ("empty", "", fails_with("nothing to write, empty input")),
    ("blanks", " \t\n\r\n\v\f", fails_with("nothing to write")),
    ("comments only", "// one\n/* two\n three */\n// four", fails_with("nothing to write")),
    ("unterminated block comment", "var a = 1;\n/* never closed\nvar b = 2;", clean),
    ("comment closer alone", "var a = 1; */ a = 2;", clean),
    ("unterminated string", 'string s = "abc;\nvar a = 1;', clean),
    ("unterminated single quote", "string s = 'abc;\n", clean),
    ("two empty single quotes", "string s = '';", clean),
    ("NUL bytes", "var a = 1;\x00\x00 a = a + 1;\x00", clean),
    ("only NUL", "\x00", clean),
    ("NUL inside a string", 'string s = "a\x00b"; var a = 1;', clean),
    ("NUL inside an identifier", "var a\x00b = 1;", clean),
    ("invalid UTF-8", b"var a = 1;\xff\xfe\xc3 a = 2;", clean),
    ("invalid UTF-8 in a string", b'string s = "\xff\xc3"; var a = 1;', clean),
    ("invalid UTF-8 in a message", b'var \xc3 = "\xc3"; var b = "\xff" + 1;', clean),
    ("truncated UTF-8 in a string used as a value", b'string s = "\xe2\x82"; const c = s;', clean),
    ("non-ASCII text", "var \u00e9t\u00e9 = 1; string s = \"\u4e2d\u6587\"; var b = s;", clean),
    ("CR line endings", "var a = 1;\rvar b = a;\r\nvar c = b;\n\r", clean),
    ("only braces", "{}", clean),
    ("lone closer", "}", fails_with("syntax error")),
    ("lone opener", "{", fails_with("syntax error")),
    ("unbalanced parentheses", "var a = ((1);", fails_with("syntax error")),
    ("10000 nested parentheses", "var a = %s1%s;" % ("(" * 10000, ")" * 10000), clean),
    ("10000 nested blocks", "var a = 0;%sa = a + 1;%s" % ("{" * 10000, "}" * 10000), clean),
    ("3000 nested blocks", "var a = 0;%sa = a + 1;%s" % ("{" * 3000, "}" * 3000), clean),
    ("3000 nested ifs", "var a = 0;%sa = 1;" % ("if (a) " * 3000), clean),
    ("3000 nested repeats", "var a = 0;%sa = 1;" % ("repeat (1) " * 3000), clean),
    ("3000 nested whiles", "var a = 0;%sa = 1;" % ("while (a) " * 3000), clean),
    ("20000 unary minus", "var a = 1; a = %sa;" % ("-" * 20000), clean),
    ("20000 logical not", "var a = 1; a = %sa;" % ("!" * 20000), clean),
    ("20000 nested ternaries", "var a = 1; a = %s1;" % ("a ? 1 : " * 20000), clean),
    ("9000 nested calls", "var a = %s1%s;" % ("abs(" * 9000, ")" * 9000), clean),
    ("100000-term sum of a var", "var a = 1; a = %s;" % "+".join(["a"] * 100000), clean),
    ("100000-term sum of constants", "const c = %s;" % "+".join(["1"] * 100000), clean),
    ("100000-term mixed expression", "var a = 1; a = %s;" % "".join(
        "a%s" % op for op in ["+", "*", "-", "|", "&", "^", "<<"] * 14285) + "1;", clean),
    ("100000 assignments in a chain", "var a; a = %s1;" % ("a = " * 100000), clean),
    ("100000 arguments", "var a = max(%s);" % ",".join(["1"] * 100000), clean),
    ("huge decimal", "var a = %s;" % ("9" * 5000), clean),
    ("huge hexadecimal", "var a = 0x%s;" % ("f" * 5000), clean),
    ("huge binary", "var a = 0b%s;" % ("1" * 5000), fails_with("out of range for 64 bits")),
    ("overlong fraction", "const c = 0.%s1; var a = c;" % ("0" * 5000), clean),
    ("overlong exponent", "const c = 1e%s; var a = c;" % ("9" * 5000), clean),
    ("tiny exponent", "const c = 1e-%s; var a = c;" % ("9" * 5000), clean),
    ("infinite constant", "const c = 1e308 * 10; var a = c; a = a + c;", clean),
    ("not a number", "const c = (1e308 * 10) - (1e308 * 10); var a = c; a = a * c;", clean),
    ("const division by zero", "const c = 1 / 0;", fails_with("division by zero")),
    ("const modulo by zero", "const c = 5 % 0;", fails_with("division by zero")),
    ("cvar division by zero", "cvar c = 1; c = c / (c - 1);", clean),
    ("var division by zero", "var a = 1; a = a / 0;", clean),
    ("var modulo by zero", "var a = 1; a = a % 0;", clean),
    ("shift by huge amounts", "const c = 1 << 100000; const d = 1 >> -5; var a = 1; a = a << 1000; a = a >> -1;",
     clean),
    ("recursion of a user function", "var f(var x) { return f(x); }\nvar a = f(1);", clean),
    ("mutual recursion", "var g(var x);\nvar f(var x) { return g(x); }\nvar g(var x) { return f(x); }\n"
                         "var a = f(1);", clean),
    ("recursive main", "void main() { main(); }", clean),
    ("deep chain of user functions", "".join("const f%d(const x) { return f%d(x) + 1; }\n" % (i, i - 1)
                                             for i in range(1, 300)).replace("f0(x)", "x")
     + "var a = f299(1);", clean),
    ("unknown function", "var a = nosuch(1, 2);", clean),
    ("unknown function as statement", "nosuch();", clean),
    ("calling a variable", "var a = 1; a(2);", clean),
    ("calling a constant", "var a = 5(2);", clean),
    ("calling a string", 'var a = "f"(2);', clean),
    ("function redefinition", "void f() {}\nvoid f() {}\nf();", clean),
    ("function named like a built-in", "var abs(var x) { return x; }\nvar a = abs(1);", clean),
    ("parameter without name", "var f(var) { return 1; }\nvar a = f(1);", clean),
    ("too many arguments", "var f(var x) { return x; }\nvar a = f(1, 2, 3);", clean),
    ("too few arguments", "var f(var x, var y) { return x; }\nvar a = f();", clean),
    ("return outside a function", "return 5;", clean),
    ("break and continue outside loops", "break; continue;", clean),
    ("void variable", "void v = 1;", clean),
    ("array declarator", "var a[3] = 1; var b[] = 2;", clean),
    ("index of a var", "var a = 1; var b = a[0];", clean),
    ("index of a constant", "var b = 5[2];", clean),
    ("index with a var", "wave w = vect(1, 2, 3); var i = 1; var b = w[i];", clean),
    ("negative index", "wave w = vect(1, 2, 3); const c = w[-1];", clean),
    ("huge index", "wave w = vect(1, 2, 3); const c = w[1e300];", clean),
    ("NaN index", "wave w = vect(1, 2, 3); const c = w[(1e308*10)-(1e308*10)];", clean),
    ("write to a constant", "const c = 1; c = 2; c++;", clean),
    ("assign to an expression", "var a = 1; (a + 1) = 2; 5 = a; a++ = 1;", clean),
    ("increment of a literal", "5++; ++5; \"s\"--;", clean),
    ("undeclared use", "a = b + c;", clean),
    ("self-referencing declaration", "var a = a + 1;", clean),
    ("switch on a string", 'string s = "a"; switch (s) { case 1: var x = 1; }', clean),
    ("switch without cases", "var a = 1; switch (a) { }", clean),
    ("duplicate cases", "var a = 1; switch (a) { case 1: a = 2; case 1: a = 3; default: a = 4; default: a = 5; }",
     clean),
    ("switch on a constant with computed labels",
     'const k = 6; switch (6) { case 1+1: 0; case k: 1; case -1: 2; case "": 3; case x: 4; default: 5; }', clean),
    ("switch on a var with one computed label", "var v = 1; switch (v) { case 1+1: v = 0; }", clean),
    ("case with a var", "var a = 1; switch (a) { case a: a = 2; }", clean),
    ("case outside a switch", "case 1: var a = 1;", clean),
    ("default outside a switch", "default: var a = 1;", clean),
    ("repeat with a huge count", "var a; repeat (1e12) { a++; }", clean),
    ("repeat with a negative count", "repeat (-1) { }", clean),
    ("repeat with NaN", "repeat ((1e308*10)-(1e308*10)) { }", clean),
    ("repeat with a string", 'repeat ("x") { }', clean),
    ("repeat with a wave", "wave w = vect(1); repeat (w) { }", clean),
    ("cvar loop beyond the unroll limit", "cvar i; for (i = 0; i < 1e9; i++) { }", clean),
    ("cvar while that never ends", "cvar i = 0; while (i < 10) { }", clean),
    ("const infinite loop", "while (1) { }", clean),
    ("var loop", "var i; for (i = 0; i < 1e9; i++) { }", clean),
    ("for with a wave condition", "wave w = vect(1); for (; w; ) { }", clean),
    ("if on a wave", "wave w = vect(1); if (w) { var a = 1; }", clean),
    ("if on a string", 'if ("x") { var a = 1; }', clean),
    ("wave arithmetic with strings", 'wave w = vect(1, 2); w = w + "x"; w = w * "y";', clean),
    ("wave of unequal lengths", "wave w = vect(1, 2) + vect(1, 2, 3); wave v = vect(1) * vect(1, 2);", clean),
    ("wave from huge vect", "wave w = vect(%s);" % ",".join(["0.5"] * 20000), clean),
    ("wave divided", "wave w = vect(1, 2); w = w / 0; w = 1 / w; w = w % 2;", clean),
    ("string arithmetic", 'string s = "a"; s = s + s; s = s - s; s = s * 2; s = -s; s = !s; s++;', clean),
    ("string concatenation growth", 'string s = "ab"; cvar i; for (i = 0; i < 12; i++) { s = s + s; }', clean),
    ("string compare", 'string s = "a"; var a = s == "a"; var b = s < "b";', clean),
    ("conditional with mixed kinds", 'var a = 1; var b = a ? "x" : 2; wave w = a ? vect(1) : vect(2);', clean),
    ("compound assignments on every kind",
     'var a = 1; const c = 2; cvar v = 3; string s = "s"; wave w = vect(1);\n'
     + "".join("%s %s %s;\n" % (x, op, y) for x in "acvsw" for op in
               ["+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="] for y in "acvsw"), clean),
    ("declaration lists", "var a = 1, b, c = a; const d = 1, e = d; cvar f, g = 2;", clean),
    ("declarations in odd places", "if (1) var a = 1; while (0) const c = 1; for (var i = 0; i < 2; i++) var b;",
     clean),
    ("missing semicolons", "var a = 1\nvar b = 2\n", fails_with("syntax error")),
    ("stray else", "else { }", fails_with("syntax error")),
    ("stray while", "do { } ;", fails_with("syntax error")),
    ("statements after main", "void main() { var a = 1; }\nvar b = 2;", clean),
    ("two mains", "void main() { var a = 1; }\nvoid main() { var b = 2; }", clean),
    ("main with parameters", "void main(var x) { var a = x; }", clean),
    ("main returning a value", "var main() { return 1; }", clean),
    ("function defined inside a block", "{ void f() { } }", fails_with("syntax error")),
    ("math on bad arguments", "const a = sqrt(-1); const b = log(0); const c = acos(5); const d = pow(); "
                              "const e = max(); const f = sqrt(1, 2); const g = sqrt(\"x\");", clean),
    ("waveform functions on bad arguments",
     "wave a = sine(-5, 1, 0, 1); wave b = gauss(1e12, 1, 0); wave c = zeros(0); wave d = ones(1e300); "
     "wave e = zeros(); wave f = ramp(\"x\", 1, 2); wave g = join(); wave h = marker(-1, 1);", clean),
    ("waveform functions on huge lengths", "wave a = zeros(1e9); wave b = randomUniform(2e9);", clean),
    ("play on bad arguments", 'playWave(); playWave(1); playWave("nosuchfile"); playWave(1, 2, 3, 4, 5, 6);',
     clean),
    ("built-ins on bad arguments",
     'wait(-1); wait(1e300); wait("x"); setTrigger(); setTrigger(1e300); waitDigTrigger(99); '
     'setUserReg(99999, 1); getUserReg(-1); randomSeed("x"); setInt("no/such/node", 1); '
     'setDouble("oscs/0/freq", "x"); setDIO(); executeTableEntry(-5); assignWaveIndex();', clean),
]

# Ten megabytes of text in a few shapes; each must end within its time, whatever the result.
BIG = [
    ("10 MB of empty statements", repeated(";\n", 10 * MB), clean),
    ("10 MB of empty blocks", repeated("{}\n", 10 * MB), clean),
    ("10 MB of one comment", "//" + "x" * (10 * MB), clean),
    ("10 MB of cvar updates", repeated("b = b + 1;\n", 10 * MB, "cvar b = 0;\n"), clean),
    ("10 MB string literal", 'string s = "%s"; var a = 1;' % ("x" * (10 * MB)), clean),
    ("10 MB identifier", "var %s = 1;" % ("x" * (10 * MB)), clean),
    ("10 MB of NUL bytes", "\x00" * (10 * MB), clean),
]

BIG_SLOW = [
    ("1 MB of distinct constants", "".join("const c%d = %d;\n" % (i, i) for i in range(MB // 20)), clean),
    ("1 MB of var updates", repeated("a = a + 1;\n", MB, "var a = 0;\n"), clean),
    ("1 MB of distinct errors", "".join("x%d = 1;\n" % i for i in range(MB // 10)), fails_with("unknown")),
    # Past half the length at which lowering stops, the room made for the plays still to come
    # once fell short of the room asked for, and the list was regrown at every play.
    ("2 MB of plays", repeated("playWave(w);\n", 2 * MB, "wave w = gauss(256, 128, 32);\n"),
     fails_with("program is too large to fit into memory")),
]


class HandPickedPrograms(RobustTestCase):
    def test_nasty_programs_on_every_device(self):
        table = []
        for label, code, check in NASTY:
            table += on_devices(label, code, check)
        self.check_all(table)

    def test_ten_megabytes_of_text(self):
        table = []
        for label, code, check in BIG:
            table.append((Case(label, (code, "OMBRELSG4"), {}, timeout=20.0), check))
        self.check_all(table)

    def test_a_megabyte_of_statements_that_grow_tables(self):
        table = []
        for label, code, check in BIG_SLOW:
            table.append((Case(label, (code, "OMBRELSG4"), {}, timeout=15.0), check))
        self.check_all(table)

    # Hundreds of thousands of report lines, each checked against the earlier ones for a repeat.
    def test_the_same_error_on_three_megabytes_of_lines(self):
        code = repeated("x = 1;\n", 3 * MB)
        self.check_all([(Case("3 MB of the same error", (code, "OMBRELSG4"), {}, timeout=12.0),
                         fails_with("unknown variable 'x'"))])

    # A compile-time switch of one case selects it by its label: a named, computed or string label
    # must be reported, not read as a number literal.
    def test_compile_time_switch_with_a_single_case_of_any_label(self):
        table = []
        for label in ["a", "k", "c", "1+1", "-1", "(2)", '""', '"x"', "abs(6)"]:
            code = 'const k = 6;\ncvar c = 6;\nswitch (6) {\n  case %s: 0;\n}\n' % label
            table += on_devices("switch (6) with the one label %s" % label, code)
        self.check_all(table)

    def test_bad_input_leaves_no_trace_in_later_compiles(self):
        """The canary program compiles to the same image before and after a run of bad programs."""
        canaries = [(Case("canary on " + dev, (CANARY, dev), kw), compiles) for dev, kw in DEVICES]
        table = list(canaries)
        for label, code, check in NASTY[::3]:
            table += on_devices(label, code, check)
        table += [(Case("again " + c.label, c.args, c.kwargs), chk) for c, chk in canaries]
        verdicts = self.check_all(table)
        n = len(canaries)
        for before, after, (case, _) in zip(verdicts[:n], verdicts[-n:], canaries):
            with self.subTest(case.label):
                self.assertEqual(before, after)


# --- every operator with every kind of operand ------------------------------------------------

OPERAND_DECLS = ('var v = 3;\nconst k = 2;\ncvar c = 5;\nstring s = "txt";\nwave w = vect(0.5, -0.5, 0.25, 1);\n'
                 "wave z = zeros(32);\n")
OPERANDS = ["v", "k", "c", "s", "w", "z", "0", "1.5", '"lit"', "-1", "0x7fffffff", "1e300"]
BINARY = ["+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=", "==", "!=", "&", "^", "|", "&&", "||"]
ASSIGNING = ["=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="]
UNARY = ["-", "+", "~", "!", "++", "--"]


class OperatorsOnEveryOperand(RobustTestCase):
    def test_binary_unary_and_assigning_operators(self):
        table = []
        for dev, kw in DEVICES[:2]:
            for op in BINARY:
                for lhs in OPERANDS:
                    body = "".join("var r%d = %s %s %s;\ncvar q%d = %s %s %s;\n" % (i, lhs, op, rhs, i, lhs, op, rhs)
                                   for i, rhs in enumerate(OPERANDS))
                    # One statement per program as well, so one error cannot hide the next.
                    table.append((Case("%s %s x on %s" % (lhs, op, dev), (OPERAND_DECLS + body, dev), kw), clean))
                    for rhs in OPERANDS:
                        table.append((Case("%s %s %s on %s" % (lhs, op, rhs, dev),
                                           (OPERAND_DECLS + "var r = %s %s %s;\n" % (lhs, op, rhs), dev), kw),
                                      clean))
            for op in ASSIGNING:
                for lhs in OPERANDS:
                    for rhs in OPERANDS:
                        code = OPERAND_DECLS + "%s %s %s;\n" % (lhs, op, rhs)
                        table.append((Case("%s %s %s on %s" % (lhs, op, rhs, dev), (code, dev), kw), clean))
            for op in UNARY:
                for x in OPERANDS:
                    code = OPERAND_DECLS + "var r = %s%s;\n%s%s;\n" % (op, x, x, op if op in ("++", "--") else "")
                    table.append((Case("%s%s on %s" % (op, x, dev), (code, dev), kw), clean))
            for x in OPERANDS:
                for y in OPERANDS:
                    code = OPERAND_DECLS + "var r = %s ? %s : %s;\nvar t = %s[%s];\n" % (x, y, x, x, y)
                    table.append((Case("%s ? %s and %s[%s] on %s" % (x, y, x, y, dev), (code, dev), kw), clean))
        self.check_all(table)


# --- keywords in the wrong place --------------------------------------------------------------

KEYWORDS = ["const", "cvar", "string", "var", "void", "wave", "break", "case", "continue", "default", "do",
            "else", "for", "if", "repeat", "return", "switch", "while"]
SLOTS = [
    "{K}", "{K};", "var {K} = 1;", "var a = {K};", "var a = 1 + {K};", "{K} = 1;", "void {K}() {{ }}",
    "var f(var {K}) {{ return 1; }}", "var a = abs({K});", "if ({K}) {{ }}", "while ({K}) {{ }}",
    "for ({K}; {K}; {K}) {{ }}", "switch ({K}) {{ case {K}: }}", "repeat ({K}) {{ }}", "{K} {K} {K};",
    "var a; a.{K} = 1;", "{{ {K} }}", "var a = ({K});", "wave w = vect(1); const c = w[{K}];",
]


class KeywordsInWrongPlaces(RobustTestCase):
    def test_every_keyword_in_every_slot(self):
        table = []
        for n, slot in enumerate(SLOTS):
            for kw_name in KEYWORDS:
                dev, kw = DEVICES[n % len(DEVICES)]
                code = slot.format(K=kw_name)
                table.append((Case("keyword %r in %r" % (kw_name, slot), (code, dev), kw), clean))
        self.check_all(table)


# --- random programs from the grammar ---------------------------------------------------------

BUILTINS = ["playWave", "playZero", "wait", "waitWave", "setTrigger", "waitDigTrigger", "setUserReg", "getUserReg",
            "randomSeed", "getDIO", "setDIO", "assignWaveIndex", "executeTableEntry", "setInt", "setDouble",
            "resetOscPhase", "getDigTrigger", "info", "error", "zeros", "ones", "sine", "gauss", "vect", "join",
            "marker", "ramp", "rect", "scale", "add", "cut", "flip", "abs", "sqrt", "max", "pow", "log", "nosuch",
            "playWaveIndexed", "prefetch", "waitCntTrigger", "setSinePhase", "playHold", "randomGauss",
            "placeholder", "interleave", "circshift", "filter", "lfsrGaloisMarker"]
TYPES = ["var", "const", "cvar", "string", "wave"]


class ProgramGenerator:
    """Random programs of the language's grammar, mostly well-formed, of bounded size and depth.
    Loops with compile-time conditions are kept to small counts so a program's own work stays small."""

    def __init__(self, rng):
        self.rng = rng
        self.names = []
        self.functions = []

    def literal(self):
        r = self.rng
        return r.choice([
            lambda: str(r.randint(0, 9)), lambda: str(r.randint(-2**40, 2**40)), lambda: "0x%x" % r.getrandbits(36),
            lambda: "0b" + "".join(r.choice("01") for _ in range(r.randint(1, 70))),
            lambda: "%g" % r.uniform(-1e6, 1e6), lambda: r.choice(["1e308", "1e-320", "0.0", ".5", "5.", "1e3"]),
            lambda: '"%s"' % "".join(r.choice("ab_ .%\\") for _ in range(r.randint(0, 6))),
        ])()

    def name(self):
        if self.names and self.rng.random() < 0.85:
            return self.rng.choice(self.names)
        return self.rng.choice(["x", "undefined_name", "AWG_CHAN1", "DEVICE_SAMPLE_RATE", "main"])

    def call(self, depth):
        r = self.rng
        if self.functions and r.random() < 0.3:
            fname, arity = r.choice(self.functions)
            n = max(0, arity + r.choice([0, 0, 0, -1, 1]))
        else:
            fname, n = r.choice(BUILTINS), r.randint(0, 4)
        return "%s(%s)" % (fname, ", ".join(self.expr(depth + 1) for _ in range(n)))

    def expr(self, depth=0):
        r = self.rng
        if depth >= 4 or r.random() < 0.3:
            return self.literal() if r.random() < 0.4 else self.name()
        choice = r.randrange(9)
        if choice == 0:
            return "(%s %s %s)" % (self.expr(depth + 1), r.choice(BINARY), self.expr(depth + 1))
        if choice == 1:
            return "%s%s" % (r.choice(["-", "+", "~", "!"]), self.expr(depth + 1))
        if choice == 2:
            return "%s ? %s : %s" % (self.expr(depth + 1), self.expr(depth + 1), self.expr(depth + 1))
        if choice == 3:
            return self.call(depth)
        if choice == 4:
            return "%s[%s]" % (self.name(), self.expr(depth + 1))
        if choice == 5:
            return "%s%s" % (self.name(), r.choice(["++", "--"])) if r.random() < 0.5 else \
                "%s%s" % (r.choice(["++", "--"]), self.name())
        if choice == 6:
            return "(%s %s %s)" % (self.name(), r.choice(ASSIGNING), self.expr(depth + 1))
        return "%s %s %s" % (self.expr(depth + 1), r.choice(BINARY), self.expr(depth + 1))

    def declaration(self, depth):
        r = self.rng
        n = "n%d" % len(self.names)
        text = "%s %s" % (r.choice(TYPES), n)
        if r.random() < 0.8:
            text += " = " + self.expr(depth + 1)
        self.names.append(n)
        return text + ";"

    def block(self, depth):
        return "{\n%s}" % "".join(self.statement(depth + 1) + "\n" for _ in range(self.rng.randint(0, 3)))

    def statement(self, depth=0):
        r = self.rng
        if depth >= 4:
            return self.expr(depth) + ";"
        choice = r.randrange(16)
        if choice < 3:
            return self.declaration(depth)
        if choice < 6:
            return self.expr(depth) + ";"
        if choice == 6:
            text = "if (%s) %s" % (self.expr(depth + 1), self.block(depth))
            return text + (" else " + self.block(depth) if r.random() < 0.5 else "")
        if choice == 7:
            cases = "".join("case %s: %s\n" % (self.literal() if r.random() < 0.8 else self.name(),
                                                self.statement(depth + 1)) for _ in range(r.randint(0, 3)))
            if r.random() < 0.5:
                cases += "default: %s\n" % self.statement(depth + 1)
            return "switch (%s) {\n%s}" % (self.expr(depth + 1), cases)
        if choice == 8:
            i = "i%d" % len(self.names)
            kind = r.choice(["var", "cvar"])
            bound = r.randint(0, 3) if kind == "cvar" else self.expr(depth + 1)
            return "for (%s %s = 0; %s < %s; %s++) %s" % (kind, i, i, bound, i, self.block(depth))
        if choice == 9:
            return "while (%s) %s" % (self.name() if r.random() < 0.7 else self.expr(depth + 1), self.block(depth))
        if choice == 10:
            return "do %s while (%s);" % (self.block(depth), self.name())
        if choice == 11:
            return "repeat (%s) %s" % (r.choice(["0", "1", "3", self.name(), self.expr(depth + 1)]), self.block(depth))
        if choice == 12:
            return r.choice(["return;", "return %s;" % self.expr(depth + 1), "break;", "continue;", ";"])
        if choice == 13:
            return self.block(depth)
        return self.call(depth) + ";"

    def function(self):
        r = self.rng
        fname = "fn%d" % len(self.functions)
        params = ["%s p%d_%d" % (r.choice(TYPES), len(self.functions), k) for k in range(r.randint(0, 3))]
        saved = list(self.names)
        self.names += [p.split()[1] for p in params]
        body = "".join(self.statement(1) + "\n" for _ in range(r.randint(0, 4)))
        if r.random() < 0.7:
            body += "return %s;\n" % self.expr(1)
        self.names = saved
        self.functions.append((fname, len(params)))
        rtype = r.choice(TYPES + ["void"])
        return "%s %s(%s) {\n%s}\n" % (rtype, fname, ", ".join(params), body)

    def program(self):
        r = self.rng
        parts = [self.declaration(0) for _ in range(r.randint(0, 4))]
        for _ in range(r.randint(0, 3)):
            parts.append(self.function())
        parts += [self.statement(0) for _ in range(r.randint(1, 8))]
        if r.random() < 0.3:
            parts.append("void main() {\n%s\n}" % self.statement(1))
        return "\n".join(parts) + "\n"


class TypedProgramGenerator:
    """Random programs that mostly compile: names are declared before use and operands fit their
    operators, so the requests reach the back end (optimiser, prefetch, assembler, image)."""

    def __init__(self, rng):
        self.rng = rng
        self.vars = []
        self.consts = []
        self.waves = []
        self.calls = []
        self.count = 0
        self.runtime = 0  # depth of run-time loops and branches around the current statement

    def fresh(self, prefix):
        self.count += 1
        return "%s%d" % (prefix, self.count)

    def const_expr(self, depth=0):
        r = self.rng
        if depth >= 2 or r.random() < 0.4:
            return r.choice(self.consts) if self.consts and r.random() < 0.5 else str(r.randint(0, 40))
        return "(%s %s %s)" % (self.const_expr(depth + 1), r.choice(["+", "-", "*", "&", "|", "<<", ">>", "%"]),
                               str(r.randint(1, 7)))

    def var_expr(self, depth=0):
        r = self.rng
        if depth >= 3 or r.random() < 0.35:
            names = self.vars + self.calls
            return r.choice(names) if names and r.random() < 0.7 else self.const_expr(2)
        op = r.choice(["+", "-", "*", "<<", ">>", "&", "|", "<", ">", "==", "!=", "<=", ">=", "&&", "||"])
        if op in ("*", "<<", ">>"):
            return "(%s %s %s)" % (self.var_expr(depth + 1), op, r.randint(0, 3))
        if r.random() < 0.2:
            return "%s(%s)" % (r.choice(["-", "!"]), self.var_expr(depth + 1))
        return "(%s %s %s)" % (self.var_expr(depth + 1), op, self.var_expr(depth + 1))

    def wave_expr(self):
        r = self.rng
        n = 32 * r.randint(1, 8)
        return r.choice([
            "zeros(%d)" % n, "ones(%d)" % n, "sine(%d, 1, 0, %d)" % (n, r.randint(1, 4)),
            "gauss(%d, %d, %d)" % (n, n // 2, n // 8), "vect(%s)" % ", ".join("0.5" for _ in range(16)),
            "ramp(%d, 0, 1)" % n,
        ] + (["%s + %s" % (r.choice(self.waves), r.choice(self.waves)), "join(%s, %s)" % (
            r.choice(self.waves), r.choice(self.waves))] if self.waves else []))

    def declaration(self):
        r = self.rng
        kind = r.choice(["var", "var", "const", "wave"])
        if kind == "var":
            name = self.fresh("v")
            text = "var %s = %s;" % (name, self.var_expr())
            self.vars.append(name)
        elif kind == "const":
            name = self.fresh("k")
            text = "const %s = %s;" % (name, self.const_expr())
            self.consts.append(name)
        else:
            name = self.fresh("w")
            text = "wave %s = %s;" % (name, self.wave_expr())
            self.waves.append(name)
        return text

    def block(self, depth):
        saved = (list(self.vars), list(self.consts), list(self.waves))
        body = "".join("  " * depth + self.statement(depth + 1) + "\n" for _ in range(self.rng.randint(1, 3)))
        self.vars, self.consts, self.waves = saved
        return "{\n%s}" % body

    def statement(self, depth=0):
        r = self.rng
        target = r.choice(self.vars) if self.vars else None
        choice = r.randrange(12) if depth < 3 else r.choice([0, 1, 2])
        if choice == 0 or target is None:
            return self.declaration()
        if choice == 1:
            return "%s %s %s;" % (target, r.choice(["=", "+=", "-=", "|=", "&="]), self.var_expr())
        if choice == 2:
            return r.choice(["%s++;" % target, "--%s;" % target, "wait(%s);" % self.const_expr(),
                             "setUserReg(%d, %d);" % (r.randint(0, 15), r.randint(0, 99)),
                             "%s = getUserReg(%d);" % (target, r.randint(0, 15)), "waitWave();",
                             "playWave(%s);" % (r.choice(self.waves) if self.waves else self.wave_expr()),
                             "playZero(%d);" % (32 * r.randint(1, 20)), "setTrigger(%d);" % r.randint(0, 1)])
        if choice == 7:  # a small count: the body is lowered once per repetition
            return "repeat ((%s) %% 4) %s" % (self.const_expr(), self.block(depth))
        if choice == 9 and not self.runtime:
            i = self.fresh("c")
            return "cvar %s; for (%s = 0; %s < %d; %s++) %s" % (i, i, i, r.randint(0, 3), i, self.block(depth))
        if choice in (9, 11):
            return self.block(depth)
        self.runtime += 1
        try:
            if choice in (3, 4):
                text = "if (%s) %s" % (self.var_expr(), self.block(depth))
                return text + (" else " + self.block(depth) if r.random() < 0.5 else "")
            if choice == 5:
                return "while (%s) %s" % (target, self.block(depth))
            if choice == 6:
                i = self.fresh("i")
                return "for (var %s = 0; %s < %s; %s++) %s" % (i, i, r.randint(1, 9), i, self.block(depth))
            if choice == 8:
                cases = "".join("case %d: %s\n" % (n, self.statement(depth + 1)) for n in range(r.randint(1, 3)))
                return "switch (%s) {\n%sdefault: %s\n}" % (target, cases, self.statement(depth + 1))
            return "do %s while (%s);" % (self.block(depth), target)
        finally:
            self.runtime -= 1

    def program(self):
        r = self.rng
        head = ""
        parts = [self.declaration() for _ in range(r.randint(1, 3))]
        if r.random() < 0.3:
            head = "var twice(var x) {\n  return x + x;\n}\n"
            self.calls.append("twice(%s)" % (self.vars[0] if self.vars else "1"))
        parts += [self.statement() for _ in range(r.randint(1, 6))]
        if r.random() < 0.3:
            return head + "void main() {\n%s\n}\n" % "\n".join(parts)
        return head + "\n".join(parts) + "\n"


WELL_FORMED = [
    "var a = 1;\nwhile (a) {\n  a = a - 1;\n}\n",
    "const n = 4;\ncvar i;\nvar s = 0;\nfor (i = 0; i < n; i++) {\n  s = s + i;\n}\n",
    "var f(var x) {\n  return x + 1;\n}\nvar a = f(2);\nif (a > 2) {\n  a = 0;\n} else {\n  a = 1;\n}\n",
    "var a = 2;\nswitch (a) {\n  case 1: a = 3;\n  case 2: a = 4;\n  default: a = 5;\n}\n",
    "wave w = vect(0.5, -0.5, 0.5, -0.5);\nplayWave(w);\nwaitWave();\n",
    'string s = "name";\nvar a = 3;\nrepeat (3) {\n  a += 2;\n}\ndo {\n  a--;\n} while (a);\n',
    "void main() {\n  var a = getUserReg(0);\n  setUserReg(1, a << 2);\n}\n",
]


def mutants(rng, text, count):
    """Truncations and byte flips of a program, as bytes."""
    data = text.encode()
    out = []
    for _ in range(count):
        if rng.random() < 0.4:
            out.append(data[:rng.randrange(len(data) + 1)])
        else:
            b = bytearray(data)
            for _ in range(rng.randint(1, 4)):
                pos = rng.randrange(len(b))
                b[pos] = rng.choice([rng.randrange(256), ord(rng.choice("{}();,=+-*/\"'\\ \n0x"))])
            out.append(bytes(b))
    return out


class RandomPrograms(RobustTestCase):
    def test_generated_programs(self):
        rng = random.Random(20240611)
        table = []
        for n in range(400):
            code = ProgramGenerator(rng).program()
            dev, kw = DEVICES[n % len(DEVICES)]
            # A generated loop may run to the unroll limit (131072 passes) with a function call that
            # reports errors in its body, which takes seconds of real work; a hang still shows.
            table.append((Case("generated program #%d on %s" % (n, dev), (code, dev), kw, timeout=20.0), clean))
        self.check_all(table)

    def test_generated_programs_that_mostly_compile(self):
        rng = random.Random(5)
        table = []
        for n in range(300):
            code = TypedProgramGenerator(rng).program()
            dev, kw = DEVICES[n % len(DEVICES)]
            table.append((Case("typed program #%d on %s" % (n, dev), (code, dev), kw), clean))
        self.check_all(table)

    def test_truncated_and_flipped_programs(self):
        rng = random.Random(77)
        sources = (WELL_FORMED + [ProgramGenerator(rng).program() for _ in range(10)]
                   + [TypedProgramGenerator(rng).program() for _ in range(10)])
        table = []
        for s, text in enumerate(sources):
            for m, data in enumerate(mutants(rng, text, 15)):
                dev, kw = DEVICES[(s + m) % len(DEVICES)]
                table.append((Case("mutant %d of source %d on %s" % (m, s, dev), (data, dev), kw), clean))
        self.check_all(table)


# --- arguments --------------------------------------------------------------------------------

JSON_VALUES = [None, True, False, 0, -1, 1, 2**31, 2**63, 2**64, 10**30, -2**63 - 1, 0.0, -0.0, 1.5, 2.4e9,
               1e308, float("inf"), float("-inf"), float("nan"), "", "qa", "sg", "auto", "QA", "x" * 100000,
               "\x00", "a\x00b", "\u00e9\u4e2d", "\udcff", [], [1, "a"], {}, {"a": [None]}, [[[[[[[[[[[[]]]]]]]]]]]],
               [[]] * 1000]
KEYS = ["sequencer", "samplerate", "filename", "wavepath", "pipeliner", "waveforms", "unknownkey"]

# Precise refusals the argument checks give.
REFUSALS = [
    (("", "OMBRELSG4"), {"sequencer": 1}, "'sequencer' must be one of 'qa', 'sg', or 'auto'."),
    (("", "OMBRELSG4"), {"sequencer": None}, "'sequencer' must be one of 'qa', 'sg', or 'auto'."),
    (("", "CASTRA8"), {"samplerate": "2.4e9"}, "'samplerate' must be a floating point value."),
    (("", "CASTRA8"), {}, "'samplerate' is mandatory for CASTRA."),
    (("", "CASTRA8"), {"samplerate": None}, "'samplerate' must be a floating point value."),
    (("", "CASTRA8"), {"samplerate": float("inf")}, "Sequencer keyword arguments must be a valid JSON object."),
    (("", "OMBRELSG4"), {"samplerate": 2.4e9}, "'samplerate' is relevant for CASTRA only."),
    (("", "OMBRELSG4"), {"filename": 5}, "'filename' must be a valid string."),
    (("", "OMBRELSG4"), {"wavepath": None}, "'wavepath' must be a string."),
    (("", "OMBRELSG4"), {"pipeliner": "yes"}, "'pipeliner' must be a boolean."),
    (("", "OMBRELSG4"), {"waveforms": 5}, "'waveforms' must be a string."),
    (("", "OMBRELSG4", "", 2147483648), {}, "narrowing_error"),
    (("", "OMBRELSG4", "", 2**63), {}, "narrowing_error"),
    (("", ""), {}, "Unsupported device or sequencer type (, sequencer: auto)."),
    (("", "NOSUCH"), {}, "Unsupported device or sequencer type (unknown, sequencer: auto)."),
    (("", "OMBRELQC"), {}, "Unsupported device or sequencer type (OMBRELQC, sequencer: auto)."),
]


class Iterable:
    def __init__(self, items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


def nested_list(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


class Deep:
    """Stands for a list nested `depth` deep, built in the child: too deep to be pickled itself."""

    def __init__(self, depth):
        self.depth = depth

    def __reduce__(self):
        return nested_list, (self.depth,)


class RaisingIterable:
    def __iter__(self):
        yield "VQ"
        raise KeyError("stop")


def raised(kind, text):
    """The exception an argument raised itself while it was read, passed on as it is."""
    def check(verdict):
        if list(verdict) == ["other" if kind not in ("RuntimeError", "TypeError") else kind,
                             text if kind in ("RuntimeError", "TypeError") else "%s: %s" % (kind, text)]:
            return None
        return "expected %s %r, got %s" % (kind, text, [str(v)[:300] for v in verdict])
    return check


class Arguments(RobustTestCase):
    def test_arguments_that_raise_while_they_are_read(self):
        circular = []
        circular.append(circular)
        table = [
            (Case("circular keyword", (CANARY, "OMBRELSG4"), {"x": circular}),
             raised("ValueError", "Circular reference detected")),
            (Case("keyword nested 100 deep", (CANARY, "OMBRELSG4"), {"x": Deep(100)}), refused_or_clean),
            (Case("keyword nested 5000 deep", (CANARY, "OMBRELSG4"), {"x": Deep(5000)}), refused_or_clean),
            (Case("keyword nested 500000 deep", (CANARY, "OMBRELSG4"), {"x": Deep(500000)}), refused_or_clean),
            (Case("options iterator that raises", (CANARY, "OMBRELSG4", RaisingIterable()), {}),
             raised("KeyError", "'stop'")),
        ]
        self.check_all(table)


    def test_every_json_kind_for_every_keyword(self):
        table = []
        for key in KEYS:
            for n, value in enumerate(JSON_VALUES):
                dev, kw = DEVICES[n % len(DEVICES)]
                kwargs = dict(kw)
                kwargs[key] = value
                if key == "waveforms" and isinstance(value, str) and value:
                    continue  # file names: see WaveformFiles
                table.append((Case("%s=%r" % (key, value), (CANARY, dev), kwargs), refused_or_clean))
        self.check_all(table)

    def test_precise_refusals(self):
        self.check_all([(Case("refusal %d" % n, args, kwargs), raises(text))
                        for n, (args, kwargs, text) in enumerate(REFUSALS)])

    def test_wrong_argument_types(self):
        # A str that cannot be encoded, and kinds that are no text or no int, are type errors.
        cases = [
            ("surrogate in code", ("var a = \udcff;", "OMBRELSG4"), {}),
            ("surrogate in devtype", (CANARY, "OMBRELSG4\udcff"), {}),
            ("code None", (None, "OMBRELSG4"), {}),
            ("code int", (5, "OMBRELSG4"), {}),
            ("code list", (["var a;"], "OMBRELSG4"), {}),
            ("devtype int", (CANARY, 4), {}),
            ("options None", (CANARY, "OMBRELSG4", None), {}),
            ("options float", (CANARY, "OMBRELSG4", 1.5), {}),
            ("index negative", (CANARY, "OMBRELSG4", "", -1), {}),
            ("index float", (CANARY, "OMBRELSG4", "", 0.0), {}),
            ("index text", (CANARY, "OMBRELSG4", "", "0"), {}),
            ("index None", (CANARY, "OMBRELSG4", "", None), {}),
            ("index above 64 bits", (CANARY, "OMBRELSG4", "", 2**64), {}),
            ("too many positional arguments", (CANARY, "OMBRELSG4", "", 0, 5), {}),
            ("keyword not serialisable", (CANARY, "OMBRELSG4"), {"samplerate": {1, 2}}),
            ("keyword of bytes", (CANARY, "OMBRELSG4"), {"filename": b"x"}),
            ("no arguments", (), {}),
        ]
        self.check_all([(Case(label, args, kwargs), type_error) for label, args, kwargs in cases])

    def test_index_edges_and_odd_options(self):
        cases = []
        for dev, kw in DEVICES:
            for index in [0, 1, 3, 7, 8, 255, 2**31 - 1, True]:
                cases.append(("index %r on %s" % (index, dev), (CANARY, dev, "", index), kw))
            for options in ["", "\n", "\n\n  \n", "VQ", "vq", " VQ \n RONDA ", "NOSUCHOPTION", "VQ\nVQ\nVQ",
                            "\x00", "\u00e9", "X" * 100000, "\n".join(["VQ"] * 10000), ["VQ"], ("VQ", "RONDA"),
                            [], ["", ""], {"VQ": 1}, Iterable(["VQ", "NOSUCH"]), b"VQ", ["VQ", 1], [b"VQ"],
                            [["VQ"]], [None], bytearray(b"VQ")]:
                cases.append(("options %r on %s" % (options, dev), (CANARY, dev, options), kw))
        for devtype in ["ombrelsg4", "OmBrElSg4", " OMBRELSG4", "OMBRELSG4\x00", "\u00e9", "X" * 100000,
                        b"OMBRELSG4", "OMBREL", "OMBRELSG", "OMBRELSG44", "OMBRELQC", "CASTRA", "CASTRA8\n"]:
            cases.append(("devtype %r" % (devtype,), (CANARY, devtype), {"samplerate": 2.4e9}))
            cases.append(("devtype %r without a rate" % (devtype,), (CANARY, devtype), {}))
        self.check_all([(Case(label, args, kwargs), refused_or_clean) for label, args, kwargs in cases])


# --- waveform files ---------------------------------------------------------------------------

class WaveformFiles(RobustTestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        files = {
            "empty.bin": b"", "one.bin": b"\x01", "five.bin": b"\x01\x02\x03\x04\x05",
            "four.bin": b"\xff\x7f\x00\x80", "big.wave": os.urandom(1 << 16),
            "empty.csv": b"", "garbage.csv": b"\xff\xfe\x00\x01,,;;\t\n%%%\n", "nul.csv": b"0.5\x00,0.5\n",
            "huge.csv": b"1e308,-1e308\n1e999,nan\ninf,-inf\n", "text.csv": b"a,b,c\nd,e,f\n",
            "ragged.csv": b"1\n1,2\n1,2,3\n\n\n", "comment.csv": b"% only a comment\n",
            "time.csv": b"% Time (s)\n0,0.5\n1e-9,-0.5\n", "long.txt": b"0.1\n" * 20000,
            "wide.csv": (",".join(["0.5"] * 5000) + "\n").encode(), "words.csv": b"65535,-65536,32767\n",
            "sixteen.bin16": b"\x00\x00", "other.dat": b"\x00",
        }
        for name, data in files.items():
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
        os.mkdir(os.path.join(root, "dir.csv"))
        os.mkdir(os.path.join(root, "sub"))
        with open(os.path.join(root, "sub", "deep.csv"), "wb") as f:
            f.write(b"0.25\n")
        os.symlink("loop.csv", os.path.join(root, "loop.csv"))
        os.symlink(".", os.path.join(root, "sub", "self"))
        os.symlink("nowhere.bin", os.path.join(root, "dangling.bin"))
        os.mkfifo(os.path.join(root, "fifo.bin"))
        os.mkfifo(os.path.join(root, "fifo.csv"))
        locked = os.path.join(root, "locked.csv")
        with open(locked, "wb") as f:
            f.write(b"0.5\n")
        os.chmod(locked, 0)
        locked_dir = os.path.join(root, "lockeddir")
        os.mkdir(locked_dir)
        with open(os.path.join(locked_dir, "inner.csv"), "wb") as f:
            f.write(b"0.5\n")
        os.chmod(locked_dir, 0)
        self.names = sorted(files) + ["dir.csv", "sub", "loop.csv", "dangling.bin", "fifo.bin", "fifo.csv",
                                      "locked.csv", "lockeddir", "missing.csv", "missing.bin", ""]

    def tearDown(self):
        for p in ("locked.csv", "lockeddir"):
            os.chmod(os.path.join(self.dir.name, p), stat.S_IRWXU)
        self.dir.cleanup()

    def test_odd_files_given_one_by_one_and_all_at_once(self):
        root = self.dir.name
        table = []
        for n, name in enumerate(self.names):
            dev, kw = DEVICES[n % len(DEVICES)]
            stem = name.split(".")[0]
            code = 'wave w = "%s";\nplayWave("%s");\nplayWave(w);\n' % (stem, stem)
            for given in (name, os.path.join(root, name)):
                kwargs = dict(kw, wavepath=root, waveforms=given)
                table.append((Case("file %r on %s" % (given, dev), (code, dev), kwargs, timeout=20.0), clean))
        program = "".join('playWave("%s");\n' % n.split(".")[0] for n in self.names if n)
        for dev, kw in DEVICES:
            for waveforms in (None, ";".join(self.names), ";;;", ";", root, root + "/"):
                kwargs = dict(kw, wavepath=root, waveforms=waveforms)
                table.append((Case("waveforms %r on %s" % (waveforms, dev), (program, dev), kwargs, timeout=20.0),
                              clean))
        for wavepath in ("", "/nonexistent/dir", os.path.join(root, "one.bin"), os.path.join(root, "lockeddir"),
                         "\x00", "x" * 5000, "/" * 5000):
            kwargs = dict(wavepath=wavepath, waveforms=None)
            table.append((Case("wavepath %r" % (wavepath[:40],), (program, "OMBRELSG4"), kwargs, timeout=20.0),
                          clean))
        self.check_all(table)


if __name__ == "__main__":
    unittest.main()
