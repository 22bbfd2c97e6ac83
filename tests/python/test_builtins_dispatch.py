"""Built-in calls end to end: the device check of each built-in, deprecated names, FIFO play mode,
unknown names, compile-time math, and the message built-ins with their formatted text."""
import json
import unittest

from devices import NAMED, SEQUENCERS, compile_on, failure
from listing import folded_value
from elfimage import ElfImage
from reports import error, report, warning

ALL = tuple(device.name for device in SEQUENCERS)


def messages(code, devtype="taldrumSg"):
    """The report lines of a compile, failed or not."""
    text = failure(code, devtype)
    if text is None:
        text = compile_on(code, devtype)[1]["messages"]
    else:
        text = text.removeprefix("Compilation failed: ")
    return text.splitlines()


def but(*excluded):
    return tuple(t for t in ALL if t not in excluded)


# Built-in -> the device types it runs on. Every other type refuses any call of it first.
SUPPORTED = [
    ("randomSeed", but("taldrumQa")),
    ("getSweeperLength", ("dravona", "morvent")),
    ("setPRNGSeed", but("dravona", "morvent", "taldrumQa")),
    ("getPRNGValue", but("dravona", "morvent", "taldrumQa")),
    ("setPRNGRange", but("dravona", "morvent", "taldrumQa")),
    ("waitWave", but("taldrumQa")),
    ("waitOnGrid", ("taldrumLi", "bekovist", "lumeta")),
    ("waitOnSync", ("taldrumLi", "bekovist", "lumeta")),
    ("waitTimestamp", ("pontra",)),
    ("waitPlayQueueEmpty", ("pontra",)),
    ("now", ("dravona", "morvent")),
    ("at", ("dravona", "morvent")),
    ("sync", but("taldrumQa")),
    ("getCnt", ("pontra",)),
    ("waitTrigger", ("dravona", "morvent")),
    ("waitAnaTrigger", ("dravona", "morvent")),
    ("waitVorlinkTrigger", but("dravona")),
    ("waitCntTrigger", ("pontra",)),
    ("waitDemodOscPhase", ("dravona",)),
    ("waitSineOscPhase", but("dravona", "morvent", "taldrumQa")),
    ("waitDemodSample", ("dravona",)),
    ("setTrigger", ("dravona", "pontra", "morvent", "taldrumQa", "taldrumSg", "taldrumQcSg")),
    ("setInternalTrigger", ("taldrumLi", "bekovist", "lumeta")),
    ("getAnaTrigger", ("dravona", "morvent")),
]

FIFO_REFUSED = ("prefetchIndexed", "playWaveNow", "playWaveIndexed", "playWaveIndexedNow", "playDIOWave")

# Deprecated name -> the warning every call of it opens with.
DEPRECATED = [
    ("setUser", "function 'setUser' is deprecated, please use 'setUserReg'"),
    ("getUser", "function 'getUser' is deprecated, please use 'getUserReg'"),
    ("getTrigger", "function 'getTrigger' is deprecated, please use 'getDigTrigger' or 'getAnaTrigger'"),
    ("waitOscPhaseOfDemod", "function 'waitOscPhaseOfDemod' is deprecated, please use 'waitDemodOscPhase'"),
    ("startQAResult", "function 'startQAResult' is deprecated, please use 'startQA'"),
    ("startQAMonitor", "function 'startQAMonitor' is deprecated, please use 'startQA'"),
    ("setReadoutRegisterAddress", "function 'setReadoutRegisterAddress' is deprecated, please use 'startQA'"),
    ("getVorlinkData", "function 'getVorlinkData' is deprecated, please use 'getFeedback'"),
    ("playWaveVorlink", "function 'playWaveVorlink' is deprecated, please use 'executeTableEntry'"),
]


