"""The language end to end: predefined constants of every device type, variables and user
functions with their messages, operator errors and compile-time folding seen in the listing."""
import re
import unittest

import _ocel_compiler
from listing import folded_value, listing_of
from reports import compile_error, error, report, warning

# Sequencer device types, each reached through one instrument.
DEVICES = {
    "dravona": ("VELKOLI", {}),
    "pontra": ("CASTRA8", {"samplerate": 2.4e9}),
    "morvent": ("VELKOQA", {}),
    "taldrumQa": ("OMBRELQA4", {}),
    "taldrumSg": ("OMBRELSG4", {}),
    "taldrumQcSg": ("OMBRELQC", {"sequencer": "sg"}),
    "taldrumLi": ("OMBRELLI", {}),
    "bekovist": ("BORRILLI", {}),
    "lumeta": ("KETOROLI", {}),
}
ALL = tuple(DEVICES)
TALDRUM_SEQUENCERS = ("taldrumQa", "taldrumSg", "taldrumQcSg")


def on(types, value):
    return {t: value for t in types}


def but(excluded, value):
    return {t: value for t in ALL if t not in excluded}


# Expression read into a var -> {device type: value}; a type missing from the map does not know the name.
CONSTANTS = [
    ("AWG_RATE_900MHZ", on(("dravona", "morvent"), 1)),
    ("AWG_RATE_220KHZ", on(("dravona", "morvent"), 13)),
    ("AWG_RATE_1200MHZ", on(("pontra",), 1)),
    ("AWG_RATE_293KHZ", on(("pontra",), 13)),
    ("AWG_RATE_62P5MHZ", on(TALDRUM_SEQUENCERS, 5)),
    ("AWG_RATE_250MHZ", on(TALDRUM_SEQUENCERS + ("taldrumLi", "lumeta"), 3)),
    ("AWG_RATE_750MHZ", on(("bekovist",), 3)),
    ("QA_INT_9", on(("morvent", "taldrumQa"), 512)),
    ("QA_INT_15", on(("taldrumQa",), 32768)),
    ("QA_INT_ALL", {"morvent": 1023, "taldrumQa": 65535}),
    ("QA_GEN_ALL", on(("taldrumQa",), 65535)),
    ("VORLINK_DATA_RAW", {"morvent": 0, "taldrumQa": 0, "pontra": 1024, "taldrumSg": 4096, "taldrumQcSg": 4096}),
    ("VORLINK_DATA_PROCESSED_B", {"pontra": 1026, "taldrumSg": 4098, "taldrumQcSg": 4098}),
    ("QA_DATA_PROCESSED", on(("taldrumQcSg",), 4100)),
    ("QA_DATA_RAW", on(("taldrumQcSg",), 4099)),
    ("AWG_RATE_500MHZ", on(TALDRUM_SEQUENCERS + ("taldrumLi", "lumeta"), 2)),
    ("DEVICE_SAMPLE_RATE / 1e6", {**on(ALL, 2000), "dravona": 1800, "morvent": 1800, "pontra": 2400,
                                  "bekovist": 12000}),
    ("AWG_GRID_TRIGGER", on(("taldrumLi", "bekovist", "lumeta"), 32)),
    ("AWG_TIME_TRIGGER", on(ALL, -2147483648)),
    ("AWG_MDS_LVL0_TRIGGER", on(ALL, 1 << 24)),
    ("AWG_CNT_TRIGGER1_INDEX", on(ALL, 27)),
    ("AWG_WAIT_TRIGGER_INDEX", on(ALL, 29)),
    ("AWG_DEMOD_TRIGGER8", on(ALL, 2048)),
    ("AWG_TRIGGER8", on(ALL, 128)),
    ("AWG_ENABLE_CHAN2_SIGOUT2", on(ALL, 8)),
    ("AWG_CHAN2", but(("taldrumQa",), 2)),
    ("AWG_MARKER1", but(("taldrumQa",), 1)),
    ("AWG_OSC_PHASE_START", but(("taldrumQa",), 1)),
    ("AWG_USERREG_SWEEP_COUNT1", but(("taldrumQa",), 36)),
    ("M_PI * 1000", on(ALL, 3141)),
    ("M_SQRT1_2 * 1000000", on(ALL, 707106)),
    ("true + true + false", on(ALL, 2)),
]


