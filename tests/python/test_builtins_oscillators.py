"""Oscillator built-ins end to end: phase resets, sine phases, the lock-in types' gain, oscillator
frequencies and sweeps; the words each leaves in the listing per device type, the node it
records, the RONDA option of CASTRA's oscillator masks, and every message."""
import unittest

from devices import SEQUENCERS
from reports import error, report
from runs import body, compile_for, failure_for, version_record, written_nodes

ALL = tuple(device.model for device in SEQUENCERS)
LI = ("OMBRELLI", "BORRILLI", "KETOROLI")
SG = ("OMBRELSG", "OMBRELQC (SG)")
FREQUENCY_TYPES = ("OMBRELQA", *SG, *LI)
SETTLE = ["addi R1, R0, 10", "st R1, 105"]


def node(name, *index, size=1):
    return {"name": name, "index": list(index), "size": size, "modes": ["custom"]}


class PhaseAndGainRuns(unittest.TestCase):
    # (program, devices, expected run)
    CASES = [
        # CASTRA resets through the node write of oscs/phasereset (fast address 0x88), then
        # waits 5 cycles; one oscillator per unit without RONDA, this sequencer's is bit 0
        ("resetOscPhase();", "CASTRA",
         ["addi R1, R0, 1", "st R1, 23", "addi R1, R0, 136", "st R1, 22", "addi R1, R0, 5", "st R1, 105"]),
        ("resetOscPhase(0);", "CASTRA",
         ["addi R1, R0, 0", "st R1, 23", "addi R1, R0, 136", "st R1, 22", "addi R1, R0, 5", "st R1, 105"]),
        ("resetOscPhase(0xff);", SG, ["addi R1, R0, 255", "st R1, 120", "addi R1, R0, 3", "st R1, 105"]),
        ("resetOscPhase();", SG + LI, ["addi R1, R0, 255", "st R1, 120", "addi R1, R0, 3", "st R1, 105"]),
        ("resetOscPhase(0x21);", LI, ["addi R1, R0, 33", "st R1, 120", "addi R1, R0, 3", "st R1, 105"]),
        # six oscillators, no wait after the reset
        ("resetOscPhase();", "OMBRELQA", ["addi R1, R0, 63", "st R1, 122"]),
        ("resetOscPhase(0x20);", "OMBRELQA", ["addi R1, R0, 32", "st R1, 122"]),
        ("resetOscPhase();", "VELKOQA", ["addi R1, R0, 1", "st R1, 95", "st R0, 95"]),
        # CASTRA sine phases: 2^23 per turn; set at 112 + sine, increment at 114 + sine
        ("setSinePhase(1, 90);", "CASTRA", ["addiu R1, R0, 512", "st R1, 113"]),
        ("setSinePhase(0, 270);", "CASTRA", ["addiu R1, R0, 1048064", "st R1, 112"]),  # 0xFFE00000, -90 degrees
        ("setSinePhase(0, 180);", "CASTRA", ["addiu R1, R0, 1024", "st R1, 112"]),  # 0x400000 stays
        ("setSinePhase(0, 360);", "CASTRA", ["addi R1, R0, 0", "st R1, 112"]),
        ("incrementSinePhase(1, -90);", "CASTRA", ["addiu R1, R0, 1048064", "st R1, 115"]),
        ("cvar c = 1;\nincrementSinePhase(c - 1, 45);", "CASTRA", ["addiu R1, R0, 256", "st R1, 114"]),
        ("setSinePhase(45);", SG, ["addiu R1, R0, 256", "st R1, 112"]),
        ("incrementSinePhase(-45);", SG, ["addiu R1, R0, 1048320", "st R1, 114"]),
        # the LI types name the generator, then take its phase at 2^27 per turn in 0..360 degrees
        ("incrementSinePhase(3, -90);", LI, ["addi R1, R0, 3", "st R1, 112", "addiu R1, R0, 24576", "st R1, 114"]),
        ("setSinePhase(7, 45);", LI, ["addi R1, R0, 7", "st R1, 112", "addiu R1, R0, 4096", "st R1, 113"]),
        ("setSinePhase(0, 720);", LI, ["addi R1, R0, 0", "st R1, 112", "addi R1, R0, 0", "st R1, 113"]),
        # 17 fractional bits, saturating
        ("setWaveGain(0.5);", LI, ["addi R1, R0, 65536", "st R1, 115"]),
        ("setWaveGain(1.0);", LI, ["addi R1, R0, 131071", "st R1, 115"]),
        ("setWaveGain(-2.0);", LI, ["addi R1, R0, -131072", "st R1, 115"]),
        ("setWaveGain(-1.0);", LI, ["addi R1, R0, -131072", "st R1, 115"]),
        ("incrementWaveGain(-0.25);", LI, ["addi R1, R0, -32768", "st R1, 116"]),
    ]

    def test_runs(self):
        for code, devices, expected in self.CASES:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), (expected, ""))

    def test_castra_masks_by_option_and_sequencer(self):
        # (program, sequencer index, options, written mask)
        cases = [
            ("resetOscPhase();", 2, "", 4),
            ("resetOscPhase();", 2, "RONDA", 0x0F00),
            ("resetOscPhase();", 3, "RONDA", 0xF000),
            ("resetOscPhase(0x0F00);", 2, "RONDA", 0x0F00),
            ("resetOscPhase(8);", 3, "", 8),
            # an index beyond the four units owns no oscillator
            ("resetOscPhase();", 40, "", 0),
            ("resetOscPhase();", 40, "RONDA", 0),
        ]
        for code, index, options, mask in cases:
            with self.subTest(code=code, index=index, options=options):
                lines, _ = body(code, "CASTRA", index=index, options=options)
                self.assertEqual(lines[:2], [f"addi R1, R0, {mask}", "st R1, 23"])
                elf, _ = compile_for(code, "CASTRA", index=index, options=options)
                self.assertEqual(version_record(elf).get("required_options"), ["RONDA"] if options else None)
                self.assertEqual(written_nodes(elf), [{"name": "OSCPHASERST", "index": [], "size": 1, "modes": ["direct"]}])

    def test_recorded_nodes(self):
        cases = [
            ("setSinePhase(1, 90);", "CASTRA", {}, [node("SINEPHASE", 1)]),
            # the sines of sequencer 1 are 2 and 3
            ("setSinePhase(1, 90);\nincrementSinePhase(0, 1);", "CASTRA", {"index": 1},
             [node("SINEPHASE", 3), node("SINEPHASE", 2)]),
            ("setSinePhase(45);\nincrementSinePhase(45);", "OMBRELSG", {"index": 2}, [node("SGSINEPHASE", 2, 0)]),
            ("incrementSinePhase(5, 1);", "KETOROLI", {}, [node("LIGENPHASE", 5)]),
            ("setWaveGain(0.5);\nincrementWaveGain(0.5);", "BORRILLI", {}, [node("LIAWGGAIN", 0)]),
            ("resetOscPhase();", "OMBRELSG", {}, []),
        ]
        for code, device, extra, nodes in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(written_nodes(compile_for(code, device, **extra)[0]), nodes)


