"""The module's face: attributes, argument conversion and failures as Python exceptions."""
import itertools
import operator
import re
import signal
import threading
import unittest

import _ocel_compiler
from reports import compile_error


class ModuleAttributes(unittest.TestCase):
    def test_doc_version_and_hash(self):
        self.assertEqual(_ocel_compiler.__doc__, "Kavrin Pelmar Ocel Compiler.")
        self.assertRegex(_ocel_compiler.__version__, r"^\d\d\.\d\d\.\d+\.\d+$")
        self.assertRegex(_ocel_compiler.__commit_hash__, r"^[0-9a-f]{40}$")

    def test_only_public_name_is_compile_ocel(self):
        public = [n for n in dir(_ocel_compiler) if not n.startswith("_")]
        self.assertEqual(public, ["compile_ocel"])

    def test_docstring_layout(self):
        doc = _ocel_compiler.compile_ocel.__doc__
        self.assertIn("Compile the sequencer code.", doc)
        for key in ("code", "devtype", "options", "index", "samplerate", "sequencer", "wavepath",
                    "waveforms", "filename", "pipeliner"):
            self.assertRegex(doc, rf"\n\s+{key}:")
        self.assertIn("Returns:", doc)


class ArgumentConversion(unittest.TestCase):
    """Failures found before the request reaches the compiler."""

    def test_type_errors(self):
        cases = [
            ("negative index", lambda: _ocel_compiler.compile_ocel("", "CASTRA8", "", -1)),
            ("float index", lambda: _ocel_compiler.compile_ocel("", "CASTRA8", "", 1.0)),
            ("index above 64 bits", lambda: _ocel_compiler.compile_ocel("", "CASTRA8", "", 2**64)),
            ("code not text", lambda: _ocel_compiler.compile_ocel(5, "CASTRA8")),
            ("devtype not text", lambda: _ocel_compiler.compile_ocel("", None)),
            ("options None", lambda: _ocel_compiler.compile_ocel("", "CASTRA8", None)),
            ("options int", lambda: _ocel_compiler.compile_ocel("", "CASTRA8", 3)),
            ("kwarg not serialisable", lambda: _ocel_compiler.compile_ocel("", "CASTRA8", x={1})),
        ]
        for name, call in cases:
            with self.subTest(name):
                self.assertRaises(TypeError, call)

    def test_call_forms_agree(self):
        # The common call is converted on a shorter road than the others: both give one result.
        code = "wave w = ones(64);\nplayWave(w);"
        expected = _ocel_compiler.compile_ocel(code, "OMBRELSG4")
        forms = [
            ((code, "OMBRELSG4", ""), {}),
            ((code, "OMBRELSG4", "", 0), {}),
            ((code, "OMBRELSG4"), {"options": ""}),
            ((code, "OMBRELSG4"), {"index": 0}),
            ((), {"code": code, "devtype": "OMBRELSG4"}),
            ((code, "OMBRELSG4", []), {}),
            ((code, "OMBRELSG4"), {"sequencer": "auto"}),
        ]
        for args, kwargs in forms:
            with self.subTest(args=args[2:], kwargs=sorted(kwargs)):
                self.assertEqual(_ocel_compiler.compile_ocel(*args, **kwargs), expected)

    def test_parameter_given_twice(self):
        cases = [
            ("code", lambda: _ocel_compiler.compile_ocel("", "CASTRA8", code="")),
            ("index", lambda: _ocel_compiler.compile_ocel("", "OMBRELSG4", "", 0, index=0)),
            ("options", lambda: _ocel_compiler.compile_ocel("", "OMBRELSG4", "", options="")),
        ]
        for name, call in cases:
            with self.subTest(name):
                self.assertRaises(TypeError, call)

    def test_options_item_not_text(self):
        with self.assertRaises(RuntimeError):
            _ocel_compiler.compile_ocel("", "CASTRA8", ["VQ", 1])


def passed_checks(text):
    """The request got past every argument check: it compiled or failed in the compile run."""
    return text is None or text.startswith("Compilation failed: ")


