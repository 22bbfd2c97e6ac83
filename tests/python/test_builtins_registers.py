"""User registers, the sweeper length and the sequencer's pseudo-random generator end to end: the
instruction runs each device family gets in the listing and the words, and every message."""
import unittest

from devices import SEQUENCERS, compile_on, failure
from elfimage import ElfImage
from reports import error, report, warning
from runs import body

ALL = tuple(device.model for device in SEQUENCERS)
BUT_CASTRA = tuple(d for d in ALL if d != "CASTRA")
GENERATOR = ("CASTRA", "OMBRELSG", "OMBRELQC (SG)", "OMBRELLI", "BORRILLI", "KETOROLI")
NO_GENERATOR = ("VELKOLI", "VELKOQA", "OMBRELQA")


def announce(reg):
    return ["addi R1, R0, 11", "st R1, 16", f"addi R1, R0, {reg}", "st R1, 17"]


CASTRA_ROUND_TRIP = ["ld R1, 0", "st R1, 0"]


class UserRegisterSequences(unittest.TestCase):
    # (program, devices, expected run)
    CASES = [
        ("setUserReg(3, 7);", BUT_CASTRA, ["addi R1, R0, 7", "st R1, 3", *announce(3), "trap"]),
        ("setUserReg(3, 7);", ("CASTRA",), ["addi R1, R0, 7", "st R1, 3", *announce(3), *CASTRA_ROUND_TRIP, "trap"]),
        ("setUserReg(0, -1);", ("OMBRELSG",), ["addi R1, R0, -1", "st R1, 0", *announce(0), "trap"]),
        ("setUserReg(15, 0);", ("OMBRELLI",), ["addi R1, R0, 0", "st R1, 15", *announce(15), "trap"]),
        ("cvar c = 12;\nsetUserReg(c, c + 1);", ("KETOROLI",), ["addi R1, R0, 13", "st R1, 12", *announce(12), "trap"]),
        # a var value is stored from its own register, no load of a constant
        ("var x = getUserReg(4);\nsetUserReg(2, x);", BUT_CASTRA, ["ld R1, 4", "st R1, 2", *announce(2), "trap"]),
        ("var x = getUserReg(15);\nsetUserReg(2, x);", ("CASTRA",),
         ["ld R2, 15", "addi R1, R0, 1165", "st R1, 105", "addi R1, R2, 0", "st R1, 2", *announce(2),
          *CASTRA_ROUND_TRIP, "trap"]),
        ("var a = getSweeperLength(1);\nsetUserReg(0, a);", ("VELKOLI", "VELKOQA"),
         ["ld R1, 35", "st R1, 0", *announce(0), "trap"]),
    ]

    def test_runs(self):
        for code, devices, expected in self.CASES:
            for device in devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), (expected, ""))

    def test_deprecated_names_warn_and_run_the_same_handler(self):
        code = "var x = getUser(4);\nsetUser(2, x);"
        self.assertEqual(body(code, "OMBRELSG"), (
            ["ld R1, 4", "st R1, 2", *announce(2), "trap"],
            warning(1, "function 'getUser' is deprecated, please use 'getUserReg'") + "\n"
            + warning(2, "function 'setUser' is deprecated, please use 'setUserReg'") + "\n"))

    def test_words(self):
        elf, _ = compile_on("var x = getUserReg(5);\nsetUserReg(9, 7);", "CASTRA")
        # After the opening configuration word and the ready signal.
        self.assertEqual(ElfImage(elf).words(".text")[2:14], [
            0xD1000005,  # ld R1, 5
            0x4100048D,  # addi R1, R0, 1165
            0xF6100069,  # st R1, 105
            0x41000007,  # addi R1, R0, 7
            0xF6100009,  # st R1, 9
            0x4100000B,  # addi R1, R0, 11
            0xF6100010,  # st R1, 16
            0x41000009,  # addi R1, R0, 9
            0xF6100011,  # st R1, 17
            0xD1000000,  # ld R1, 0
            0xF6100000,  # st R1, 0
            0xF7000000,  # trap
        ])