def compile_on(code, devtype):
    instrument, kwargs = DEVICES[devtype]
    return _ocel_compiler.compile_ocel(code, instrument, **kwargs)


def failure(code, devtype="taldrumSg"):
    instrument, kwargs = DEVICES[devtype]
    return compile_error(code, instrument, **kwargs)


class PredefinedConstants(unittest.TestCase):
    def test_values_per_device_type(self):
        for expression, values in CONSTANTS:
            for devtype in ALL:
                instrument, kwargs = DEVICES[devtype]
                with self.subTest(expression=expression, devtype=devtype):
                    if devtype in values:
                        self.assertEqual(folded_value(expression, instrument, **kwargs), (values[devtype], ""))
                    else:
                        self.assertEqual(failure(f"var a = {expression};\n", devtype),
                                         report(error(1, f"tried to access unknown variable '{expression}'")))

    def test_sample_rate_of_the_request(self):
        self.assertEqual(folded_value("DEVICE_SAMPLE_RATE / 1e6", "CASTRA8", samplerate=1.0e9), (1000, ""))

    def test_deprecated_names_warn_once_per_use(self):
        trigger = "constant 'AWG_MONITOR_TRIGGER' is deprecated, please use 'startQA' function"
        arm = "constant 'AWG_INTEGRATION_ARM' is deprecated, please use 'startQA' function"
        register = "constant 'VORLINK_DATA_LIDRA_REGISTER' is deprecated, please use 'VORLINK_DATA_PROCESSED_A'"
        decoder = "constant 'VORLINK_DATA_LIDRA_DECODER' is deprecated, please use 'VORLINK_DATA_PROCESSED_B'"
        cases = [
            ("morvent", "AWG_INTEGRATION_ARM", 67043328, [warning(1, arm)]),
            ("dravona", "AWG_MONITOR_TRIGGER", 32, [warning(1, trigger)]),
            ("dravona", "AWG_INTEGRATION_TRIGGER / 16", 1,
             [warning(1, "constant 'AWG_INTEGRATION_TRIGGER' is deprecated, please use 'startQA' function")]),
            # Two reads on one line are one message; on two lines, two.
            ("morvent", "AWG_MONITOR_TRIGGER + AWG_MONITOR_TRIGGER", 64, [warning(1, trigger)]),
            ("morvent", "AWG_MONITOR_TRIGGER +\n AWG_MONITOR_TRIGGER", 64, [warning(1, trigger), warning(2, trigger)]),
            ("pontra", "VORLINK_DATA_LIDRA_REGISTER", 1025, [warning(1, register)]),
            ("taldrumSg", "VORLINK_DATA_LIDRA_DECODER", 4098, [warning(1, decoder)]),
            ("taldrumQcSg", "VORLINK_DATA_LIDRA_DECODER - VORLINK_DATA_PROCESSED_B", 0, [warning(1, decoder)]),
        ]
        for devtype, expression, value, messages in cases:
            instrument, kwargs = DEVICES[devtype]
            with self.subTest(devtype=devtype, expression=expression):
                self.assertEqual(folded_value(expression, instrument, **kwargs),
                                 (value, "".join(m + "\n" for m in messages)))

    def test_deprecated_names_absent_elsewhere(self):
        for devtype, name in [("taldrumSg", "AWG_INTEGRATION_ARM"), ("lumeta", "AWG_MONITOR_TRIGGER"),
                              ("dravona", "VORLINK_DATA_LIDRA_REGISTER")]:
            with self.subTest(devtype=devtype, name=name):
                self.assertEqual(failure(f"var a = {name};\n", devtype),
                                 report(error(1, f"tried to access unknown variable '{name}'")))

    def test_predefined_names_cannot_be_declared(self):
        cases = [
            ("taldrumSg", "const M_PI = 3;", report(error(1, "tried to define 'M_PI' but it is already defined"))),
            ("taldrumSg", "var true;", report(error(1, "tried to define 'true' but it is already defined"))),
            ("taldrumSg", "var AWG_CHAN1 = 1;",
             report(error(1, "tried to define 'AWG_CHAN1' but it is already defined"))),
            # A name that this device type does not have is free.
            ("taldrumQa", "var AWG_CHAN1 = 1;\nAWG_CHAN1 = AWG_CHAN1 + 1;", None),
        ]
        for devtype, code, expected in cases:
            with self.subTest(devtype=devtype, code=code):
                self.assertEqual(failure(code, devtype), expected)


