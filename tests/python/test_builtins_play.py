"""The play family end to end, where the image shows it: the table-entry plays (playWaveDIO,
playWaveVorlink, executeTableEntry) with their listing lines and words per device type and the
external triggering they record, the refusals of the play and wave-index built-ins that fail
before they emit, and user functions whose parameters reach these built-ins."""
import unittest

from devices import compile_on, failure
from elfimage import ElfImage
from reports import error, report, warning
from runs import body
from test_builtins_waits import version_record

SG_LIKE = ("OMBRELSG", "OMBRELQC (SG)", "OMBRELLI", "BORRILLI", "KETOROLI")  # data shift 12
DEPRECATED = "function 'playWaveVorlink' is deprecated, please use 'executeTableEntry'"
MIXED = "DIO and Vorlink external triggering can't be mixed in the same program"
INVALID_INDEX = "Invalid table index used for executeTableEntry"
WAVE = "wave w = ones(64);\n"


def messages(*lines):
    return "".join(line + "\n" for line in lines)


class TableEntryPlays(unittest.TestCase):
    def test_listing(self):
        cases = [
            ("playWaveDIO();", SG_LIKE, ["wvfet R0, 4096"]),
            ("playWaveDIO();", "CASTRA", ["wvfet R0, 1024"]),
            ("executeTableEntry(5);", ("CASTRA",) + SG_LIKE, ["wvfet R0, 5"]),
            ("executeTableEntry(1023);", "CASTRA", ["wvfet R0, 1023"]),
            ("executeTableEntry(4095);", "OMBRELSG", ["wvfet R0, 4095"]),
            # 1024 is VORLINK_DATA_RAW on CASTRA: the value selects the raw data's entry
            ("executeTableEntry(1024);", "CASTRA", ["wvfet R0, 1024"]),
            ("executeTableEntry(VORLINK_DATA_RAW);", "CASTRA", ["wvfet R0, 1024"]),
            ("executeTableEntry(VORLINK_DATA_RAW);", "OMBRELSG", ["wvfet R0, 4096"]),
            ("executeTableEntry(VORLINK_DATA_PROCESSED_A);", "OMBRELSG", ["wvfet R0, 36864"]),
            ("executeTableEntry(VORLINK_DATA_PROCESSED_B);", "CASTRA", ["wvfet R0, 13312"]),
            ("executeTableEntry(QA_DATA_PROCESSED);", "OMBRELQC (SG)", ["wvfet R0, 65536"]),
            ("var r = 7;\nexecuteTableEntry(r);", "OMBRELSG", ["addi R1, R0, 7", "wvfet R1, 8192"]),
            ("var r = 7;\nexecuteTableEntry(r);", "CASTRA", ["addi R1, R0, 7", "wvfet R1, 2048"]),
            # the wait-cycle count goes to its user register before the play
            ("executeTableEntry(5, 100);", "CASTRA", ["addi R1, R0, 100", "st R1, 111", "wvfet R0, 5"]),
            ("var n = 9;\nexecuteTableEntry(5, n);", "OMBRELSG", ["addi R1, R0, 9", "st R1, 111", "wvfet R0, 5"]),
        ]
        for code, devices, expected in cases:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), (expected, ""))

    def test_vorlink_plays_warn_that_they_are_deprecated(self):
        cases = [
            ("playWaveVorlink(VORLINK_DATA_PROCESSED_B);", "OMBRELSG", ["wvfet R0, 53248"]),
            ("playWaveVorlink(VORLINK_DATA_RAW, 100);", "CASTRA", ["addi R1, R0, 100", "st R1, 111", "wvfet R0, 1024"]),
            ("playWaveVorlink(VORLINK_DATA_PROCESSED_A);", "OMBRELQC (SG)", ["wvfet R0, 36864"]),
        ]
        for code, device, expected in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(body(code, device), (expected, messages(warning(1, DEPRECATED))))

    def test_the_immediate_is_the_low_twenty_bits_of_the_word(self):
        cases = [
            ("executeTableEntry(QA_DATA_PROCESSED);", "OMBRELQC (SG)", 0xFC010000),
            ("playWaveDIO();", "CASTRA", 0xFC000400),
            ("var r = 7;\nexecuteTableEntry(r);", "OMBRELSG", 0xFC102000),
        ]
        for code, device, word in cases:
            with self.subTest(code=code, device=device):
                self.assertIn(word, ElfImage(compile_on(code, device)[0]).words(".text"))

    def test_recorded_in_the_version_section(self):
        cases = [
            ("playWaveDIO();", "CASTRA", "dio"),
            ("playWaveDIO();\nwaitDIOTrigger();", "KETOROLI", "dio"),
            ("playWaveVorlink(VORLINK_DATA_RAW);", "OMBRELSG", "vorlink"),
            ("executeTableEntry(VORLINK_DATA_RAW);", "CASTRA", None),
            ("executeTableEntry(3);", "OMBRELSG", None),
        ]
        for code, device, kind in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(version_record(device, code).get("external_triggering"), kind)

    def test_dio_and_vorlink_never_mix(self):
        cases = [
            ("playWaveDIO();\nplayWaveVorlink(VORLINK_DATA_RAW);", "CASTRA", [warning(2, DEPRECATED), error(2, MIXED)]),
            ("waitVorlinkTrigger();\nplayWaveDIO();", "OMBRELSG", [error(2, MIXED)]),
            ("playWaveVorlink(VORLINK_DATA_RAW);\nwaitDIOTrigger();", "CASTRA",
             [warning(1, DEPRECATED), error(2, MIXED)]),
            # the DIO plays record before their own checks, also on a device that refuses them
            ("playWaveDIO(1);\nwaitVorlinkTrigger();", "CASTRA",
             [error(1, "function 'playWaveDIO' expects no arguments"), error(2, MIXED)]),
            ("playWaveDIO();\nwaitVorlinkTrigger();", "VELKOQA",
             [error(1, "function 'playWaveDIO' not supported on VELKOQA devices"), error(2, MIXED)]),
            (WAVE + "waitVorlinkTrigger();\nplayDIOWave(w, 2);", "VELKOQA", [error(3, MIXED)]),
        ]
        for code, device, lines in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure(code, device), report(*lines))


