"""The forwarding form of compile_ocel, the one a host package registers: it hands the call to a
compatible standalone package, compiles itself when none is importable or the versions differ,
and turns the standalone package's RuntimeError into the host's compiler error."""
import sys
import types
import unittest
import warnings
from unittest import mock

import _ocel_compiler
import _ocel_compiler_forwarding as forwarding

PROGRAM = "var a = 1;\na = a + 2;\n"
STANDALONE = "ocel_compiler"
OWN = tuple(int(part) for part in _ocel_compiler.__version__.split(".")[:3])


class CompilerError(Exception):
    pass


def host_errors():
    """The host package's errors module with its compiler error class, as sys.modules entries."""
    errors = types.ModuleType("kavr.pelmar.errors")
    errors.CompilerError = CompilerError
    return {"kavr": types.ModuleType("kavr"), "kavr.pelmar": types.ModuleType("kavr.pelmar"),
            "kavr.pelmar.errors": errors}


class Standalone(types.ModuleType):
    """A standalone package whose compile_ocel records its calls and answers with `result`."""

    def __init__(self, version, result=None, raises=None):
        super().__init__(STANDALONE)
        self.__version__ = version
        self.calls = []
        self.result = object() if result is None else result
        self.raises = raises

    def compile_ocel(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        if self.raises is not None:
            raise self.raises
        return self.result


def version(year, month, patch, build=0):
    return f"{year}.{month}.{patch}.{build}"


def installed(module):
    """sys.modules with the standalone package (None: not importable) and the host's errors."""
    return mock.patch.dict(sys.modules, {STANDALONE: module, **host_errors()})


class Registration(unittest.TestCase):
    def test_own_compiler_under_underscore_name(self):
        self.assertEqual([n for n in dir(forwarding) if not n.startswith("__")], ["_compile_ocel", "compile_ocel"])
        own_doc = forwarding._compile_ocel.__doc__
        self.assertNotIn("Note:", own_doc)
        self.assertIn("Note:", forwarding.compile_ocel.__doc__)
        self.assertIn("standalone compiler package", forwarding.compile_ocel.__doc__)
        # pybind11 puts the signature first; the texts after it differ only by the note
        own_text = own_doc[own_doc.index("Compile the sequencer code."):]
        note_doc = forwarding.compile_ocel.__doc__
        self.assertTrue(note_doc[note_doc.index("Compile the sequencer code."):].startswith(own_text))

    def test_underscore_name_compiles_like_the_module(self):
        with installed(Standalone(version(*OWN))):
            self.assertEqual(forwarding._compile_ocel(PROGRAM, "OMBRELSG4"),
                             _ocel_compiler.compile_ocel(PROGRAM, "OMBRELSG4"))
            self.assertEqual(sys.modules[STANDALONE].calls, [])


class Forwarding(unittest.TestCase):
    def test_versions_decide_who_compiles(self):
        year, month, patch = OWN
        cases = [
            (version(year, month, patch), True),
            (version(year, month, patch, 9999), True),  # the build is not compared
            (version(year, month, patch + 1), True),
            (f"{year}.{month}.{patch}", True),
            (version(year, month + 1, patch), False),
            (version(year, month - 1, patch + 1), False),
            (version(year + 1, month, patch), False),
            (version(year - 1, month, patch), False),
            ("not a version", False),  # parses as 0.0.0
        ]
        if patch > 0:
            cases.append((version(year, month, patch - 1), False))
        expected_own = _ocel_compiler.compile_ocel(PROGRAM, "OMBRELSG4")
        for text, forwarded in cases:
            with self.subTest(version=text), installed(Standalone(text)):
                standalone = sys.modules[STANDALONE]
                with warnings.catch_warnings(record=True) as seen:
                    warnings.simplefilter("always")
                    result = forwarding.compile_ocel(PROGRAM, "OMBRELSG4")
                if forwarded:
                    self.assertIs(result, standalone.result)
                    self.assertEqual(len(standalone.calls), 1)
                    self.assertEqual(seen, [])
                else:
                    self.assertEqual(result, expected_own)
                    self.assertEqual(standalone.calls, [])
                    self.assertEqual([w.category for w in seen], [UserWarning])

    def test_arguments_reach_the_standalone_function(self):
        cases = [
            ((PROGRAM, "OMBRELSG4"), {}, ((PROGRAM, "OMBRELSG4", "", 0), {})),
            ((PROGRAM, "CASTRA8", ["VQ", "RONDA"], 3), {"samplerate": 2.4e9, "filename": "f"},
             ((PROGRAM, "CASTRA8", ["VQ", "RONDA"], 3), {"samplerate": 2.4e9, "filename": "f"})),
            ((b"var b = 1;", b"OMBRELQC"), {"sequencer": "sg"},
             (("var b = 1;", "OMBRELQC", "", 0), {"sequencer": "sg"})),
        ]
        for args, kwargs, call in cases:
            with self.subTest(args=args), installed(Standalone(version(*OWN))):
                forwarding.compile_ocel(*args, **kwargs)
                self.assertEqual(sys.modules[STANDALONE].calls, [call])

    def test_no_standalone_package_compiles_without_a_warning(self):
        cases = [
            ("not importable", None),
            ("its function raises ImportError", Standalone(version(*OWN), raises=ImportError("gone"))),
            ("its function raises ModuleNotFoundError",
             Standalone(version(*OWN), raises=ModuleNotFoundError("gone"))),
        ]
        expected = _ocel_compiler.compile_ocel(PROGRAM, "OMBRELSG4", "", 0, filename="x.elf")
        for name, module in cases:
            with self.subTest(name), installed(module):
                with warnings.catch_warnings(record=True) as seen:
                    warnings.simplefilter("always")
                    self.assertEqual(forwarding.compile_ocel(PROGRAM, "OMBRELSG4", filename="x.elf"), expected)
                self.assertEqual(seen, [])


class Failures(unittest.TestCase):
    def test_standalone_runtime_error_becomes_the_host_compiler_error(self):
        cases = [RuntimeError("Compilation failed: boom\n"), NotImplementedError("later")]
        for error in cases:
            with self.subTest(error=error), installed(Standalone(version(*OWN), raises=error)):
                with self.assertRaises(CompilerError) as caught:
                    forwarding.compile_ocel(PROGRAM, "OMBRELSG4")
                self.assertEqual(caught.exception.args, (error.args[0], 0x8000))

    def test_other_standalone_errors_pass_unchanged(self):
        no_function = Standalone(version(*OWN))
        no_version = Standalone(version(*OWN))
        del no_version.__version__
        cases = [
            ("ValueError of its function", Standalone(version(*OWN), raises=ValueError("v")), ValueError),
            ("TypeError of its function", Standalone(version(*OWN), raises=TypeError("t")), TypeError),
            ("no __version__", no_version, AttributeError),
        ]
        no_function.compile_ocel = None  # not callable
        cases.append(("compile_ocel not callable", no_function, TypeError))
        for name, module, error in cases:
            with self.subTest(name), installed(module):
                self.assertRaises(error, forwarding.compile_ocel, PROGRAM, "OMBRELSG4")

    def test_own_compile_failures_stay_runtime_errors(self):
        # Only the standalone package's RuntimeError is translated, not the host's own.
        cases = [("not importable", None), ("incompatible", Standalone(version(OWN[0] + 1, OWN[1], OWN[2])))]
        for name, module in cases:
            with self.subTest(name), installed(module), warnings.catch_warnings():
                warnings.simplefilter("ignore")
                with self.assertRaises(RuntimeError) as caught:
                    forwarding.compile_ocel("var a = ;", "OMBRELSG4")
                self.assertNotIsInstance(caught.exception, CompilerError)
                self.assertTrue(str(caught.exception).startswith("Compilation failed: Compiler Error (line: 1): "))

    def test_version_warning_as_error_is_raised(self):
        # Under an "error" filter the warning is the call's exception; nothing is compiled.
        with installed(Standalone(version(OWN[0] + 1, OWN[1], OWN[2]))), warnings.catch_warnings():
            warnings.simplefilter("error")
            with self.assertRaises(UserWarning):
                forwarding.compile_ocel(PROGRAM, "OMBRELSG4")
            self.assertEqual(sys.modules[STANDALONE].calls, [])


if __name__ == "__main__":
    unittest.main()