# Programs that fail, with their whole report; checked against the message texts and lines.
FAILING = [
    # Variables.
    ("var a = 1;\nvar a = 2;", [error(2, "tried to define 'a' but it is already defined")]),
    ("const c = 1;\nc = 2;", [error(2, "tried to modify const value")]),
    ("const c;\nvar b = c;", [error(2, "tried to access uninitialized variable 'c'")]),
    ("var a;\nvar b = a;", [error(2, "tried to access uninitialized variable 'a'")]),
    ("var b = q;", [error(1, "tried to access unknown variable 'q'")]),
    ("q = 1;", [error(1, "tried to access unknown variable 'q'")]),
    ("cvar i = 0;\nvar x = 1;\nif (x) {\n  i = 1;\n}",
     [error(4, "can't modify a cvar variable depending on a var or inside of a repeat loop")]),
    ("const c = 1;\nvar x = 1;\nc = x;", [error(3, "can't assign a var to a const variable")]),
    ('var x;\nx = "s";', [error(2, "can't assign a string to a var variable")]),
    ("void v;", [error(1, "can't assign the type-less variable 'v'")]),
    ("var x = 1;\nvar y = x[0];", [error(2, "arrays are just supported with type wave")]),
    ("wave w;\nvar i = 0;\ncvar c = w[i];", [error(3, "an array index always needs to be a const or cvar value")]),
    ("wave w;\ncvar c = w[0];", [error(2, "the array index is out of the array range")]),
    ('wave w;\nw = "nosuch";', [error(2, "no waveform with the name 'nosuch' found")]),
    # Function definitions.
    ("void f(const a) {\n  var b = a;\n}\nvoid f(var a) {\n  var b = a;\n}",
     [error(6, "tried to define 'f' but it is already defined")]),
    ("const f(var a) {\n  return 1;\n}", [error(1, "function 'f' can't have a var argument with a const return value")]),
    ("void f(var a, var a) {\n  var b = 1;\n}", [error(1, "tried to define 'a' but it is already defined")]),
    ("void f(const M_PI) {\n  var b = 1;\n}", [error(1, "tried to define 'M_PI' but it is already defined")]),
    ("void f(void a) {\n  var b = 1;\n}",
     [error(1, "invalid argument type void in function 'f'; expects argument 'a' to be const, cvar, string, wave or var")]),
    ("const f() {\n  var x = 1;\n}", [error(3, "function 'f' reaches end without returning a const")]),
    ("var sin(var a) {\n  return a;\n}", [error(3, "function 'sin' is a predefined function and cannot be overwritten")]),
    # The refused definition leaves the name to the built-in: the call is checked as its call.
    ('void wait(var a) {\n  var b = a;\n}\nwait("s");',
     [error(3, "function 'wait' is a predefined function and cannot be overwritten"),
      error(4, "function 'wait' expects a single const, cvar or var argument")]),
    # Calls: overloads are chosen by argument kinds, var, const and cvar alike.
    # A call placed before the definition reaches the built-ins, which know no such name.
    ("f(1);\nvoid f(var a) {\n  var b = a;\n}", [error(1, "calling unknown function 'f'")]),
    ("f();\nvoid f() {\n  var b = 1;\n}",
     [error(1, "called function 'f' without arguments; string or const arguments expected")]),
    ('void f(var a) {\n  var b = a;\n}\nf("s");',
     [error(4, "function 'f(string)' not found, possible alternatives are"), error(4, "\tf(var)")]),
    ("void f(var a) {\n  var b = a;\n}\nvoid f(string s) {\n  var b = 1;\n}\nwave w;\nf(w);",
     [error(8, "function 'f(wave)' not found, possible alternatives are"), error(8, "\tf(var)"),
      error(8, "\tf(string)")]),
    ("void f(var a, var b) {\n  var c = a;\n}\nf(1);",
     [error(4, "function 'f(const)' not found, possible alternatives are"), error(4, "\tf(var, var)")]),
    ("void f(var a) {\n  var b = a;\n}\nf();",
     [error(4, "function 'f' not found, possible alternatives are"), error(4, "\tf(var)")]),
    ("void f() {\n  var b = 1;\n}\nf(1);", [error(4, "function 'f' expects 0 argument(s), 1 argument(s) given")]),
    ("void f(const c) {\n  var b = c;\n}\nvar x = 1;\nf(x);",
     [error(5, "invalid argument type var in function 'f'; expects argument 'c' to be const")]),
    ("void f(cvar c) {\n  var b = c;\n}\nvar x = 1;\nf(x);",
     [error(5, "invalid argument type var in function 'f'; expects argument 'c' to be const")]),
    # Return, break and continue.
    ("break;", [error(1, "break statement is not supported")]),
    ("var i = 0;\nwhile (i) {\n  continue;\n}", [error(3, "continue statement is not supported")]),
    ("var a = 1;\nreturn a;", [error(2, "return statement not in a function")]),
    ("const f() {\n  var x = 1;\n  return x;\n}",
     [error(3, "expected a return value of type const, var given"),
      error(4, "function 'f' reaches end without returning a const")]),
    ("void f() {\n  return 1;\n}", [error(2, "expected no return value but value of type const given")]),
    ("var f() {\n  return;\n}",
     [error(2, "expected a return value of type var but no value given"),
      error(3, "function 'f' reaches end without returning a var")]),
    # Unary operators.
    # A refused operand is passed on unchanged, so the assignment refuses it too.
    ('string s = "a";\nvar x = -s;', [error(2, "only const or var types can be negated, string given"),
                                      error(2, "can't assign a string to a var variable")]),
    ('string s = "a";\nvar x = ~s;', [error(2, "only const or var types can be inverted, string given"),
                                      error(2, "can't assign a string to a var variable")]),
    # The current line is that of the last node lowered: inside the inlined body.
    ("void f() {\n  var b = 1;\n}\nvar x = !f();", [error(2, "const or var types can be logically inverted, void given"),
                                                    error(2, "can't assign a void to a var variable")]),
    ('string s = "a";\nvar x = +s;', [error(2, "can't assign a string to a var variable")]),
    ("var x = ~(-1);",
     [error(1, "attempting to perform a bitwise operation on a negative operand. Operand supplied: -1.")]),
    # Arithmetic.
    ('string s = "a";\nvar x = s + 1;', [error(2, "can't add variables of type string and const")]),
    ('string s = "a";\nvar x = s - 1;', [error(2, "can't subtract variables of type string and const")]),
    ("void f() {\n  var b = 1;\n}\nvar x = f() + 1;", [error(4, "can't add variables of type void and const")]),
    ("var x = 1;\nvar y = x;\nvar z = x * y;", [error(3, "can't multiply a var and a var variable")]),
    ("var x = 1;\nvar z = x * 2.5;", [error(2, "a var variable can just be multiplied with a natural number")]),
    ("var x = 1;\nvar z = x * -2;", [error(2, "a var variable can just be multiplied with a natural number")]),
    ("var x = 1;\nvar z = x / 2;", [error(2, "division is not supported for var, only for const")]),
    ("var z = 1 / 0;", [error(1, "division by zero")]),
    ("wave w;\nvar z = 2 / w;", [error(2, "can't divide a const by a wave")]),
    ('string s = "a";\nvar z = s / 2;', [error(2, "can't divide a string and a const variable")]),
    ("var x = 1;\nvar z = x % 2;", [error(2, "can't apply modulo on a var with a const variable")]),
    ('string s = "a";\nvar z = s << 1;', [error(2, "can't shift a string variable depending on a const")]),
    ("var x = 1;\nwave w;\nvar z = x << w;", [error(3, "can't shift a var variable depending on a wave")]),
    # Comparisons.
    ('string a = "x";\nvar b = a == a;', [error(2, "can't compare data type string with string")]),
    ('string a = "x";\nvar b = a != a;',
     [error(2, "can't compare data type string with string"), error(2, "can't interpret notype as boolean expression"),
      error(2, "can't logically invert a variable of type notype")]),
    # Increment and decrement; the operand is named by its source-like text.
    ("2.5++;", [error(1, "can't increment const value 2.5")]),
    ("1000000--;", [error(1, "can't decrement const value 1e+06")]),
    ("123456.7++;", [error(1, "can't increment const value 1.2346e+05")]),
    ("const c = 1;\n(c * 2 + 1)++;", [error(2, "can't increment const value c * 2 + 1")]),
    ('string s = "a";\n(s + s)--;', [error(2, "can't decrement string value s + s")]),
    ("const k = 1;\nk++;", [error(2, "can't increment const value k")]),
    ('string s = "a";\ns--;', [error(2, "can't decrement string value s")]),
    ("cvar n = 3;\nvar x = 1;\nif (x) {\n  n++;\n}", [error(4, "can't increment cvar value n")]),
    # Constants outside what a 32-bit int holds end the compile with the conversion's text.
    ("var x = 1;\nvar y = x * 4294967296.0;", [error(2, "bad numeric conversion: positive overflow")]),
    ("var x = 1;\nvar y = x - 4294967296.0;", [error(2, "bad numeric conversion: positive overflow")]),
    ("var y = ~4294967296.0;", [error(1, "bad numeric conversion: positive overflow")]),
    ("var y = 1 << 4294967296.0;", [error(1, "bad numeric conversion: positive overflow")]),
    ("var y = -2147483649.0 & 1;", [error(1, "bad numeric conversion: negative overflow")]),
    # Messages without a line of their own name the line of the last node lowered.
    ('string s = "a";\nvar x = s\n  +\n  1;', [error(4, "can't add variables of type string and const")]),
    ('string s = "a";\nvar x = 1 +\n  s;', [error(3, "can't add variables of type const and string")]),
    # Bitwise and logical operators.
    ('string s = "a";\nvar y = s & 1;', [error(2, "can't apply bitwise AND on a string and a const variable")]),
    ('string s = "a";\nvar y = s | 1;', [error(2, "can't apply bitwise OR on a string and a const variable")]),
    ("wave w;\nvar y = w & 1;", [error(2, "can't apply bitwise AND on a wave and a const variable")]),
    ("wave w;\nvar y = w && 1;",
     [error(2, "can't interpret wave as boolean expression"), error(2, "can't apply bitwise AND on a notype and a const variable")]),
    ("wave w;\nvar y = w || 1;",
     [error(2, "can't interpret wave as boolean expression"), error(2, "can't apply bitwise OR on a notype and a const variable")]),
    ("var y = -1 & 3;",
     [error(1, "attempting to perform a bitwise operation on a negative operand. Operands supplied: -1 and 3.")]),
]