class PhaseAndGainMessages(unittest.TestCase):
    EXPECTS_CONST = "function '{}' expects (const) as argument"
    CASES = [
        ("resetOscPhase(1, 2);", "CASTRA", {}, "resetOscPhase expects a single const argument"),
        ("resetOscPhase(1, 2);", "OMBRELSG", {}, "resetOscPhase expects a single const argument"),
        ("var m = 1;\nresetOscPhase(m);", "CASTRA", {}, EXPECTS_CONST.format("resetOscPhase")),
        ("var m = 1;\nresetOscPhase(m);", "OMBRELLI", {}, EXPECTS_CONST.format("resetOscPhase")),
        ("resetOscPhase(1);", "VELKOQA", {}, "function 'resetOscPhase' expects no arguments"),
        # only this sequencer's oscillators
        ("resetOscPhase(2);", "CASTRA", {}, "invalid resetOscPhase argument"),
        ("resetOscPhase(16);", "CASTRA", {"options": "RONDA"}, "invalid resetOscPhase argument"),
        ("resetOscPhase(0x10000);", "CASTRA", {"options": "RONDA", "index": 0}, "invalid resetOscPhase argument"),
        ("resetOscPhase(1);", "CASTRA", {"index": 4}, "invalid resetOscPhase argument"),
        ("resetOscPhase(64);", "OMBRELQA", {}, "invalid resetOscPhase argument"),
        ("resetOscPhase(0x100);", "OMBRELSG", {}, "invalid resetOscPhase argument"),
        ("resetOscPhase(-1);", "KETOROLI", {}, "invalid resetOscPhase argument"),
        ("setSinePhase(0, 10, 20);", "CASTRA", {}, "setSinePhase expects two const arguments"),
        ("incrementSinePhase(1);", "OMBRELLI", {}, "incrementSinePhase expects two const arguments"),
        ("setSinePhase(0, 45);", "OMBRELSG", {}, "setSinePhase expects one const argument"),
        ("incrementSinePhase();", "OMBRELQC (SG)", {}, "incrementSinePhase expects one const argument"),
        ("setSinePhase(2, 0);", "CASTRA", {}, "setSinePhase expects a sine generator index of 0 or 1"),
        ("incrementSinePhase(-1, 0);", "CASTRA", {}, "incrementSinePhase expects a sine generator index of 0 or 1"),
        ("setSinePhase(8, 0);", "OMBRELLI", {}, "setSinePhase expects a generator index between 0 and 7"),
        ("setSinePhase(-1, 0);", "OMBRELLI", {}, "setSinePhase expects a generator index between 0 and 7"),
        ("var p = 1;\nsetSinePhase(0, p);", "CASTRA", {}, EXPECTS_CONST.format("setSinePhase")),
        ("var p = 1;\nincrementSinePhase(p);", "OMBRELSG", {}, EXPECTS_CONST.format("incrementSinePhase")),
        ("var p = 1;\nsetSinePhase(p, 1);", "BORRILLI", {}, EXPECTS_CONST.format("setSinePhase")),
        # CASTRA's sequencer 4 has no sine generator
        ("setSinePhase(0, 1);", "CASTRA", {"index": 4}, "node 'sines/8/phaseshift' doesn't exist"),
        ("setWaveGain();", "OMBRELLI", {}, "setWaveGain expects one const gain argument"),
        ("incrementWaveGain(1, 2);", "KETOROLI", {}, "incrementWaveGain expects one const gain argument"),
        ("var g = 1;\nsetWaveGain(g);", "OMBRELLI", {}, EXPECTS_CONST.format("setWaveGain")),
    ]

    def test_messages(self):
        for code, device, extra, text in self.CASES:
            with self.subTest(code=code, device=device, extra=extra):
                self.assertEqual(failure_for(code, device, **extra), report(error(code.count("\n") + 1, text)))