class UserRegisterMessages(unittest.TestCase):
    SET_RANGE = "setUserReg register must be in the range of 0 to 15"
    GET_RANGE = "getUserReg register arguments must be in the range of 0 to 15"
    # (program, device, error lines as (line, text))
    CASES = [
        # the registers above 15 are the sequencer's control addresses: refused, as the text says
        ("setUserReg(16, 0);", "OMBRELSG", [(1, SET_RANGE)]),
        ("setUserReg(1023, 0);", "CASTRA", [(1, SET_RANGE)]),
        ("setUserReg(116, 1);", "OMBRELSG", [(1, SET_RANGE)]),
        ("setUserReg(-1, 0);", "VELKOLI", [(1, SET_RANGE)]),
        ("setUserReg(1e300, 0);", "OMBRELSG", [(1, SET_RANGE)]),
        ("setUserReg(1);", "OMBRELSG", [(1, "setUserReg expects exactly two arguments")]),
        ("setUserReg(1, 2, 3);", "OMBRELSG", [(1, "setUserReg expects exactly two arguments")]),
        ('setUserReg("a");', "OMBRELSG", [(1, "setUserReg expects exactly two arguments")]),
        ("var x = 1;\nsetUserReg(x, 1);", "OMBRELSG", [(2, "setUserReg expects a const as first argument")]),
        ('setUserReg(2, "a");', "OMBRELSG", [(1, "setUserReg expects a var or const as second argument")]),
        ("getUserReg(16);", "OMBRELSG", [(1, GET_RANGE)]),
        ("getUserReg(1023);", "CASTRA", [(1, GET_RANGE)]),
        ("getUserReg(-1);", "VELKOQA", [(1, GET_RANGE)]),
        ("getUserReg();", "OMBRELSG", [(1, "getUserReg expects exactly one const argument")]),
        ("getUserReg(1, 2);", "OMBRELSG", [(1, "getUserReg expects exactly one const argument")]),
        ("var x = 1;\ngetUserReg(x);", "OMBRELSG", [(2, "function 'getUserReg' expects (const) as argument")]),
        ("getSweeperLength();", "VELKOLI",
         [(1, "getSweeperLength expects zero arguments or a single const argument")]),
        ("getSweeperLength(1, 1);", "VELKOQA",
         [(1, "getSweeperLength expects zero arguments or a single const argument")]),
        ("var x = 1;\ngetSweeperLength(x);", "VELKOLI",
         [(2, "function 'getSweeperLength' expects (const) as argument")]),
        ("getSweeperLength(0);", "VELKOLI", [(1, "getSweeperLength argument must be 1")]),
        ("getSweeperLength(2);", "VELKOQA", [(1, "getSweeperLength argument must be 1")]),
        ("getSweeperLength(1e300);", "VELKOQA", [(1, "getSweeperLength argument must be 1")]),
    ] + [("getSweeperLength(1);", device, [(1, f"function 'getSweeperLength' not supported on {device} devices")])
         for device in ALL if device not in ("VELKOLI", "VELKOQA")]

    def test_messages(self):
        for code, device, errors in self.CASES:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure(code, device), report(*(error(line, text) for line, text in errors)))

    def test_deprecated_name_refused_after_its_warning(self):
        self.assertEqual(failure("setUser(99, 1);"), report(
            warning(1, "function 'setUser' is deprecated, please use 'setUserReg'"), error(1, self.SET_RANGE)))


class GeneratorSequences(unittest.TestCase):
    CASES = [
        ("setPRNGSeed(1);", ["addi R1, R0, 1", "st R1, 116"]),
        ("setPRNGSeed(65535);", ["addi R1, R0, 65535", "st R1, 116"]),
        ("cvar s = 40;\nsetPRNGSeed(s + 2);", ["addi R1, R0, 42", "st R1, 116"]),
        ("setPRNGRange(0, 65534);", ["addi R1, R0, 0", "st R1, 117", "addi R1, R0, 65535", "st R1, 118"]),
        ("setPRNGRange(7, 7);", ["addi R1, R0, 7", "st R1, 117", "addi R1, R0, 1", "st R1, 118"]),
        ("setPRNGRange(100, 355);", ["addi R1, R0, 100", "st R1, 117", "addi R1, R0, 256", "st R1, 118"]),
        ("var v = getPRNGValue();\nsetPRNGSeed(v);", ["ld R1, 119", "st R1, 116"]),
    ]

    def test_runs(self):
        for code, expected in self.CASES:
            for device in GENERATOR:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), (expected, ""))

    def test_refused_without_the_generator(self):
        for name, call in (("setPRNGSeed", "setPRNGSeed(1)"), ("setPRNGRange", "setPRNGRange(0, 1)"),
                           ("getPRNGValue", "getPRNGValue()")):
            for device in NO_GENERATOR:
                with self.subTest(call=call, device=device):
                    self.assertEqual(failure(call + ";", device),
                                     report(error(1, f"function '{name}' not supported on {device} devices")))