# Programs that compile, with the messages of their report.
WARNING_ONLY = [
    ("var f(const a, wave b) {}", [warning(1, "function 'var f(const, wave)' is empty")]),
    ("void f(var a) {}", [warning(1, "function 'void f(var)' is empty")]),
    ("void main() {\n  var a = 1;\n  a = a + 1;\n  return;\n  a = 2;\n}", [warning(5, "this command will never be reached")]),
    ("var a = 1;\nif (a) {\n  var a = 2;\n  a = a + 1;\n}", []),
    ('void f(string s) {\n  var b = 1;\n}\nvoid f(wave w) {\n  var b = 2;\n}\nf("x");\nwave w;\nf(w);', []),
    ("void f(var a) {\n  var b = a;\n}\nvoid g() {\n  var c = 1;\n}\nf(1);\nf(M_PI);\ncvar k = 2;\nf(k);", []),
    ("cvar i = 0;\nvar x = 1;\nwhile (x) {\n  x = x - 1;\n}\ni = 5;", []),
]


class LoweringMessages(unittest.TestCase):
    def test_failing_programs(self):
        for code, lines in FAILING:
            with self.subTest(code=code):
                self.assertEqual(failure(code), report(*lines))

    def test_compiling_programs(self):
        for code, lines in WARNING_ONLY:
            with self.subTest(code=code):
                _, extra = compile_on(code, "taldrumSg")
                self.assertEqual(extra["messages"], "".join(line + "\n" for line in lines))