class FrequencyRuns(unittest.TestCase):
    # 1 MHz at 2 GHz: 140737488355 = 0x20'C49BA5E3; 1 kHz: 140737488 = 0x08637BD0
    START = ["addi R1, R0, 1507", "addiu R1, R1, 805306", "st R1, 142", "addi R1, R0, 32", "st R1, 143"]
    STEP = ["addi R1, R0, 3024", "addiu R1, R1, 34359", "st R1, 144", "addi R1, R0, 0", "st R1, 145"]
    CASES = [
        ("configFreqSweep(0, 1e6, 1e3);", ("OMBRELQA", *SG, "OMBRELLI", "KETOROLI"),
         [*START, *STEP, "addi R1, R0, 0", "st R1, 140", *SETTLE]),
        # -140737488355 in two's complement: 0xFFFFFFDF'3B645A1D
        ("configFreqSweep(3, -1e6, 0);", "OMBRELSG",
         ["addi R1, R0, 2589", "addiu R1, R1, 243269", "st R1, 142", "addi R1, R0, -33", "st R1, 143",
          "addi R1, R0, 0", "st R1, 144", "addi R1, R0, 0", "st R1, 145", "addi R1, R0, 3", "st R1, 140", *SETTLE]),
        # 100 MHz at 2 GHz: 0xCCC'CCCCCCCC; at BORRILLI's 12 GHz six times smaller, 0x222'22222222
        ("setOscFreq(1, 100e6);", ("OMBRELLI", "KETOROLI", "OMBRELSG", "OMBRELQA"),
         ["addi R1, R0, 0", "st R1, 141", "addi R1, R0, 3276", "addiu R1, R1, 838860", "st R1, 142",
          "addi R1, R0, 3276", "st R1, 143", "addi R1, R0, 1", "st R1, 140", *SETTLE]),
        ("setOscFreq(1, 100e6);", "BORRILLI",
         ["addi R1, R0, 0", "st R1, 141", "addi R1, R0, 546", "addiu R1, R1, 139810", "st R1, 142",
          "addi R1, R0, 546", "st R1, 143", "addi R1, R0, 1", "st R1, 140", *SETTLE]),
        ("setSweepStep(2, 3.9);", FREQUENCY_TYPES,
         ["addi R1, R0, 3", "st R1, 141", "addi R1, R0, 2", "st R1, 140", *SETTLE]),
        # a run-time step is stored from its own register
        ("var n = 5;\nsetSweepStep(2, n);", "OMBRELSG",
         ["addi R1, R0, 5", "st R1, 141", "addi R1, R0, 2", "st R1, 140", *SETTLE]),
        # the call's value is the register holding the oscillator index
        ("var x = setSweepStep(1, 2);\nsetUserReg(0, x);", "OMBRELLI",
         ["addi R1, R0, 2", "st R1, 141", "addi R2, R0, 1", "st R2, 140", "addi R1, R0, 10", "st R1, 105",
          "addi R1, R2, 0", "st R1, 0", "addi R1, R0, 11", "st R1, 16", "addi R1, R0, 0", "st R1, 17", "trap"]),
        # a fractional index inside the range is truncated
        ("setOscFreq(4.5, 0);", "OMBRELQA",
         ["addi R1, R0, 0", "st R1, 141", "addi R1, R0, 0", "st R1, 142", "addi R1, R0, 0", "st R1, 143",
          "addi R1, R0, 4", "st R1, 140", *SETTLE]),
    ]

    def test_runs(self):
        for code, devices, expected in self.CASES:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), (expected, ""))

    def test_recorded_nodes(self):
        freq = lambda name, *index: node(name, *index, size=2)  # noqa: E731
        cases = [
            ("configFreqSweep(0, 1e6, 1e3);\nsetSweepStep(0, 1);", "OMBRELSG", {"index": 3}, [freq("SGOSCFREQ", 3, 0)]),
            ("setOscFreq(7, 1e6);", "OMBRELQC (SG)", {}, [freq("SGOSCFREQ", 0, 7)]),
            ("configFreqSweep(2, 1e6, 1e3);\nsetOscFreq(1, 1);", "KETOROLI", {}, [freq("LIOSCFREQ", 2), freq("LIOSCFREQ", 1)]),
            # no node for a sweep on OMBRELQA
            ("configFreqSweep(2, 1e6, 1e3);", "OMBRELQA", {}, []),
            ("setSweepStep(5, 1);\nsetOscFreq(4, 1);", "OMBRELQA", {"index": 1},
             [freq("QAOSCFREQ", 1, 5), freq("QAOSCFREQ", 1, 4)]),
        ]
        for code, device, extra, nodes in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(written_nodes(compile_for(code, device, **extra)[0]), nodes)


