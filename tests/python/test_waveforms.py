"""Waveform functions end to end: calls and wave arithmetic compile, their warnings and refusals
reach the report with their lines, and user functions cannot take a waveform function's name."""
import unittest

from reports import compile_error, error, report, warning
import _ocel_compiler

DEVICE = "OMBRELSG4"


def messages(code, devtype=DEVICE):
    return _ocel_compiler.compile_ocel(code, devtype)[1]["messages"]


class WaveformCalls(unittest.TestCase):
    def test_programs_compile_with_their_warnings(self):
        cases = [
            ("wave w = sine(32, 1, 0, 1);", []),
            ("wave w = sine(32, 0, 1);", []),
            ("wave w = ones(32);\nwave v = w + w;\nwave u = w * 0.5;\nwave n = -w;\nwave d = w / 2;",
             [warning(2, "add has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0")]),
            ("wave w = join(ones(8), zeros(8));\nwave f = flip(w);\nwave c = circshift(w, 3);\nwave s = cut(w, 0, 3);",
             []),
            ("wave w = vect(0.1, 0.2);\nwave r = randomGauss(16, 1, 0, 0.5);", []),
            ("wave p = placeholder(32);\nwave r = rrc(64, 32, 0.3);\nwave c = chirp(64, 0.1, 0.2);", []),
            ("wave w = ones(8);\nwave v = w + zeros(4);", []),
            ("\nwave w = sine(32, 2.0, 0, 1);",
             [warning(2, "sine has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0")]),
            ("wave w = mask(8, 1);", [warning(1, "function 'mask' is deprecated, please use 'marker'")]),
        ]
        for devtype in ["OMBRELSG4", "VELKOLI", "KETOROLI"]:
            for code, lines in cases:
                with self.subTest(devtype=devtype, code=code):
                    self.assertEqual(messages(code, devtype), "".join(line + "\n" for line in lines))

    def test_refusals_fail_the_compile_at_their_line(self):
        cases = [
            ("var a;\nwave w = sine(-4, 0, 1);", error(2, "argument 1 (length) of sine must be positive")),
            ("wave w = zeros(-5);", error(1, "argument 1 (length) of zeros must be positive")),
            ("wave w = ones(-1);", error(1, "argument 1 (length) of ones must be positive")),
            ("wave w = ones(32);\nwave v = w / 0;", error(2, "division by zero")),
            ("var x = 1;\nwave w = ones(x);", error(2, "ones can't be called with var arguments")),
            ("wave w = foo(3);", error(1, "calling unknown function 'foo'")),
            ("wave w = foo();", error(1, "called function 'foo' without arguments; string or const arguments expected")),
            ('wave w = gauss(32, 16, "a");', error(1, "argument 3 (sigma) of gauss must be a const")),
            ("wave w = zeros(3e9);", error(1, "argument 1 (length) of zeros out of range, positive overflow")),
        ]
        for code, line in cases:
            with self.subTest(code=code):
                self.assertEqual(compile_error(code, DEVICE), report(line))

    def test_user_function_cannot_take_a_waveform_functions_name(self):
        for name in ["ones", "sine", "mask", "randomGauss"]:
            with self.subTest(name=name):
                self.assertEqual(
                    compile_error(f"void {name}(var x) {{}}", DEVICE),
                    report(error(1, f"function '{name}' is a predefined function and cannot be overwritten")))


if __name__ == "__main__":
    unittest.main()
