"""Programs of a few kilobytes that ask the compiler for unbounded work or memory: each must end
in its clear compile error, in a child whose processor time and address space are capped, long
before it could hurt the machine. Programs that only look alike, and must compile, stand beside
them."""
import unittest

from robust_harness import Case
from test_robustness import RobustTestCase, compiles, fails_with

DEVICE = "OMBRELSG4"
MEMORY_CAP = 1 << 30
CPU_CAP = 5

TOO_LARGE = "program is too large to fit into memory"
UNKNOWN_FOO = "calling unknown function 'foo'"
# About 2*10^9 samples, some 18 GB as generated: beyond any device's waveform memory.
NO_WAVE_MEMORY = "total waveform memory is too large to fit into device memory - has 4000000000 bytes, maximum is 2097152000 bytes"


def const_chain(depth, kind="const"):
    """f0 returns its argument; each later function calls the one before it twice."""
    lines = ["%s f0(%s x) { return x; }" % (kind, kind)]
    lines += ["%s f%d(%s x) { return f%d(x) + f%d(x); }" % (kind, i, kind, i - 1, i - 1) for i in range(1, depth + 1)]
    lines.append("var a = f%d(1);" % depth)
    return "\n".join(lines)


def cvar_loop_with_var_body(statements):
    body = " ".join("a = a + %d;" % k for k in range(statements))
    return "var a = 0;\ncvar i;\nfor (i = 0; i < 1000000; i++) { %s }" % body


def nested(opener, depth, inner):
    return opener * depth + inner


HOSTILE = [
    ("cvar loop with a var body", cvar_loop_with_var_body(16), fails_with(TOO_LARGE)),
    ("cvar while with a var body", "var a = 0; cvar i = 0; while (i < 1e9) { a = a + 1; i++; }",
     fails_with(TOO_LARGE)),
    ("repeat of an unrolled loop with a var body",
     "var a = 0; cvar i; repeat (100000) { for (i = 0; i < 100000; i++) { a = a + 1; } }", fails_with(TOO_LARGE)),
    ("chain of const functions, depth 30", const_chain(30), fails_with("too much work inlining")),
    ("chain of var functions, depth 20", const_chain(20, "var"), fails_with("program is too large")),
    # Every unrolled pass reports the misspelt names again (found by fuzzing: 5 s before).
    ("cvar while over misspelt names", "var A = 0; cvar i = 0; while (i < 1e9) { a = a + 1; b = b - c; i++; }",
     fails_with("too many iterations to unroll this loop")),
    # A refusal on every pass of a loop whose counter never advances: each must cost no unwinding.
    ("cvar for whose step names a misspelt name", "cvar i; for (i = 0; i < 10; i = i + k) { }",
     fails_with("too many iterations to unroll this loop", "unknown variable 'k'")),
    ("cvar for whose step calls an unknown function", "cvar i; for (i = 0; i < 10; i = i + foo(1)) { }",
     fails_with("too many iterations to unroll this loop", UNKNOWN_FOO)),
    ("cvar while calling an unknown function", "cvar i = 0; while (i < 10) { foo(1); }",
     fails_with("too many iterations to unroll this loop", UNKNOWN_FOO)),
    ("cvar while with info given too many values", 'cvar i = 0; while (i < 10) { info("x", 1); }',
     fails_with("too many iterations to unroll this loop", "'info' expected less arguments")),
    ("cvar while with info given too few values", 'cvar i = 0; while (i < 10) { info("%d"); }',
     fails_with("too many iterations to unroll this loop", "'info' expected more arguments")),
    ("cvar while calling printf", 'cvar i = 0; while (i < 10) { printf("x", 1); }',
     fails_with("too many iterations to unroll this loop", "unknown function 'printf'")),
    ("cvar while declaring a wave from an unknown function", "cvar i = 0; while (i < 10) { wave w = foo(1); }",
     fails_with("too many iterations to unroll this loop", UNKNOWN_FOO)),
    ("cvar loops nested with empty bodies", "cvar i; cvar j; for (j = 0; j < 100000; j++) { for (i = 0; i < 100000; i++) { } }",
     fails_with("too much work unrolling loops at compile time")),
    ("repeat of an unrolled loop over a misspelt name",
     "var a = 0; cvar i; repeat (100000) { for (i = 0; i < 100000; i++) { a = playWaveInda + 1; } }",
     fails_with("too much work unrolling loops at compile time")),
    ("string doubled 40 times", 'string s = "ab"; cvar i; for (i = 0; i < 40; i++) { s = s + s; }',
     fails_with("compile-time string of 2097152 characters is too long")),
    # Each pass makes 30 empty waveforms that nothing plays (found by fuzzing: 12 s and 2 GB).
    ("cvar while declaring waves", "cvar i = 0; while (i < 4) { %s }" % " ".join("wave a%d;" % k for k in range(30)),
     fails_with("too many waveforms at compile time")),
    ("constant waveform of 2*10^9 samples", "wave w = zeros(2000000000);", fails_with(NO_WAVE_MEMORY)),
    ("sine of 2*10^9 samples", "wave w = sine(2000000000, 1, 0, 4);", fails_with(NO_WAVE_MEMORY)),
    ("random waveform of 2*10^9 samples", "wave w = randomUniform(2000000000);", fails_with(NO_WAVE_MEMORY)),
    ("marker of 2*10^9 samples", "wave w = marker(2000000000, 1);", fails_with(NO_WAVE_MEMORY)),
    ("join interpolating over 2*10^9 samples", "wave a = ones(16);\nwave w = join(a, a, 2000000000);",
     fails_with(NO_WAVE_MEMORY)),
]

