"""The whole road through compile_ocel: reports of failed compiles, and the program image with its
sections in order for every device type."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

import _ocel_compiler
from elfimage import ElfImage, readelf

# (device type, keyword arguments, code segment address, maximum image size, target, version code, node section)
DEVICES = [
    ("VELKOLI", {}, 0xD0001000, 256 << 20, "dravona", b"drav", ".nodes"),
    ("CASTRA8", {"samplerate": 2.4e9}, 0x80000000, 256 << 20, "pontra", b"pont", ".nodes_json"),
    ("VELKOQA", {}, 0xD0001000, 256 << 20, "dravona", b"drav", ".nodes"),
    ("OMBRELQA2", {}, 0, 2 << 30, "taldrum", b"tald", ".nodes_json"),
    ("OMBRELSG4", {}, 0, 2 << 30, "taldrum", b"tald", ".nodes_json"),
    ("OMBRELQC", {"sequencer": "sg"}, 0, 2 << 30, "taldrum", b"tald", ".nodes_json"),
    ("OMBRELLI", {}, 0, 2 << 30, "taldrum", b"tald", ".nodes_json"),
    ("BORRILLI", {}, 0, 2 << 30, "bekovist", b"beko", ".nodes_json"),
    ("KETOROLI", {}, 0, 2 << 30, "lumeta", b"lume", ".nodes_json"),
]

ARITHMETIC = "var a = 1;\na = a + 2;\n"
WWVF, NOP, END = 0xF1000000, 0x40000000, 0x00000000  # nop is encoded as addi R0, R0, 0
FIRST_CONFIG_WORD = 0xF2000000 | 0x4FFFC0


def compile_ok(code, devtype, **kwargs):
    return _ocel_compiler.compile_ocel(code, devtype, **kwargs)


def failure_text(code, devtype="OMBRELSG4", **kwargs):
    with unittest.TestCase().assertRaises(RuntimeError) as caught:
        _ocel_compiler.compile_ocel(code, devtype, **kwargs)
    return str(caught.exception)


class FailedCompiles(unittest.TestCase):
    def test_nothing_to_write(self):
        for code in ["", "   \n\n", "// only a comment\n", "/* a block\n comment */"]:
            with self.subTest(code=code):
                self.assertEqual(failure_text(code), "Compilation failed: nothing to write, empty input")

    def test_syntax_errors_are_the_report(self):
        text = failure_text("var a = 1;\nvar b = ;\n")
        self.assertTrue(text.startswith("Compilation failed: Compiler Error (line: 2): "), text)
        for line in text[len("Compilation failed: "):].splitlines():
            self.assertRegex(line, r"^Compiler Error \(line: \d+\): ")

    def test_lowering_errors_are_the_report(self):
        text = failure_text("var a = 1;\n\na = b + 1;\n")
        self.assertTrue(text.startswith("Compilation failed: Compiler Error (line: 3): "), text)

    def test_every_device_type_refuses_empty_input(self):
        for devtype, kwargs, *_ in DEVICES:
            with self.subTest(devtype=devtype):
                self.assertEqual(failure_text("", devtype, **kwargs),
                                 "Compilation failed: nothing to write, empty input")


class Messages(unittest.TestCase):
    def test_warnings_of_a_successful_compile_are_in_the_report(self):
        code = "var f() {\n  return 1;\n  var b = 2;\n}\nvar a = f();\na = a + 1;\n"
        _, extra = compile_ok(code, "OMBRELSG4")
        self.assertEqual(extra["messages"], "Warning (line: 3): this command will never be reached\n")

    def test_clean_compile_has_an_empty_report(self):
        _, extra = compile_ok(ARITHMETIC, "OMBRELSG4")
        self.assertEqual(extra["messages"], "")


class ProgramImage(unittest.TestCase):
    def check_image(self, devtype, kwargs, code_address, max_size, target, code, node_section):
        elf, extra = compile_ok(ARITHMETIC, devtype, **kwargs)
        self.assertIsInstance(elf, bytes)
        self.assertEqual(len(elf) % 4, 0)
        image = ElfImage(elf)
        self.assertEqual(image.names(), ["", ".shstrtab", ".text", ".filename", ".c", ".asm", ".linenr",
                                         node_section, ".channels", ".waveforms", ".wavemem", ".arguments",
                                         ".version_json", ".version_bin"])
        self.assertEqual((image.elf_class, image.data_encoding, image.type, image.machine), (1, 1, 2, 0))
        self.assertEqual(len(image.segments), 1)
        self.assertEqual(image.segments[0].vaddr, code_address)
        self.assertEqual(image.entry, code_address)

        words = image.words(".text")
        self.assertEqual(words[-3:], [WWVF, NOP, END])
        self.assertIn(FIRST_CONFIG_WORD, words)
        self.assertEqual(image.section(".filename").data, b"output")
        self.assertEqual(image.section(".c").data, ARITHMETIC.encode())
        listing = image.section(".asm").data.decode()
        self.assertEqual(len(listing.splitlines()), len(words))
        self.assertTrue(listing.endswith("\tend\n"), listing)

        records = image.section(".linenr").data
        self.assertEqual(len(records), 16 * len(words))
        lines = [struct.unpack_from("<4i", records, 16 * i) for i in range(len(words))]
        self.assertEqual([r[0] for r in lines], list(range(len(words))))
        self.assertEqual([r[1] for r in lines], list(range(len(words))))
        self.assertTrue(all(a < b for a, b in zip([r[2] for r in lines], [r[2] for r in lines[1:]])))
        self.assertEqual({r[3] for r in lines} - {0}, {1, 2})
        self.assertEqual(lines[-1][3], 0)

        self.assertEqual(image.section(node_section).data, b"" if node_section == ".nodes" else b'{"nodes":[]}')
        self.assertEqual(image.section(".channels").data, bytes(8))
        self.assertEqual(image.section(".waveforms").data, b'{"waveforms":""}')
        self.assertEqual(image.section(".wavemem").data, b'{"exceedsFpgaMemory":false,"fpgaMemoryUsed":0E0}')
        self.assertEqual(image.section(".arguments").data, b'{"destination":"output","waves":""}\n')
        version = json.loads(image.section(".version_json").data)
        self.assertEqual(list(version), ["compiler", "target", "bitstream"])
        self.assertEqual(version["target"], target)
        binary = image.section(".version_bin").data
        self.assertEqual(len(binary), 16)
        self.assertEqual(binary[4:8], code)
        self.assertEqual(struct.unpack_from("<I", binary, 0)[0], int(version["compiler"]))
        self.assertEqual(struct.unpack_from("<I", binary, 8)[0], int(version["bitstream"]))
        self.assertEqual(struct.unpack_from("<I", binary, 12)[0], 0)
        for name in image.names()[3:]:
            section = image.section(name)
            self.assertEqual((section.type, section.flags, section.align), (1, 0, 4), name)

        self.assertEqual(list(extra), ["messages", "maxelfsize", "wavemem"])
        self.assertEqual(extra["maxelfsize"], max_size)
        self.assertEqual(extra["wavemem"], {"exceedsFpgaMemory": False, "fpgaMemoryUsed": 0.0})
        self.assertIsInstance(extra["messages"], str)

        checked = readelf(elf, "-a")
        if checked is not None:
            self.assertEqual(checked[1], "", devtype)

    def test_every_device_type(self):
        for row in DEVICES:
            with self.subTest(devtype=row[0]):
                self.check_image(*row)

    def test_file_name_and_repeatable_output(self):
        first, _ = compile_ok(ARITHMETIC, "OMBRELSG4", filename="dir/prog.elf")
        second, _ = compile_ok(ARITHMETIC, "OMBRELSG4", filename="dir/prog.elf")
        self.assertEqual(first, second)
        image = ElfImage(first)
        self.assertEqual(image.section(".filename").data, b"prog.elf")
        self.assertEqual(image.section(".arguments").data, b'{"destination":"dir\\/prog.elf","waves":""}\n')

    def test_required_sample_rate_only_when_given_and_read(self):
        reads = "const r = DEVICE_SAMPLE_RATE;\n" + ARITHMETIC
        cases = [("CASTRA8", {"samplerate": 2.4e9}, reads, True),
                 ("CASTRA8", {"samplerate": 2.4e9}, ARITHMETIC, False),
                 ("OMBRELSG4", {}, reads, False)]
        for devtype, kwargs, code, present in cases:
            with self.subTest(devtype=devtype, code=code):
                image = ElfImage(compile_ok(code, devtype, **kwargs)[0])
                self.assertEqual(".required_sample_rate" in image.names(), present)
                if present:
                    self.assertEqual(image.names().index(".required_sample_rate"), image.names().index(".channels") + 1)
                    self.assertEqual(struct.unpack("<f", image.section(".required_sample_rate").data)[0], 2.4e9)

    def test_crlf_program_gives_the_same_code(self):
        a, _ = compile_ok(ARITHMETIC, "OMBRELSG4")
        b, _ = compile_ok(ARITHMETIC.replace("\n", "\r\n"), "OMBRELSG4")
        self.assertEqual(ElfImage(a).words(".text"), ElfImage(b).words(".text"))
        self.assertEqual(ElfImage(a).section(".linenr").data, ElfImage(b).section(".linenr").data)


class Concurrency(unittest.TestCase):
    def test_threads_compile_the_same_images(self):
        expected = {dev: compile_ok(ARITHMETIC, dev, **kw)[0] for dev, kw, *_ in DEVICES}
        results, errors = [], []

        def work():
            try:
                for dev, kw, *_ in DEVICES * 3:
                    results.append(compile_ok(ARITHMETIC, dev, **kw)[0] == expected[dev])
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=work) for _ in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertEqual(len(results), 6 * 3 * len(DEVICES))
        self.assertTrue(all(results))


class WaveformArguments(unittest.TestCase):
    def test_paths_reach_the_image_and_missing_files_warn(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "a.bin"), "wb") as f:
                f.write(struct.pack("<4H", 0, 4, 8, 0x7FFF))
            script = (
                "import _ocel_compiler, sys\n"
                f"elf, extra = _ocel_compiler.compile_ocel({ARITHMETIC!r}, 'OMBRELSG4', wavepath={folder!r},"
                " waveforms='a.bin;missing.csv')\n"
                "sys.stdout.buffer.write(elf)\n")
            done = subprocess.run([sys.executable, "-c", script], capture_output=True, env=dict(os.environ),
                                  check=True)
            self.assertIn(f"Warning: waveform '{folder}/missing.csv' does not exist\n", done.stderr.decode())
            arguments = json.loads(ElfImage(done.stdout).section(".arguments").data)
            self.assertEqual(arguments, {"destination": "output",
                                         "waves": [f"{folder}/a.bin", f"{folder}/missing.csv"]})
            self.assertEqual(ElfImage(done.stdout).section(".waveforms").data, b'{"waveforms":""}')

    def test_whole_directory(self):
        with tempfile.TemporaryDirectory() as folder:
            elf, _ = compile_ok(ARITHMETIC, "OMBRELSG4", wavepath=folder, waveforms=None)
            arguments = json.loads(ElfImage(elf).section(".arguments").data)
            self.assertEqual(arguments["waves"], [folder])


if __name__ == "__main__":
    unittest.main()