class DeviceSupport(unittest.TestCase):
    def test_refused_outside_the_supported_types(self):
        for name, supported in SUPPORTED:
            refused = [t for t in ALL if t not in supported]
            with self.subTest(name=name):
                for devtype in refused:
                    with self.subTest(devtype=devtype):
                        self.assertEqual(failure(f"{name}();", devtype), report(error(
                            1, f"function '{name}' not supported on {NAMED[devtype].model} devices")))

    def test_random_seed_runs_elsewhere(self):
        for devtype in but("taldrumQa"):
            with self.subTest(devtype=devtype):
                self.assertEqual(compile_on("randomSeed();\nvar a = 1;\na = a + 1;", devtype)[1]["messages"], "")

    def test_deprecated_name_warns_then_its_handler_refuses(self):
        got = failure("waitOscPhaseOfDemod();", "pontra")
        deprecated = warning(1, "function 'waitOscPhaseOfDemod' is deprecated, please use 'waitDemodOscPhase'")
        self.assertEqual(got, report(deprecated,
                                     error(1, "function 'waitDemodOscPhase' not supported on CASTRA devices")))

    def test_fifo_play_mode_refuses_before_the_handler(self):
        for name in FIFO_REFUSED:
            with self.subTest(name=name):
                self.assertEqual(failure(f"{name}(1);", "pontra"), report(error(
                    1, f"function '{name}' is deprecated as not compatible with AWG FIFO architecture")))


class Dispatch(unittest.TestCase):
    def test_deprecated_names_warn_first(self):
        for name, text in DEPRECATED:
            with self.subTest(name=name):
                self.assertEqual(messages(f"{name}();")[0], warning(1, text))

    def test_unknown_names(self):
        unknown = "calling unknown function 'foo'"
        ramp = "argument 3 of ramp is out of the allowed range of -1.0 to 1.0"
        cases = [
            ("foo();", [error(1, "called function 'foo' without arguments; string or const arguments expected")]),
            ("foo(1);", [error(1, unknown)]),
            ('foo("a", 2);', [error(1, unknown)]),
            ("var v = 1;\nfoo(v);", [error(2, "foo can't be called with var arguments")]),
            ("var v = 1;\nfoo(1, v);", [error(2, "foo can't be called with var arguments")]),
            # The message names an argument; inside a function the call that fed it is reported.
            ("void g(const a) {\n  foo(a);\n}\ng(1);", [error(4, unknown)]),
            ("void g(const e) {\n  wave w = ramp(32, 0, e);\n}\ng(2);", [error(4, ramp)]),
            ('void g(const e) {\n  wave w = generate("ramp", 32, 0, e);\n}\ng(2);', [error(4, ramp)]),
            ("void g(const n) {\n  wave w = ramp(n, 0, 2);\n}\ng(32);", [error(2, ramp)]),
            ('void g(const n) {\n  wave w = generate("ramp", n, 0, 2);\n}\ng(32);', [error(2, ramp)]),
        ]
        for code, lines in cases:
            with self.subTest(code=code):
                self.assertEqual(failure(code), report(*lines))

    def test_math(self):
        for expression, value in [("sin(0.5) * 1000000", 479425), ("max(1, 7, 3)", 7), ("pow(2, 10)", 1024),
                                  ("round(sqrt(2) * 1000)", 1414)]:
            with self.subTest(expression=expression):
                self.assertEqual(folded_value(expression), (value, ""))
        cases = [
            ("var v = 1;\nvar y = sin(v);", [error(2, "function 'sin' expects only const arguments")]),
            ("var v = 1;\nvar y = max(1, v);", [error(2, "function 'max' expects only const arguments")]),
            # A one-argument function with two is no math call: the waveform functions know no sin.
            ("var y = sin(1, 2);", [error(1, "calling unknown function 'sin'")]),
            ("var y = acosh(0);", [error(1, "acosh: invalid argument")]),
        ]
        for code, lines in cases:
            with self.subTest(code=code):
                self.assertEqual(failure(code), report(*lines))

    def test_parameter_stand_ins_are_not_checked_at_the_definition(self):
        # A body is lowered once at its definition with stand-ins: 0 for a const, "" for a string.
        cases = [
            ("void f(const x) {\n  var y = acosh(x);\n}\nf(2);", None, ""),
            ("void f(const x) {\n  var y = acosh(x);\n}\nf(0);", report(error(2, "acosh: invalid argument")), None),
            ('void f(string s) {\n  wave w = generate(s, 32);\n}\nf("zeros");', None, ""),
            ('void f(string s) {\n  info(s, 1);\n}\nf("n=%d");', None, "Info: n=1\n"),
            ('void f(string s) {\n  info(s, 1);\n}\nf("n");',
             report(error(2, "function 'info' expected less arguments with the given string")), None),
        ]
        for code, failed, printed in cases:
            with self.subTest(code=code):
                self.assertEqual(failure(code), failed)
                if printed is not None:
                    self.assertEqual(compile_on(code)[1]["messages"], printed)