class GeneratorMessages(unittest.TestCase):
    SEED_ARGS = "function 'setPRNGSeed' expects a single const, cvar or var argument"
    NEGATIVE = "PRNG seed expected to be positve"
    ZERO = "PRNG seed equal to zero is not valid"
    TOO_LARGE = "PRNG seed exceeded maximum of 65535 (0xFFFF)"
    RANGE = "setPRNGRange expects two const arguments (lower, upper) in range 0...65534, lower < upper"
    CASES = [
        ("setPRNGSeed(0);", ZERO),
        ("setPRNGSeed(-1);", NEGATIVE),
        ("setPRNGSeed(65536);", TOO_LARGE),
        ("setPRNGSeed(1e300);", TOO_LARGE),
        # the seed is checked as the integer written: these would load 0 or the lowest integer
        ("setPRNGSeed(0.5);", ZERO),
        ("setPRNGSeed(0.999);", ZERO),
        ("setPRNGSeed(sqrt(-1));", NEGATIVE),
        ("setPRNGSeed();", SEED_ARGS),
        ("setPRNGSeed(1, 2);", SEED_ARGS),
        ('setPRNGSeed("a");', SEED_ARGS),
        ("setPRNGRange(5, 4);", RANGE),
        ("setPRNGRange(0, 65535);", RANGE),
        ("setPRNGRange(-1, 5);", RANGE),
        ("setPRNGRange(1);", RANGE),
        ("setPRNGRange(1, 2, 3);", RANGE),
        ("var x = 1;\nsetPRNGRange(x, 5);", RANGE),
        ("var x = 1;\nsetPRNGRange(0, x);", RANGE),
        ("getPRNGValue(1);", "function 'getPRNGValue' expects no arguments"),
    ]

    def test_messages(self):
        for code, text in self.CASES:
            with self.subTest(code=code):
                self.assertEqual(failure(code), report(error(code.count("\n") + 1, text)))


class Placeholders(unittest.TestCase):
    """A user function's body is lowered once at its definition with its const parameters at 0:
    no value check may refuse them there; each call checks the values it binds, reported at the
    call's line."""

    DEFINITIONS = [
        ("void f(const n) {\n  setPRNGSeed(n);\n}\n", "OMBRELSG"),
        ("void f(const n) {\n  setPRNGRange(n + 5, 3);\n}\n", "CASTRA"),
        ("void f(const n) {\n  setUserReg(n + 20, 1);\n  var a = getUserReg(n - 1);\n}\n", "OMBRELSG"),
        ("var f(const n) {\n  return getSweeperLength(n + 1);\n}\n", "VELKOLI"),
    ]

    def test_definitions_compile_clean_and_leave_nothing(self):
        for code, device in self.DEFINITIONS:
            with self.subTest(code=code):
                self.assertEqual(body(code, device), ([], ""))

    def test_calls_check_and_emit(self):
        seed = "void f(const n) {\n  setPRNGSeed(n);\n}\n"
        self.assertEqual(body(seed + "f(9);\n", "OMBRELSG"), (["addi R1, R0, 9", "st R1, 116"], ""))
        self.assertEqual(failure(seed + "f(0);\n"), report(error(4, GeneratorMessages.ZERO)))
        registers = "void f(const n, var v) {\n  setUserReg(n, v);\n}\nvar x = getUserReg(1);\nf(4, x);\n"
        self.assertEqual(body(registers, "OMBRELSG"),
                         (["ld R1, 1", "addi R2, R1, 0", "st R2, 4", *announce(4), "trap"], ""))
        self.assertEqual(failure(registers.replace("f(4, x)", "f(16, x)")),
                         report(error(5, UserRegisterMessages.SET_RANGE)))


if __name__ == "__main__":
    unittest.main()
