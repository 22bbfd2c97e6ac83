"""The module's face: attributes, argument conversion and failures as Python exceptions."""
import re
import threading
import unittest

import _ocel_compiler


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

    def test_options_item_not_text(self):
        with self.assertRaises(RuntimeError):
            _ocel_compiler.compile_ocel("", "CASTRA8", ["VQ", 1])


if __name__ == "__main__":
    unittest.main()
