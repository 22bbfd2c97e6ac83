"""Control flow end to end: run-time branches, loops and switches compile on every sequencer
device type into well-formed images; compile-time selection and unroll limits reach the report."""
import struct
import unittest

import _ocel_compiler
from devices import QC_QA, SEQUENCERS, compile_on
from elfimage import ElfImage
from listing import listing_of, run_listing
from reports import compile_error

# Every sequencer device type, and OMBRELQC's qa sequencer as well.
DEVICES = SEQUENCERS + (QC_QA,)

PROGRAMS = {
    "if/else": """
var x = 3;
var y;
if (x) {
  y = 1;
} else {
  y = 2;
}
""",
    "conditional expression": """
var x = 1;
var y = 2;
var z = x ? 5 : y;
""",
    "loops": """
var n = 4;
var acc = 0;
for (var i = 0; i < n; i = i + 1) {
  acc = acc + 2;
}
while (acc) {
  acc = acc - 1;
}
do {
  n = n - 1;
} while (n);
repeat (n) {
  acc = acc + 1;
}
repeat (200000) {
  acc = acc + 1;
}
""",
    "switch": """
var k = 2;
var out;
switch (k) {
  case 0: out = 10;
  case 1: out = 11;
  case 2:
    out = 12;
    out = out + 1;
  default: out = 0;
}
""",
    "compile-time selection and unrolling": """
cvar a = 0;
var y;
for (cvar i = 0; i < 8; i++) {
  a = a + i;
}
switch (2) {
  case 1: y = 1;
  case 2: y = a;
}
if (a == 28) {
  y = 100;
} else {
  y = 200;
}
""",
}


def compile_ocel(code, devtype, **kwargs):
    return _ocel_compiler.compile_ocel(code, devtype, "", 0, **kwargs)


def failure(code, devtype="OMBRELSG4", **kwargs):
    return compile_error(code, devtype, "", 0, **kwargs)


class RunTimeControlFlowOnEveryDevice(unittest.TestCase):
    def test_programs_compile_into_well_formed_images(self):
        for device in DEVICES:
            for name, code in PROGRAMS.items():
                with self.subTest(device=device.instrument, kwargs=device.kwargs, program=name):
                    elf, extra = compile_on(code, device)
                    self.assertEqual(len(elf) % 4, 0)
                    image = ElfImage(elf)
                    self.assertEqual((image.elf_class, image.data_encoding), (1, 1))
                    self.assertEqual(image.type, 2)
                    text = image.section(".text")
                    self.assertGreater(len(text.data), 0)
                    self.assertEqual(len(text.data) % 4, 0)
                    self.assertEqual(image.entry, text.addr)
                    self.assertIn("messages", extra)
                    self.assertNotIn("Compiler Error", extra["messages"])

    def test_run_time_branches_leave_branch_instructions(self):
        # A var condition needs code; a constant one leaves no branch behind.
        run_time, _ = compile_ocel(PROGRAMS["if/else"], "OMBRELSG4")
        const, _ = compile_ocel("var y;\nif (1) { y = 1; } else { y = 2; }", "OMBRELSG4")
        self.assertGreater(len(ElfImage(run_time).words(".text")), len(ElfImage(const).words(".text")))

    def test_listing_shows_the_dispatch_of_a_run_time_switch(self):
        elf, _ = compile_ocel(PROGRAMS["switch"], "OMBRELSG4")
        listing = ElfImage(elf).section(".asm").data.decode(errors="replace")
        self.assertIn("wtrig", listing)


class LoopsAtRunTime(unittest.TestCase):
    """What the listing of a loop does when it runs: the body's add of 7 counts its passes."""

    def passes(self, code, devtype):
        listing = listing_of(_ocel_compiler.compile_ocel(code, devtype)[0])
        body = [line.split() for line in listing.splitlines() if line.rstrip().endswith(", 7")]
        self.assertEqual(len(body), 1, listing)
        register = int(body[0][-3].rstrip(",")[1:])
        return run_listing(listing).get(register, 0) // 7

    def test_repeat_runs_its_body_count_times_and_never_below_zero(self):
        for devtype in ["VELKOLI", "OMBRELSG4"]:
            for count, expected in [(0, 0), (-3, 0), (-1, 0), (1, 1), (5, 5), (-2147483647, 0)]:
                with self.subTest(devtype=devtype, count=count):
                    code = f"var x = 0 + ({count});\nvar y = 0;\nrepeat (x) {{ y = y + 7; }}\n"
                    self.assertEqual(self.passes(code, devtype), expected)

    def test_compile_time_counts(self):
        for count, expected in [(0, 0), (1, 1), (5, 5), (2.7, 2)]:
            with self.subTest(count=count):
                code = f"var y = 0;\nrepeat ({count}) {{ y = y + 7; }}\n"
                listing = listing_of(_ocel_compiler.compile_ocel(code, "VELKOLI")[0])
                if expected == 0:
                    self.assertNotIn(", 7", listing)
                else:
                    self.assertEqual(self.passes(code, "VELKOLI"), expected)