class Messages(unittest.TestCase):
    def test_formatted_text(self):
        cases = [
            ('info("plain");', "Info: plain\n"),
            ('info("value %d", 3);', "Info: value 3\n"),
            ('info("value %d", 2.5);', "Info: value 2.5\n"),
            ('info("%5.2f|%x|%s", 2.5, 255, "s");', "Info:  2.50|ff|s\n"),
            ('const c = 7;\ninfo("%s%%", c);', "Info: 7%\n"),
            ('info("%1$s|%1$s", "a");', "Info: a|a\n"),
            # An argument position is no field length.
            ('info("%1%5000000 items", 1);', "Info: 15000000 items\n"),
            ('info("%.4096f", 1.5);', "Info: 1.5" + "0" * 4095 + "\n"),
            # A tabulation with any other fill, and a T before a directive, are formatted.
            ('info("ab%8T*|T%d", 3);', "Info: ab******|T3\n"),
            ('cvar i;\nfor (i = 0; i < 3; i++) {\n  info("i=%d", i);\n}', "Info: i=0\nInfo: i=1\nInfo: i=2\n"),
            ('void f(const n) {\n  info("n=%d", n);\n}\nf(3);\nf(4.5);', "Info: n=3\nInfo: n=4.5\n"),
        ]
        for code, printed in cases:
            with self.subTest(code=code):
                self.assertEqual(compile_on(code)[1]["messages"], printed)

    def test_error_fails_the_compile_with_its_text(self):
        self.assertEqual(failure('error("bad %s", "x");'), report("Compiler Error: bad x"))

    def test_refusals(self):
        cases = [
            ("error();", error(1, "function 'error' accepts a single argument")),
            ("error(5);",
             error(1, "invalid argument type const in function 'error'; expects argument '1' to be string")),
            ('wave w = zeros(32);\ninfo("a %d", w);',
             error(2, "invalid argument type wave in function 'info'; expects argument '2' to be string")),
            ('var v = 1;\ninfo("%d", v);',
             error(2, "invalid argument type var in function 'info'; expects argument '2' to be string")),
            ('info("a %d %d", 1);', error(1, "function 'info' expected more arguments with the given string")),
            ('info("a %d", 1, 2);', error(1, "function 'info' expected less arguments with the given string")),
            ('info("a", "b");', error(1, "function 'info' expected less arguments with the given string")),
            # No 32-bit integer holds the whole number.
            ('error("%d", 1e10);', error(1, "function 'error' can't interpret the format of the given string")),
            # The streams build a field on the stack: a field of millions of characters would
            # overflow it and end the interpreter.
            ('info("%.4097f", 1.5);', error(1, "function 'info' can't interpret the format of the given string")),
            ('info("%.10000000f", 1.5);', error(1, "function 'info' can't interpret the format of the given string")),
            ('info("%010000000d", 1);', error(1, "function 'info' can't interpret the format of the given string")),
            ('info("%1$_10000000d", 1);', error(1, "function 'info' can't interpret the format of the given string")),
            ('error("%|10000000|", 1);', error(1, "function 'error' can't interpret the format of the given string")),
            ('info("%99999999999999999999d", 1);',
             error(1, "function 'info' can't interpret the format of the given string")),
            # A tabulation whose fill is a mark: the formatter would count one directive too few
            # and write past its list.
            ('info("%.T%%", 1);', error(1, "function 'info' can't interpret the format of the given string")),
            ('info("%1%%-8T%%%%", 1);', error(1, "function 'info' can't interpret the format of the given string")),
            ('error("a%|T%%|%d", 1);', error(1, "function 'error' can't interpret the format of the given string")),
            # A format text the formatter cannot parse is refused with its own text.
            ('info("%");', error(1, "boost::bad_format_string: format-string is ill-formed")),
            ("randomSeed(1);", error(1, "function 'randomSeed' expects 0 arguments, 1 given")),
            ("generate();", error(1, "generate(string, const...) expects a string as first argument")),
            ("generate(3);", error(1, "generate(string, const...) expects a string as first argument")),
            ('generate("gauss");',
             error(1, "called function 'gauss' without arguments; string or const arguments expected")),
            ('var v = 1;\ngenerate("gauss", v);', error(2, "gauss can't be called with var arguments")),
        ]
        for code, line in cases:
            with self.subTest(code=code):
                self.assertEqual(failure(code), report(line))


