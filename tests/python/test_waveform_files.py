"""Waveform files end to end: CSV and text files are found by their stem and read where a program
first needs their samples, with the reader's messages at that line; binary files are device words."""
import os
import subprocess
import sys
import tempfile
import unittest

from listing import folded_value
from reports import compile_error, error, report

DEVICE = "OMBRELSG4"


class WaveformFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def sample(self, name, index, scale, devtype=DEVICE):
        """Sample `index` (channels interleaved) of the file's waveform times `scale`, as the
        compiler folds it, and the report."""
        stem = name.rsplit(".", 1)[0]
        return folded_value(f"x[{index}] * {scale}", devtype, prelude=f'wave x = scale("{stem}", 1.0);\n',
                            wavepath=self.dir.name, waveforms=name)

    def test_samples_come_from_the_file_named_by_its_stem(self):
        words = bytes([0xFF, 0x7F, 0x04, 0x80, 0x01])  # 0x7FFF, 0x8004 and an odd byte
        cases = [
            # file, contents, device, index, scale, folded value
            ("two.csv", b"0.5,0.25\n-0.5,1\n", DEVICE, 1, 1000, 250),
            ("two.csv", b"0.5,0.25\n-0.5,1\n", DEVICE, 2, 1000, -500),
            ("row.csv", b"% one line per channel\n0.125;0.25;0.375\n", DEVICE, 2, 1000, 375),
            ("blocks.txt", b"% Time (s)\n-1,0.125\n1,0.25\n-1,0.375\n1,0.5\n", DEVICE, 1, 1000, 375),
            ("columns.csv", b"% Time (s), a, b\n0, 0.125, 0.25\n1, 0.375\n", DEVICE, 3, 1000, 0),
            ("words.csv", b"32765\n", "VELKOLI", 0, 32767, 32764),
            ("words.csv", b"0x1FFFD\n", DEVICE, 0, 1000, 1000),
            ("words.bin", words, DEVICE, 0, 32767, 32764),
            ("words.wave", words, "VELKOLI", 1, 32767, -32764),
        ]
        for name, data, devtype, index, scale, expected in cases:
            with self.subTest(name=name, data=data, devtype=devtype, index=index):
                self.write(name, data)
                self.assertEqual(self.sample(name, index, scale, devtype), (expected, ""))

    def test_binary_files_hold_whole_words_only(self):
        self.write("odd.bin", bytes([0xFF, 0x7F, 0x04, 0x80, 0x01]))
        with self.assertRaises(RuntimeError) as raised:
            self.sample("odd.bin", 2, 1, DEVICE)
        self.assertIn("Compiler Error (line: 2): the array index is out of the array range", str(raised.exception))

    def test_a_file_is_read_where_its_samples_are_first_needed(self):
        code = 'var n = 0;\nwave w = "bad";\nwave x = scale(w, 1.0);\nwave y = scale(w, 0.5);\n'
        csv = "CSV file '%s'"
        cases = [
            (b"0.5\nx\n", DEVICE, f"wrong value in {csv} (line 1), only numerical values are allowed"),
            (b"1\n2\n65536\n", "VELKOLI", f"value in {csv} (line 2) out of range"),
            (b"1\n2\n262144\n", DEVICE, f"value in {csv} (line 2) out of range"),
            (b"1,2\n3\n", DEVICE, f"{csv} has an inconsistent number of channels"),
            (b"% Time (s)\n0,0.5\n1e-9,-0.5\n", DEVICE, f"{csv} has an inconsistent number of channels"),
            (b"% Time (s)\n-1,0.5\n1,0.5\n1,0.5\n-1,0.5\n", DEVICE, f"{csv} has an inconsistent number of channels"),
            (b"% only a comment\n", DEVICE, f"{csv} exists but is empty"),
            (b"\x7fELF\x01\x01\x00\xff\n\x00\n", DEVICE,
             f"wrong value in {csv} (line 0), only numerical values are allowed"),
        ]
        for data, devtype, text in cases:
            with self.subTest(data=data, devtype=devtype):
                path = self.write("bad.csv", data)
                kwargs = {"wavepath": self.dir.name, "waveforms": "bad.csv"}
                # Declared only, the file is not read.
                self.assertIsNone(compile_error('wave w = "bad";', devtype, **kwargs))
                # Each use that needs the samples reads the file again, and fails again.
                self.assertEqual(compile_error(code, devtype, **kwargs),
                                 report(error(3, text % path), error(4, text % path)))

    def test_names_that_are_no_readable_file(self):
        fifo = os.path.join(self.dir.name, "fifo.csv")
        os.mkfifo(fifo)
        kwargs = {"wavepath": self.dir.name, "waveforms": "fifo.csv;missing.csv"}
        self.assertEqual(compile_error('wave x = scale("fifo", 1.0);', DEVICE, **kwargs),
                         report(error(1, f"CSV file '{fifo}' exists but is empty")))
        self.assertEqual(compile_error('wave x = scale("missing", 1.0);', DEVICE, **kwargs),
                         report(error(1, "tried to 'scale' the unknown waveform 'missing'")))

    def test_the_whole_waveform_directory_is_read_by_stem(self):
        self.write("a.csv", b"0.5\n")
        os.mkdir(os.path.join(self.dir.name, "sub"))
        self.write(os.path.join("sub", "b.txt"), b"0.25\n")
        self.assertEqual(folded_value("x[1] * 1000", DEVICE, prelude='wave x = join("a", "b");\n',
                                      wavepath=self.dir.name, waveforms=None), (250, ""))

    def test_a_binary_file_whose_read_fails_is_named_in_the_report(self):
        # Reading this process's memory from address 0 fails with an I/O error.
        path = os.path.join(self.dir.name, "broken.bin")
        os.symlink("/proc/self/mem", path)
        self.assertEqual(compile_error("playWave(broken);", DEVICE, wavepath=self.dir.name, waveforms="broken.bin"),
                         f"Compilation failed: could not read waveform file '{path}': Input/output error")

    def test_a_folder_walk_names_the_entry_it_cannot_read_and_goes_on(self):
        os.chmod(self.dir.name, 0o755)
        for i in range(6):
            os.mkdir(os.path.join(self.dir.name, f"d{i}"))
            self.write(os.path.join(f"d{i}", f"w{i}.csv"), b"0.5\n")
        # The walk meets the folders in the file system's order: the first one it meets is locked.
        first = os.listdir(self.dir.name)[0]
        locked = os.path.join(self.dir.name, first)
        os.chmod(locked, 0)
        self.addCleanup(os.chmod, locked, 0o755)
        others = [f'"w{i}"' for i in range(6) if f"d{i}" != first]
        # In a child whose user the lock holds for: as root, one without the right to pass it.
        child = (
            "import json, os, sys, _ocel_compiler\n"
            "if os.geteuid() == 0:\n"
            "    os.setgid(65534); os.setuid(65534)\n"
            f"_ocel_compiler.compile_ocel('wave x = join({', '.join(others)});', {DEVICE!r},"
            f" wavepath={self.dir.name!r}, waveforms=None)\n"
        )
        run = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, f"Warning: no such file or directory: '{locked}'\n")


if __name__ == "__main__":
    unittest.main()