class UnrolledLoops(unittest.TestCase):
    """An unrolled loop emits its body once per pass: a do/while that stops after its first body
    emitted that body twice."""

    def test_each_pass_emits_its_body_once(self):
        loops = {
            "do/while": "do { y = y + 7; i++; } while (i < %d);",
            "while": "while (i < %d) { y = y + 7; i++; }",
            "for": "for (i = 0; i < %d; i++) { y = y + 7; }",
        }
        for kind, loop in loops.items():
            for count in (1, 2, 3):
                with self.subTest(kind=kind, count=count):
                    code = "var y = getUserReg(0);\ncvar i = 0;\n%s\nsetUserReg(1, y);\n" % (loop % count)
                    listing = listing_of(_ocel_compiler.compile_ocel(code, "OMBRELSG4")[0])
                    adds = [line for line in listing.splitlines() if line.rstrip().endswith(", 7")]
                    self.assertEqual(len(adds), count, listing)


class CompileTimeSwitch(unittest.TestCase):
    """A switch on a value known while compiling selects its case by number, whatever kind of
    number the value is (a shift, a bit operation, a comparison or a double literal)."""

    def selected(self, value):
        code = f"var x = 0;\nswitch ({value}) {{\ncase 0: x = 5;\ncase 1: x = 6;\ncase 2: x = 7;\ndefault: x = 9;\n}}\n"
        listing = listing_of(_ocel_compiler.compile_ocel(code, "OMBRELSG4")[0])
        return [v for v in (5, 6, 7, 9) if f"R0, {v}" in listing]

    def test_every_kind_selects_by_number(self):
        cases = [
            ("1 << 1", [7]), ("3 & 2", [7]), ("0 | 2", [7]), ("!0", [6]), ("!5", [5]),
            ("2 > 1", [6]), ("1 == 2", [5]), ("2", [7]), ("2.0", [7]), ("1 + 1", [7]),
            ("2.5", [9]), ("4 >> 1", [7]), ("3", [9]),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertEqual(self.selected(value), expected)


class ReportedProblems(unittest.TestCase):
    def test_messages_with_lines(self):
        cases = [
            ("cvar i = 0;\nwhile (i < 131074) {\n  i = i + 1;\n}",
             "too many iterations to unroll this loop"),
            ("repeat (-1) {}", "Compiler Error (line: 1): repeat only accepts non-negative number of repetitions"),
            ("var x = 1;\nswitch (x) {\ncase 1: x = 1;\ncase 1: x = 2;\n}", "redefined case 1"),
            ("var x = 1;\nswitch (x) {\nx = 3;\ncase 1: x = 1;\n}",
             "Compiler Error (line: 2): required to define a case before any statement"),
            ('string s = "a";\nif (s) {}', "Compiler Error (line: 2): if expects a var or const argument"),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                text = failure(code)
                self.assertIsNotNone(text)
                self.assertTrue(text.startswith("Compilation failed: "), text)
                self.assertIn(expected, text)

    def test_unroll_limit_itself_compiles(self):
        self.assertIsNone(failure("cvar i = 0;\nwhile (i < 131073) {\n  i = i + 1;\n}"))

    def test_deep_nesting_fails_cleanly_or_compiles(self):
        depth = 100000
        code = "var x;\n" + "if (x) {\n" * depth + "x = 1;\n" + "}\n" * depth
        text = failure(code)
        self.assertTrue(text is None or text.startswith("Compilation failed: "), text)


class ScopesOfBodies(unittest.TestCase):
    # A body's declarations stay in it: each unrolled pass declares afresh, and the name is unknown
    # after the statement, wherever in the body (a nested block, past its first statements) it is.
    def test_declarations_in_bodies(self):
        many = "  x = x + 1;\n" * 9
        cases = [
            ("for (cvar i = 0; i < 3; i++) {\n  var t = i;\n}", None),
            ("for (cvar i = 0; i < 2; i++) {\n  {\n    var t = 1;\n  }\n}", None),
            ("repeat (2) {\n  var a, b = 1;\n}", None),
            ("var x = 0;\nrepeat (2) {\n" + many + "  var t = x;\n}", None),
            ("cvar n = 0;\nwhile (n < 2) {\n  n = n + 1;\n  wave w = zeros(32);\n}", None),
            ("var n = 2;\nwhile (n) {\n  var t = n;\n  n = n - 1;\n}\nvar t = 5;", None),
            ("var n = 1;\ndo {\n  var t = n;\n  n = n - 1;\n} while (n);\nvar t = 5;", None),
            ("if (1) {\n  cvar c = 1;\n} else {\n  cvar c = 2;\n}\ncvar c = 3;", None),
            ("if (0) {\n  const c = 1;\n}\nconst c = 3;", None),
            ("var x = 1;\nif (x) {\n  var y = 2;\n} else {\n  var y = 3;\n}\nvar y = 4;", None),
            ("var x = 1;\nif (x) {\n  var y = 2;\n}\nvar z = y;",
             "Compiler Error (line: 5): tried to access unknown variable 'y'"),
            ("for (cvar i = 0; i < 2; i++) {\n  var t = i;\n}\nvar z = t;",
             "Compiler Error (line: 4): tried to access unknown variable 't'"),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                text = failure(code)
                if expected is None:
                    self.assertIsNone(text)
                else:
                    self.assertIsNotNone(text)
                    self.assertIn(expected, text)


if __name__ == "__main__":
    unittest.main()