class Refusals(unittest.TestCase):
    def test_refusals(self):
        cases = [
            # table entries
            ("executeTableEntry();", "CASTRA", 1,
             "function 'executeTableEntry' expects at least 1 argument(s), 0 arguments given"),
            ("executeTableEntry(5, 100, 7);", "CASTRA", 1,
             "function 'executeTableEntry' expects 1 or 2 arguments, 3 argument(s) given"),
            ("executeTableEntry(1027);", "CASTRA", 1, INVALID_INDEX),
            ("executeTableEntry(-1);", "OMBRELSG", 1, INVALID_INDEX),
            ("executeTableEntry(4096);", "KETOROLI", 1, INVALID_INDEX),
            ("cvar c = 1024;\nexecuteTableEntry(c);", "CASTRA", 2, INVALID_INDEX),
            ('executeTableEntry("x");', "CASTRA", 1, "executeTableEntry expects a single const or var argument"),
            ('executeTableEntry(5, "x");', "CASTRA", 1,
             "invalid argument type string in function 'executeTableEntry'; expects argument '2' to be const, cvar "
             "or var"),
            ("executeTableEntry(QA_DATA_RAW);", "OMBRELQC (SG)", 1,
             "executeTableEntry can't play an entry selected by QA_DATA_RAW, please use QA_DATA_PROCESSED"),
            ("executeTableEntry(5);", "VELKOLI", 1, "function 'executeTableEntry' not supported on VELKOLI devices"),
            ("executeTableEntry(5);", "OMBRELQA", 1, "function 'executeTableEntry' not supported on OMBRELQA devices"),
            ("playWaveDIO(1);", "OMBRELSG", 1, "function 'playWaveDIO' expects no arguments"),
            # plays
            (WAVE + "playWave(w);", "OMBRELQA", 2, "function 'playWave' not supported on OMBRELQA devices"),
            (WAVE + "playWaveNow(w);", "CASTRA", 2,
             "function 'playWaveNow' is deprecated as not compatible with AWG FIFO architecture"),
            (WAVE + "playWaveNow(w);", "OMBRELSG", 2, "function 'playWaveNow' not supported on OMBRELSG devices"),
            (WAVE + "prefetchIndexed(w, 0, 32);", "VELKOLI", 2,
             "function 'prefetchIndexed' not supported on VELKOLI devices"),
            (WAVE + "prefetchIndexed(w, 0, 32);", "CASTRA", 2,
             "function 'prefetchIndexed' is deprecated as not compatible with AWG FIFO architecture"),
            (WAVE + "playWaveDigTrigger(3, w);", "CASTRA", 2, "'playWaveDigTrigger' index must be 1 or 2"),
            (WAVE + "playAuxWave(w);", "CASTRA", 2, "function 'playAuxWave' not supported on CASTRA devices"),
            ("playAuxWave();", "VELKOQA", 1,
             "function 'playAuxWave' expects at least 1 argument(s), 0 arguments given"),
            (WAVE + "playAuxWave(w, 6);", "VELKOLI", 2, "playAuxWave sample rate can not be greater than 14.0 MHz"),
            (WAVE + "playDIOWave(w);", "VELKOQA", 2, "playDIOWave sample rate can not be greater than 450 MHz"),
            (WAVE + "playDIOWave(w, 1);", "VELKOLI", 2, "playDIOWave sample rate can not be greater than 450 MHz"),
            ("playZero();", "CASTRA", 1, "function 'playZero' expects at least 1 argument(s), 0 arguments given"),
            ("playZero(1, 2, 3);", "OMBRELSG", 1,
             "function 'playZero' expects 2 or fewer argument(s), 3 arguments given"),
            ("playZero(200000);", "VELKOQA", 1, "function 'playZero' expects argument 1 to be less than 131072"),
            ("var n = 64;\nplayZero(n);", "VELKOLI", 2, "playZero can't be called with var arguments"),
            ("var r = 3;\nplayZero(64, r);", "CASTRA", 2,
             "playZero sample rate can only be described with a const, not with a var"),
            ('playZero("64");', "CASTRA", 1,
             "invalid argument type string in function 'playZero'; expects argument '1' to be const, cvar or var"),
            ("playHold(64);", "VELKOLI", 1, "function 'playHold' not supported on VELKOLI devices"),
            # wave indices
            ("assignWaveIndex();", "CASTRA", 1,
             "function 'assignWaveIndex' expects at least 2 argument(s), 0 arguments given"),
            (WAVE + "assignWaveIndex(w, 3);", "OMBRELQA", 2,
             "function 'assignWaveIndex' not supported on OMBRELQA devices"),
            (WAVE + "assignWaveIndex(w);", "CASTRA", 2, "assignWaveIndex: only const waveform index allowed"),
            (WAVE + "var i = 1;\nassignWaveIndex(w, i);", "CASTRA", 3,
             "assignWaveIndex: only const waveform index allowed"),
            (WAVE + "assignWaveIndex(w, 3, 4);", "CASTRA", 2, "assignWaveIndex: unexpected arguments"),
            (WAVE + "assignWaveIndex(w, -1);", "VELKOLI", 2,
             "invalid value for argument 2 of function assignWaveIndex"),
            (WAVE + "wave v = ones(128);\nassignWaveIndex(w, 3, \"carrier\");\nassignWaveIndex(v, 4, \"carrier\");",
             "CASTRA", 4, "waveform name carrier is already in use, please make sure to use unique waveform names."),
            # rate, precompensation, locks
            ("var r = 3;\nsetRate(r);", "VELKOLI", 2, "setRate expects a const argument"),
            ("setRate(1, 2);", "VELKOQA", 1, "setRate expects just one const argument"),
            ("setRate(1);", "CASTRA", 1, "function 'setRate' not supported on CASTRA devices"),
            ("setPrecompClear();", "CASTRA", 1, "setPrecompClear expects just one const argument"),
            ("var f = 1;\nsetPrecompClear(f);", "CASTRA", 2, "setPrecompClear expects a const argument"),
            ("setPrecompClear(1);", "OMBRELSG", 1, "function 'setPrecompClear' not supported on OMBRELSG devices"),
            ("lock(3);", "VELKOLI", 1, "it's just possible to lock variables of type wave"),
            ("lock();", "VELKOQA", 1, "lock expects exactly one argument"),
            ('unlock("w");', "VELKOLI", 1, "it's just possible to unlock variables of type wave"),
            (WAVE + "unlock(w, w);", "VELKOQA", 2, "unlock expects exactly one argument"),
            (WAVE + "lock(w);", "OMBRELLI", 2, "function 'lock' not supported on OMBRELLI devices"),
        ]
        for code, device, line, text in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure(code, device), report(error(line, text)))

    def test_wave_names_must_be_identifiers(self):
        invalid = ("invalid waveform name encountered. Please make sure that the waveform name supplied contains "
                   "only alphanumeric characters or underscores and does not start with a digit.")
        for name in ("2nd", "a-b", "", "x y"):
            with self.subTest(name=name):
                self.assertEqual(failure(WAVE + f'assignWaveIndex(w, 3, "{name}");', "CASTRA"),
                                 report(error(2, invalid)))

    def test_set_wave_dio_is_refused_everywhere(self):
        text = "setWaveDIO is unsupported. Please use the command table instead."
        for device in ("VELKOLI", "CASTRA", "VELKOQA", "OMBRELQA", "OMBRELSG", "OMBRELQC (SG)", "OMBRELLI",
                       "BORRILLI", "KETOROLI"):
            with self.subTest(device=device):
                self.assertEqual(failure("setWaveDIO(1);", device), report(error(1, text)))

    def test_vorlink_kinds(self):
        cases = [
            ("playWaveVorlink(QA_DATA_PROCESSED);", "OMBRELQC (SG)", "Invalid Vorlink data_type provided"),
            ("playWaveVorlink(7);", "CASTRA", "Invalid Vorlink data_type provided"),
            # the LI types define no Vorlink kind
            ("playWaveVorlink(5);", "OMBRELLI", "Invalid Vorlink data_type provided"),
            ("cvar c = 1024;\nplayWaveVorlink(c);", "CASTRA", "function 'playWaveVorlink' expects (const) as argument"),
            ("playWaveVorlink();", "CASTRA",
             "function 'playWaveVorlink' expects 1 or 2 arguments, 0 argument(s) given"),
        ]
        for code, device, text in cases:
            with self.subTest(code=code, device=device):
                line = code.count("\n") + 1
                self.assertEqual(failure(code, device), report(warning(line, DEPRECATED), error(line, text)))