class CompileTimeFolding(unittest.TestCase):
    def test_folded_into_the_listing(self):
        cases = [
            ("6 * 7", 42), ("7 / 2 * 2", 7), ("7 / 2", 3), ("7 % 2.5 * 2", 4), ("-7 % 3", -1),
            ("(2 - 0.5) * 2", 3), ("-3", -3), ("+4", 4), ("-(2 - 5)", 3),
            ("1 << 3", 8), ("1 << 35", 8), ("1 << 32", 1), ("8 >> -1", 16), ("-8 >> 1", -4), ("2.9 << 1", 4),
            ("1 << 31", -2147483648),
            ("~5", -6), ("~2.7", -3), ("6 & 3", 2), ("6 | 3", 7), ("6.9 & 3", 2), ("2 & 1", 0),
            ("3 > 2", 1), ("2 > 2.5", 0), ("2 < 2.5", 1), ("1 == 1", 1), ("1 != 1", 0), ("2 >= 2", 1),
            ("3 <= 2", 0), ("2 <= 3", 1), ("0.5 == 0.5", 1),
            ("!0", 1), ("!0.5", 1), ("!3", 0), ('!""', 1), ('!"a"', 0), ("!'a'", 0), ('!L""', 0),
            ("2 && 1", 1), ("0 || 0", 0), ("true && 3", 1), ('"0" && 1', 1), ('"" || 0', 0), ("true & true", 1),
            ("1 ? 5 : 6", 5), ("0 ? 5 : 6", 6),
        ]
        for expression, value in cases:
            with self.subTest(expression=expression):
                self.assertEqual(folded_value(expression), (value, ""))

    def test_compile_time_variables_and_functions(self):
        cases = [
            ("cvar n = 3;\nn++;\n", "n", 4),
            ("cvar n = 3;\n", "n++ * 10 + n", 34),
            ("cvar n = 3;\n", "++n * 10 + n", 44),
            ("cvar n = 3;\n", "--n", 2),
            ("cvar n = 1;\nn += 4;\nn *= 3;\nn -= 1;\nn <<= 2;\n", "n", 56),
            ("const f(const a) {\n  return a * 2;\n}\n", "f(21)", 42),
            ("const f(const a) {\n  return a * 2;\n}\nconst g(const b) {\n  return f(b) + 1;\n}\n", "g(f(5))", 21),
            ("const f(cvar a) {\n  if (a > 2) {\n    return 1;\n  } else {\n    return 2;\n  }\n}\n", "f(3) * 10 + f(1)", 12),
            ("cvar s = 0;\nfor (cvar i = 0; i < 5; i++) {\n  s += i;\n}\n", "s", 10),
            ('string t = "ab" + "cd";\n', '!t', 0),
            ("const c = 5;\nconst d = c * c;\n", "d - c", 20),
            # An assignment yields the assigned value, so a chain assigns every target.
            ("var b;\n", "b = 5", 5),
            # A const declared without a value takes its first assignment.
            ("const c;\nc = 5;\n", "c", 5),
            # The largest immediate a constant can become: 2 to the 31 reads as the lowest int.
            ("", "2147483648.0 + 0", -2147483648),
            ("", "4294967295.9", -1),
            ("", "-2147483648.9", -2147483648),
            ("var b;\nvar c;\n", "b = c = 7", 7),
            # Both operands of && and || are lowered: the call on the right runs although the left is 0.
            ("cvar n = 0;\nconst f() {\n  n = n + 1;\n  return 1;\n}\n", "(0 && f()) + (1 || f()) * 10 + n * 100", 310),
        ]
        for prelude, expression, value in cases:
            with self.subTest(prelude=prelude, expression=expression):
                self.assertEqual(folded_value(expression, prelude=prelude), (value, ""))