class FrequencyMessages(unittest.TestCase):
    INVALID = "invalid value for argument {} of function {}"
    CASES = [
        ("configFreqSweep(0, 1);", "OMBRELSG", "function 'configFreqSweep' expects 3 arguments, 2 arguments given"),
        ("setSweepStep(0);", "OMBRELSG", "function 'setSweepStep' expects 2 arguments, 1 arguments given"),
        ("setOscFreq(0);", "OMBRELLI", "function 'setOscFreq' expects 2 arguments, 1 arguments given"),
        ("var v = 1;\nconfigFreqSweep(0, v, 1);", "OMBRELSG", "function 'configFreqSweep' expects (const, const, const) as arguments"),
        ("var v = 1;\nsetSweepStep(v, 3);", "OMBRELSG", "function 'setSweepStep' expects (const, var) as arguments"),
        ("var v = 1;\nsetOscFreq(v, 1e6);", "OMBRELSG", "function 'setOscFreq' expects (const, const) as arguments"),
        ("var v = 1;\nsetOscFreq(0, v);", "OMBRELSG", "function 'setOscFreq' expects (const, const) as arguments"),
        ("setOscFreq(8, 1e6);", "OMBRELLI", INVALID.format(0, "setOscFreq")),
        ("setOscFreq(6, 1e6);", "OMBRELQA", INVALID.format(0, "setOscFreq")),
        ("setOscFreq(5.5, 1e6);", "OMBRELQA", INVALID.format(0, "setOscFreq")),
        ("setSweepStep(-1, 1);", "OMBRELSG", INVALID.format(0, "setSweepStep")),
        ("configFreqSweep(-0.5, 1, 1);", "KETOROLI", INVALID.format(0, "configFreqSweep")),
        ("setSweepStep(2, -1);", "OMBRELSG", INVALID.format(1, "setSweepStep")),
        ("configFreqSweep(0, 1.000001e9, 0);", "OMBRELSG", INVALID.format(1, "configFreqSweep")),
        ("configFreqSweep(0, 0, -1.000001e9);", "OMBRELSG", INVALID.format(2, "configFreqSweep")),
        # the oscillator word of a frequency must fit 64 bits: at 2 GHz up to 2^15 × 2 GHz
        ("setOscFreq(0, 6.6e13);", "OMBRELSG", INVALID.format(1, "setOscFreq")),
        ("setOscFreq(0, -1e300);", "OMBRELLI", INVALID.format(1, "setOscFreq")),
    ] + [(f"{name}(0, 1, 1);" if name == "configFreqSweep" else f"{name}(0, 1);", device,
          f"function '{name}' not supported on {device} devices")
         for name in ("configFreqSweep", "setSweepStep", "setOscFreq") for device in ("VELKOLI", "CASTRA", "VELKOQA")]

    def test_messages(self):
        for code, device, text in self.CASES:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure_for(code, device), report(error(code.count("\n") + 1, text)))

    def test_bounds_pass(self):
        for code in ("configFreqSweep(0, 1e9, -1e9);", "setOscFreq(0, 6.5e13);", "setOscFreq(0, -6.5e13);",
                     "setOscFreq(7, 0);"):
            with self.subTest(code=code):
                self.assertIsNone(failure_for(code, "OMBRELSG"))
        self.assertIsNone(failure_for("setOscFreq(5, 1);", "OMBRELQA"))


class DeviceSupport(unittest.TestCase):
    SUPPORTED = [
        ("resetOscPhase()", tuple(d for d in ALL if d != "VELKOLI")),
        ("setSinePhase(0, 0)", ("CASTRA", *SG, *LI)),
        ("incrementSinePhase(0, 0)", ("CASTRA", *SG, *LI)),
        ("setWaveGain(0)", LI),
        ("incrementWaveGain(0)", LI),
    ]

    def test_refused_elsewhere(self):
        for call, supported in self.SUPPORTED:
            name = call[:call.index("(")]
            for device in ALL:
                if device in supported:
                    continue
                with self.subTest(call=call, device=device):
                    self.assertEqual(failure_for(call + ";", device),
                                     report(error(1, f"function '{name}' not supported on {device} devices")))


if __name__ == "__main__":
    unittest.main()