class FunctionParameters(unittest.TestCase):
    """A user function's body is lowered once at its definition, its parameters standing in with
    placeholder values; only the calls bind them."""

    def test_parameters_reach_the_table_entries(self):
        cases = [
            ("void f(const i) {\n  executeTableEntry(i);\n}\nf(7);", "CASTRA", ["wvfet R0, 7"], ""),
            ("void f(const d) {\n  executeTableEntry(d);\n}\nf(VORLINK_DATA_PROCESSED_A);", "OMBRELSG",
             ["wvfet R0, 36864"], ""),
            ("void f(const d) {\n  playWaveVorlink(d);\n}\nf(VORLINK_DATA_RAW);", "CASTRA", ["wvfet R0, 1024"],
             messages(warning(2, DEPRECATED))),
        ]
        for code, device, expected, reported in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(body(code, device), (expected, reported))

    def test_stand_ins_are_not_refused_at_the_definition(self):
        cases = [
            ("void f(wave v) {\n  lock(v);\n  unlock(v);\n}", "VELKOLI", ""),
            (WAVE + "void f(const r) {\n  playDIOWave(w, r);\n}", "VELKOQA", ""),
            (WAVE + "void f(const r) {\n  playAuxWave(w, r);\n}", "VELKOLI", ""),
            (WAVE + "void f(string n) {\n  assignWaveIndex(w, 3, n);\n}", "CASTRA", ""),
            ("void f(const d) {\n  playWaveVorlink(d);\n}", "CASTRA", messages(warning(2, DEPRECATED))),
        ]
        for code, device, reported in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(body(code, device), ([], reported))

    def test_the_definition_takes_no_wave_name(self):
        # before, the stand-in lowering took the name (or refused the empty stand-in as a name)
        # and the only real call failed
        cases = [
            (WAVE + 'void f(const i) {\n  assignWaveIndex(w, i, "carrier");\n}\nf(3);', "is already in use"),
            (WAVE + 'void f(string n) {\n  assignWaveIndex(w, 3, n);\n}\nf("carrier");', "invalid waveform name"),
        ]
        for code, refusal in cases:
            with self.subTest(code=code):
                self.assertNotIn(refusal, failure(code, "CASTRA") or "")

    def test_bound_values_are_still_checked(self):
        cases = [
            ("void f(const i) {\n  executeTableEntry(i);\n}\nf(5000);", "CASTRA", [error(2, INVALID_INDEX)]),
            ("void f(const d) {\n  playWaveVorlink(d);\n}\nf(5);", "CASTRA",
             [warning(2, DEPRECATED), error(2, "Invalid Vorlink data_type provided")]),
            (WAVE + "void f(const r) {\n  playDIOWave(w, r);\n}\nf(1);", "VELKOQA",
             [error(3, "playDIOWave sample rate can not be greater than 450 MHz")]),
            (WAVE + "void f(const r) {\n  playAuxWave(w, r);\n}\nf(6);", "VELKOLI",
             [error(3, "playAuxWave sample rate can not be greater than 14.0 MHz")]),
            (WAVE + 'void f(string n) {\n  assignWaveIndex(w, 3, n);\n}\nf("2nd");', "CASTRA",
             [error(3, "invalid waveform name encountered. Please make sure that the waveform name supplied "
                       "contains only alphanumeric characters or underscores and does not start with a digit.")]),
        ]
        for code, device, lines in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure(code, device), report(*lines))


if __name__ == "__main__":
    unittest.main()