class AssignmentTargets(unittest.TestCase):
    """What the target of an assignment is written as depends on what its value's lowering did in between: a ?:
    operand lowered only for its messages, and a call whose body reads the name from its own scope, both mark
    the name's record as they find it."""

    def test_value_lowered_between_lookup_and_write(self):
        main_else = "cvar c = 1;\n{}void main() {{\n  if (1) {{\n  }} else {{\n    c = {};\n  }}\n}}\n"
        cases = [
            ("cvar c = 0;\nc = 1 ? 5 : c;\n", 5),
            ("cvar c = 0;\nc = 0 ? c : 5;\n", 5),
            ("cvar c = 1;\nvoid main() {\n  c = 0 ? c : (c ? 7 : c);\n}\n", 7),
            ("cvar c = 1;\nvoid main() {\n  if (1) {\n    c = c + 1;\n  }\n}\n", 2),
            # The branch not taken writes nothing, also when a call in the value reads the name elsewhere.
            (main_else.format("", "c + 1"), 1),
            (main_else.format("cvar f() {\n  return c;\n}\n", "f() + 1"), 1),
        ]
        for prelude, value in cases:
            with self.subTest(prelude=prelude):
                self.assertEqual(folded_value("c", prelude=prelude), (value, ""))

    def test_refused_writes(self):
        depends = "can't modify a {} variable depending on a var or inside of a repeat loop"
        loop = "cvar c = 0;\nvar n = 3;\nwhile (n) {{\n  c = {};\n  n = n - 1;\n}}\n"
        cases = [
            (loop.format("c + 1"), "taldrumSg", report(error(4, depends.format("cvar")))),
            (loop.format("2 ? 1 : c"), "taldrumSg", report(error(4, depends.format("cvar")))),
            ('string s = "a";\ns = "b";\nvar n = 2;\nif (n) {\n  s = "c";\n}\n', "taldrumSg",
             report(error(5, depends.format("string")))),
            ("const k = 1;\nk = 2;\n", "taldrumSg", report(error(2, "tried to modify const value"))),
            ("AWG_MONITOR_TRIGGER = 5;\n", "dravona",
             report(warning(1, "constant 'AWG_MONITOR_TRIGGER' is deprecated, please use 'startQA' function"),
                    error(1, "tried to modify const value"))),
        ]
        for code, devtype, expected in cases:
            with self.subTest(code=code):
                self.assertEqual(failure(code, devtype), expected)


class RegisterNumbers(unittest.TestCase):
    """A function's local copied from its parameter is folded into the write before it; its register must
    still come out of the allocation. Numbered above every other value, it used to keep the number it had
    before, which named a register past the used ones or one the device does not have."""

    def test_copy_into_a_local_gets_an_allocated_register(self):
        for count in (1, 3, 5, 8, 14):
            code = "".join(f"var v{i} = {i};\n" for i in range(count))
            code += "void f(var a) {\n  var b = a;\n}\n"
            code += "".join(f"setUserReg({i % 4}, v{i});\n" for i in range(count)) + "f(v0);\n"
            with self.subTest(count=count):
                elf, extra = _ocel_compiler.compile_ocel(code, "OMBRELSG4")
                named = {int(r) for r in re.findall(r"\bR(\d+)\b", listing_of(elf))}
                self.assertEqual(named, set(range(len(named))))
                self.assertEqual(extra["messages"], "")


if __name__ == "__main__":
    unittest.main()