# Valid programs whose loops are lowered only as a trial, and long but linear shapes.
VALID = [
    ("loop in a switch entry not selected",
     "switch (-1) { case 3: cvar i; for (i = 0; i < 1; i++) { } }", compiles),
    ("loop in a selected switch entry and one not selected",
     "var a; switch (2) { case 2: cvar i; for (i = 0; i < 3; i++) { a = i; } case 3: cvar j;"
     " for (j = 0; j < 2; j++) { a = j; } }", compiles),
    ("loop in the body of a constant repeat",
     "cvar i; repeat (3) { for (i = 0; i < 2; i++) { } }", compiles),
    ("while loop in a branch not taken", "cvar i; if (1) { } else { i = 0; while (i < 2) { i++; } }", compiles),
    ("do/while loop in a branch not taken", "cvar i; if (1) { } else { i = 0; do { i++; } while (i < 2); }",
     compiles),
    ("loop in a branch not taken", "cvar i; if (0) { } else { } if (1) { } else { for (i = 0; i < 2; i++) { } }",
     compiles),
    ("cvar loops nested three deep, 50 iterations each",
     "var a; cvar i; cvar j; cvar k; for (i = 0; i < 50; i++) { for (j = 0; j < 50; j++) {"
     " for (k = 0; k < 50; k++) { } } } a = i + j + k;", compiles),
    ("40000 cases", "var a; switch (1) { %s }" % " ".join("case %d: a = %d;" % (k, k) for k in range(40000)),
     compiles),
    ("400000 arguments", "var a = max(%s);" % ",".join(["1"] * 400000), compiles),
    ("400000 arguments to a user function", "var f(var x) { return x; }\nvar a = f(%s);" % ",".join(["1"] * 400000),
     fails_with("function 'f(const, const")),
    ("2000 nested whiles", nested("while (a) ", 2000, "a = 1;").join(["var a = 0;", ""]), compiles),
    ("1900 nested while blocks",
     nested("while (a) {\n", 1900, "a = a - 1;\n" + "}\n" * 1900).join(["var a = 1;\n", ""]), compiles),
    ("a loop of 131072 passes adding a waveform on each",
     "wave acc = zeros(32); cvar i; for (i = 0; i < 131072; i++) { acc = add(acc, 0.001 * ones(32)); }", compiles),
    ("2000 nested calls", "var a = %s1%s;" % ("abs(" * 2000, ")" * 2000), compiles),
    ("40 MB of empty statements", ";" * (40 << 20), fails_with("broken or empty statement list detected")),
]


class HostilePrograms(RobustTestCase):
    def check_capped(self, table):
        return self.check_all(table, memory_limit=MEMORY_CAP, cpu_limit=CPU_CAP)

    def test_unbounded_work_ends_in_its_message(self):
        self.check_capped([(Case(label, (code, DEVICE), {}, timeout=60.0), check) for label, code, check in HOSTILE])

    def test_trial_loops_and_long_linear_shapes_compile(self):
        self.check_capped([(Case(label, (code, DEVICE), {}, timeout=60.0), check) for label, code, check in VALID])


if __name__ == "__main__":
    unittest.main()