class GeneratedText(unittest.TestCase):
    def test_a_generated_waveform_keeps_the_call_as_written(self):
        # The text is kept wherever the call stands, also where no enclosing text is read; past
        # ten arguments it is cut.
        cases = [
            ("wave w = sine(32, 1.0, 0, 2);\nplayWave(w);", ["sine(32, 1, 0, 2)"]),
            ("void f(const n) {\n  playWave(ones(n));\n}\nf(32);", ["ones(n)"]),
            ("playWave(add(ones(32), 0.5 * ramp(32, 0, 1)));", ["add(ones(32), 0.5 * ramp(32, 0, 1))"]),
            ("cvar k = 2;\nk++;\nwave w = ramp(32 * k, 0, 1);\nplayWave(w);", ["ramp(32 * k, 0, 1)"]),
            ("wave a = ones(32);\nplayWave(join(a, a, a, a, a, a, a, a, a, a, a, a));",
             ["join(a, a, a, a, a, a, a, a, a, a ...)"]),
            # Inside the arguments of a built-in that generates nothing, and through generate and
            # compile-time math, which may.
            ("playWaveIndexed(ramp(64, 0, 1), 0, 32);", ["ramp(64, 0, 1)"]),
            ('playWave(generate("ones", 2 * 16));', ["generate(ones, 2 * 16)"]),
            ("playWave(ones(sqrt(1024)));", ["ones(sqrt(1024))"]),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                index = ElfImage(compile_on(code, "VELKOLI")[0]).section(".waveforms").data.decode()
                self.assertEqual([w["function"] for w in json.loads(index)["waveforms"]], expected)

    def test_a_number_in_the_kept_text_reads_with_five_significant_digits(self):
        # Whole numbers stay digits up to 99999 and take the exponent form from 10^5 on, as any
        # number with more than five significant digits does; fractions keep five digits.
        cases = [
            ("playWave(ones(64.0));", ["ones(64)"]),
            ("playWave(gauss(32, 99999, 100000));", ["gauss(32, 99999, 1e+05)"]),
            ("playWave(sine(32, 1, 123456, 65535));", ["sine(32, 1, 1.2346e+05, 65535)"]),
            ("playWave(sine(32, 0.25, 3.14159265, 1e9));", ["sine(32, 0.25, 3.1416, 1e+09)"]),
            ("playWave(ramp(32, 0.0, 0.000012345));", ["ramp(32, 0, 1.2345e-05)"]),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                index = ElfImage(compile_on(code, "VELKOLI")[0]).section(".waveforms").data.decode()
                self.assertEqual([w["function"] for w in json.loads(index)["waveforms"]], expected)


if __name__ == "__main__":
    unittest.main()