class RequestChecks(unittest.TestCase):
    def test_argument_messages(self):
        cases = [
            (("", "FOO"), {}, "Unsupported device or sequencer type (unknown, sequencer: auto)."),
            (("", "OMBRELQC"), {}, "Unsupported device or sequencer type (OMBRELQC, sequencer: auto)."),
            (("", "CASTRA8"), {}, "'samplerate' is mandatory for CASTRA."),
            (("", "CASTRA8"), {"samplerate": 2400000000}, "'samplerate' must be a floating point value."),
            (("", "CASTRA8"), {"samplerate": float("nan")},
             "Sequencer keyword arguments must be a valid JSON object."),
            (("", "OMBRELSG4"), {"samplerate": 1.0}, "'samplerate' is relevant for CASTRA only."),
            (("", "OMBRELSG4"), {"sequencer": "xy"}, "'sequencer' must be one of 'qa', 'sg', or 'auto'."),
            (("", "OMBRELSG4"), {"filename": None}, "'filename' must be a valid string."),
            (("", "OMBRELSG4"), {"wavepath": 1}, "'wavepath' must be a string."),
            (("", "OMBRELSG4"), {"pipeliner": 1}, "'pipeliner' must be a boolean."),
            (("", "OMBRELSG4"), {"waveforms": ["a.csv"]}, "'waveforms' must be a string."),
            (("", "OMBRELSG4", "", 2147483648), {}, "narrowing_error"),
        ]
        for args, kwargs, message in cases:
            with self.subTest(args=args, kwargs=kwargs):
                self.assertEqual(compile_error(*args, **kwargs), message)

    def test_accepted_requests_reach_the_compile_run(self):
        cases = [
            (("var a = 1;", "castra8", "vq"), {"samplerate": 2.4e9}),
            (("var a = 1;", "OMBRELQC"), {"sequencer": "Qa"}),
            (("var a = 1;", "OMBRELQC", ["VQ", b"RONDA", bytearray(b"X")]), {"sequencer": "sg"}),
            (("var a = 1;", "OMBRELSG4", "", 2147483647), {"samplerate": None, "pipeliner": None}),
            ((b"var a = 1;", b"OMBRELSG4", ()), {"unknown_key": [1, 2]}),
        ]
        for args, kwargs in cases:
            with self.subTest(args=args, kwargs=kwargs):
                self.assertTrue(passed_checks(compile_error(*args, **kwargs)))

    def test_array_like_options_are_iterated(self):
        class Options(list):
            ndim = 1

        class Scalar(str):
            ndim = 0

        self.assertTrue(passed_checks(compile_error("", "OMBRELSG4", Options(["VQ"]))))
        self.assertTrue(passed_checks(compile_error("", "OMBRELSG4", Scalar("VQ"))))

    def test_two_threads_compile_at_once(self):
        results = []

        def work():
            for _ in range(50):
                results.append(compile_error("var a = 1;", "CASTRA8", samplerate=1.0))

        threads = [threading.Thread(target=work) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(results), 100)
        self.assertTrue(all(passed_checks(r) for r in results))


class TextsThatAreNoUtf8(unittest.TestCase):
    # The report quotes the program's bytes; those that are no UTF-8 are shown escaped, the rest
    # (here an "é" of two bytes) as they are.
    def test_a_failure_keeps_its_report(self):
        cases = [
            (b'wave a = "\xff";', "no waveform with the name '\\xff' found"),
            (b'wave a = "\xe2\x82"; wave b = "ok\xc3\xa9";',
             "no waveform with the name '\\xe2\\x82' found\nCompiler Error (line: 1): no waveform with the name 'ok\u00e9' found"),
        ]
        for code, text in cases:
            with self.subTest(code=code):
                self.assertEqual(compile_error(code, "OMBRELSG4"), f"Compilation failed: Compiler Error (line: 1): {text}\n")

    def test_a_success_keeps_its_report(self):
        # Control characters, quotes and backslashes, which a JSON text escapes, come through whole.
        cases = [
            (b'info("caf\xe9 \xc3\xa9");', "Info: caf\\xe9 \u00e9\n"),
            (b'info("a\x01b\x7f\tc");', "Info: a\x01b\x7f\tc\n"),
            (b'info("q\\"b\\\\s");', 'Info: q\\"b\\\\s\n'),
        ]
        for code, messages in cases:
            with self.subTest(code=code):
                _, extra = _ocel_compiler.compile_ocel(code, "OMBRELSG4")
                self.assertEqual(extra["messages"], messages)


class Interruption(unittest.TestCase):
    def test_an_endless_options_iterator_runs_the_signal_handlers(self):
        class Stop(Exception):
            pass

        def stop(signum, frame):
            raise Stop

        # A C iterator: no Python code runs between its items that would check for signals.
        options = itertools.repeat("VQ", 10_000_000)
        self.addCleanup(signal.signal, signal.SIGALRM, signal.signal(signal.SIGALRM, stop))
        self.addCleanup(signal.setitimer, signal.ITIMER_REAL, 0)
        signal.setitimer(signal.ITIMER_REAL, 0.02)
        with self.assertRaises(Stop):
            _ocel_compiler.compile_ocel("", "OMBRELSG4", options)
        self.assertGreater(operator.length_hint(options), 0, "the handler ran only after all options were read")


if __name__ == "__main__":
    unittest.main()
