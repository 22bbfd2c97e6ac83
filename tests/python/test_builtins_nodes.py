"""Device node writes end to end: the soft and direct writes of setInt and setDouble on the three
types that have them, the node list in ".nodes" or ".nodes_json", the RONDA option, and every
message."""
import unittest

from elfimage import ElfImage
from reports import error, report, warning
from runs import body, compile_for, failure_for, version_record, written_nodes

ONE_F = "addiu R1, R0, 260096"  # the auxiliary word 1.0f, folded from its two halves
CASTRA_READ_BACK = ["ld R1, 0", "st R1, 0"]


def soft(code, node):
    """The soft block's command and node words, t = R1."""
    return [f"addi R1, R0, {code}", "st R1, 16", f"addi R1, R0, {node}", "st R1, 17"]


PRECISION = "node '{}' requires an {} value, therefore the double precision is lost"


class NodeWriteRuns(unittest.TestCase):
    # (program, device, expected run, warning texts on line 1)
    CASES = [
        # VELKOLI: every node is a register address; the soft block names it by that address
        ('setInt("sigouts/0/on", 1);', "VELKOLI",
         [*soft(1, 0x1E00), "addi R1, R0, 1", "st R1, 18", ONE_F, "st R1, 20", "trap"], []),
        ('setInt("sigouts/0/on", 2.5);', "VELKOLI",
         [*soft(1, 0x1E00), "addi R1, R0, 2", "st R1, 18", ONE_F, "st R1, 20", "trap"],
         [PRECISION.format("sigouts/0/on", "integer")]),
        ('var x = 3;\nsetInt("sigouts/0/on", x);', "VELKOLI",
         ["addi R1, R0, 3", "addi R2, R0, 1", "st R2, 16", "addi R2, R0, 7680", "st R2, 17", "st R1, 18",
          "addiu R2, R0, 260096", "st R2, 20", "trap"], []),
        # the auxiliary value is checked as an integer but written as the float it is
        ('setDouble("sigouts/0/range", 1.5, 2.5);', "VELKOLI",
         [*soft(3, 0x1E04), "addiu R1, R0, 261120", "st R1, 18", "addiu R1, R0, 262656", "st R1, 20", "trap"],
         [PRECISION.format("sigouts/0/range", "integer")]),
        ('setInt("inputpwas/0/samplecount", pow(2, 40));', "VELKOLI",
         [*soft(2, 0x4420), "addi R1, R0, 0", "st R1, 18", "addi R1, R0, 256", "st R1, 19", ONE_F, "st R1, 20", "trap"],
         []),
        ('setInt("inputpwas/0/samplecount", -5);', "VELKOLI",
         [*soft(2, 0x4420), "addi R1, R0, -5", "st R1, 18", "addi R1, R0, -1", "st R1, 19", ONE_F, "st R1, 20", "trap"],
         []),
        ('var x = 7;\nsetInt("inputpwas/0/samplecount", x);', "VELKOLI",
         ["addi R1, R0, 7", "addi R2, R0, 2", "st R2, 16", "addi R2, R0, 17440", "st R2, 17", "st R1, 18", "st R0, 19",
          "addiu R2, R0, 260096", "st R2, 20", "trap"], []),
        # the double 0.1 is 0x3FB99999'9999999A, low word first
        ('setDouble("auxouts/0/preoffset", 0.1);', "VELKOLI",
         [*soft(4, 0xD700), "addi R1, R0, 2458", "addiu R1, R1, 629145", "st R1, 18", "addi R1, R0, 2457",
          "addiu R1, R1, 261017", "st R1, 19", ONE_F, "st R1, 20", "trap"], []),
        ('var x = 1;\nsetDouble("auxouts/0/preoffset", x);', "VELKOLI",
         ["addi R1, R0, 1", "addi R2, R0, 13", "st R2, 16", "addi R2, R0, 55040", "st R2, 17", "st R1, 18",
          "addiu R2, R0, 260096", "st R2, 20", "trap"], []),
        # a node with a fast address is written directly: value, then the address, no trap
        ('setInt("demods/1/oscselect", 3);', "VELKOLI",
         ["addi R1, R0, 3", "st R1, 23", "addi R1, R0, 68", "addiu R1, R1, 196608", "st R1, 22"], []),
        # 1e6 Hz at 1.8 GHz: the word 156374987061 = 0x24'68ACF135
        ('setDouble("oscs/1/freq", 1e6);', "VELKOLI",
         ["addi R1, R0, 309", "addiu R1, R1, 428751", "st R1, 23", "addi R1, R0, 36", "st R1, 25", "addi R1, R0, 8",
          "st R1, 24"], []),
        ('setInt("/0/sigouts/0/on", 1);', "VELKOLI",
         [*soft(1, 0x1E00), "addi R1, R0, 1", "st R1, 18", ONE_F, "st R1, 20", "trap"], []),
        # another device's node, even one that does not exist, is that device's business
        ('setInt("/1/no/such/node", 1);', "VELKOLI", [], []),
        # CASTRA: symbolic registers, named by their place in the node list; a read-back of
        # user register 0 before the trap
        ('setDouble("sines/0/amplitudes/1", 0.5);', "CASTRA",
         [*soft(3, 0), "addiu R1, R0, 258048", "st R1, 18", ONE_F, "st R1, 20", *CASTRA_READ_BACK, "trap"], []),
        ('var x = 1;\nsetDouble("sines/0/amplitudes/0", x);', "CASTRA",
         ["addi R1, R0, 1", "addi R2, R0, 12", "st R2, 16", "addi R2, R0, 0", "st R2, 17", "st R1, 18",
          "addiu R2, R0, 260096", "st R2, 20", *CASTRA_READ_BACK, "trap"], []),
        ('setInt("sines/0/enables/0", 1);\nsetInt("sines/0/amplitudes/1", 0);\nsetInt("sines/0/enables/0", 0);', "CASTRA",
         [*soft(1, 0), "addi R1, R0, 1", "st R1, 18", ONE_F, "st R1, 20", *CASTRA_READ_BACK, "trap",
          *soft(3, 1), "addi R1, R0, 0", "st R1, 18", ONE_F, "st R1, 20", *CASTRA_READ_BACK, "trap",
          *soft(1, 0), "addi R1, R0, 0", "st R1, 18", ONE_F, "st R1, 20", *CASTRA_READ_BACK, "trap"], []),
        # 90 degrees is the phase word 0x200000; odd sines have the second set of fast registers
        ('setDouble("sines/0/phaseshift", 90);', "CASTRA", ["addiu R1, R0, 512", "st R1, 23", "addi R1, R0, 160", "st R1, 22"],
         []),
        ('setDouble("sines/1/phaseshift", -90);', "CASTRA",
         ["addiu R1, R0, 1048064", "st R1, 23", "addi R1, R0, 172", "st R1, 22"], []),
        # 1e6 Hz at 2.4 GHz: 117281240296 = 0x1B'4E81B4E8, to the fast address 0
        ('setInt("oscs/0/freq", 1e6);', "CASTRA",
         ["addi R1, R0, 1256", "addiu R1, R1, 321563", "st R1, 23", "addi R1, R0, 27", "st R1, 25", "addi R1, R0, 0",
          "st R1, 24"], []),
        # VELKOQA: the units it shares with VELKOLI, an oscillator and an integration length
        ('setInt("sigouts/1/on", 1);', "VELKOQA",
         [*soft(1, 0x1E40), "addi R1, R0, 1", "st R1, 18", ONE_F, "st R1, 20", "trap"], []),
        ('setInt("qas/0/integration/length", 4096);', "VELKOQA",
         ["addi R1, R0, 4096", "st R1, 23", "addi R1, R0, 52", "st R1, 22"], []),
        ('var n = 100;\nsetInt("qas/0/integration/length", n);', "VELKOQA",
         ["addi R1, R0, 100", "st R1, 23", "addi R1, R0, 52", "st R1, 22"], []),
    ]

    def test_runs(self):
        for code, device, expected, warnings in self.CASES:
            with self.subTest(code=code, device=device):
                self.assertEqual(body(code, device),
                                 (expected, "".join(warning(code.count("\n") + 1, w) + "\n" for w in warnings)))

    def test_words(self):
        elf, _ = compile_for('setInt("demods/0/oscselect", 2);', "VELKOLI")
        words = ElfImage(elf).words(".text")
        start = words.index(0x41000002)  # addi R1, R0, 2
        self.assertEqual(words[start:start + 5], [
            0x41000002,  # addi R1, R0, 2
            0xF6100017,  # st R1, 23
            0x41000040,  # addi R1, R0, 64
            0x51130000,  # addiu R1, R1, 0x30000
            0xF6100016,  # st R1, 22
        ])

    def test_user_function_parameters(self):
        cases = [
            # the path is known only at the call: the definition writes nothing
            ('void f(string p) {\n  setInt(p, 1);\n}\nf("sigouts/0/on");\nf("sigouts/1/on");', "VELKOLI",
             [(0x1E00, 1), (0x1E40, 1)]),
            ('void f(const v) {\n  setInt("sines/0/enables/1", v);\n}\nf(1);\nf(0);', "CASTRA",
             [{"name": "SINEENABLE", "index": [0, 1], "size": 1, "modes": ["soft"]}]),
        ]
        for code, device, nodes in cases:
            with self.subTest(code=code):
                self.assertEqual(written_nodes(compile_for(code, device)[0]), nodes)


class NodeSections(unittest.TestCase):
    def test_node_lists(self):
        cases = [
            ("var unused = 0;", "VELKOLI", []),
            ("var unused = 0;", "CASTRA", []),
            # VELKOLI and VELKOQA: address and word count of each node, in first-write order
            ('setDouble("oscs/1/freq", 1);\nsetInt("sigouts/0/on", 1);\nsetDouble("oscs/1/freq", 2);\nsetDIO(1);',
             "VELKOLI", [(0x1408, 2), (0x1E00, 1), (0x1C0C, 1)]),
            ('setInt("qas/0/integration/length", 8);\nsetDouble("auxouts/0/preoffset", 1);', "VELKOQA",
             [(0x673C, 1), (0xD700, 2)]),
            # elsewhere the node objects with every way the program reaches each, in mode order
            ('setSinePhase(0, 10);\nsetDouble("sines/0/phaseshift", 90);\nsetInt("sines/1/enables/0", 1);\nsetDIO(2);',
             "CASTRA", [
                 {"name": "SINEPHASE", "index": [0], "size": 1, "modes": ["direct", "custom"]},
                 {"name": "SINEENABLE", "index": [1, 0], "size": 1, "modes": ["soft"]},
                 {"name": "DIOOUTPUT", "index": [0], "size": 1, "modes": ["custom"]},
             ]),
            ('setOscFreq(2, 1e6);\nsetSinePhase(1, 0);\nsetWaveGain(0.5);\nincrementWaveGain(0.5);', "OMBRELLI", [
                {"name": "LIOSCFREQ", "index": [2], "size": 2, "modes": ["custom"]},
                {"name": "LIGENPHASE", "index": [1], "size": 1, "modes": ["custom"]},
                {"name": "LIAWGGAIN", "index": [0], "size": 1, "modes": ["custom"]},
            ]),
        ]
        for code, device, nodes in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(written_nodes(compile_for(code, device)[0]), nodes)

    def test_ronda_option(self):
        code = 'setInt("sines/1/oscselect", 1);\nsetInt("sines/1/oscselect", 0);'
        self.assertEqual(failure_for(code, "CASTRA"),
                         report(*(error(line, "node 'sines/1/oscselect' requires RONDA option installed")
                                  for line in (1, 2))))
        elf, _ = compile_for(code, "CASTRA", options="RONDA")
        self.assertEqual(version_record(elf)["required_options"], ["RONDA"])
        self.assertEqual(body(code, "CASTRA", options="RONDA")[0],
                         ["addi R1, R0, 1", "st R1, 23", "addi R1, R0, 168", "st R1, 22",
                          "addi R1, R0, 0", "st R1, 23", "addi R1, R0, 168", "st R1, 22"])
        # installed but not needed: not recorded
        elf, _ = compile_for('setInt("sines/1/enables/0", 1);', "CASTRA", options="RONDA")
        self.assertNotIn("required_options", version_record(elf))


class NodeWriteMessages(unittest.TestCase):
    # (program, device, keyword arguments, error text on the last line)
    CASES = [
        ('setInt("sigouts/0/on");', "VELKOLI", {}, "setInt expects 2 arguments"),
        ('setInt("sigouts/0/on", 1, 1);', "VELKOLI", {}, "setInt expects 2 arguments"),
        ("setInt(1, 1);", "VELKOLI", {}, "setInt expects a string as first argument, const given"),
        ('setInt("sigouts/0/on", "a");', "VELKOLI", {}, "setInt expects a var or const as second argument, string given"),
        ('setDouble("sigouts/0/range");', "CASTRA", {}, "setDouble expects 2 or 3 arguments"),
        ('setDouble("sigouts/0/range", 1, 2, 3);', "CASTRA", {}, "setDouble expects 2 or 3 arguments"),
        ("var v = 1;\nsetDouble(v, 1);", "CASTRA", {}, "setDouble expects a string as first argument, var given"),
        ('setDouble("a", "b");', "CASTRA", {}, "setDouble expects a var or const as second argument, string given"),
        ('var v = 1;\nsetDouble("a", 1, v);', "CASTRA", {}, "setDouble expects a const as third argument, var given"),
        ('setInt("sigouts/9/on", 1);', "VELKOLI", {}, "node 'sigouts/9/on' doesn't exist"),
        ('setInt("/0/sigouts/9/on", 1);', "VELKOLI", {}, "node 'sigouts/9/on' doesn't exist"),
        ('setInt("Sigouts/0/on", 1);', "VELKOLI", {}, "node 'Sigouts/0/on' doesn't exist"),
        ('setInt("_/dios/0/output", 1);', "VELKOQA", {}, "node '_/dios/0/output' doesn't exist"),
        ('setInt("awgs/0/enable", 1);', "VELKOLI", {"index": 1}, "sequencer '1' can't drive 'awgs/0/enable'"),
        ('setInt("awgs/1/outputs/0/gains/0", 1);', "CASTRA", {}, "sequencer '0' can't drive 'awgs/1/outputs/0/gains/0'"),
        ('setInt("sines/2/enables/0", 1);', "CASTRA", {}, "sequencer '0' can't drive 'sines/2/enables/0'"),
        ('setInt("sines/0/enables/0", 1);', "CASTRA", {"index": 1}, "sequencer '1' can't drive 'sines/0/enables/0'"),
        ("var v = 1;\nsetDouble(\"oscs/0/freq\", v);", "CASTRA", {},
         "frequency node 'oscs/0/freq' can only be set using a const or cvar"),
        ("var v = 1;\nsetDouble(\"/0/oscs/0/freq\", v);", "VELKOLI", {},
         "frequency node '/0/oscs/0/freq' can only be set using a const or cvar"),
        ("var v = 1;\nsetDouble(\"sines/0/phaseshift\", v);", "CASTRA", {},
         "phase node 'sines/0/phaseshift' can only be set using a const or cvar"),
        # the oscillator word of a frequency must fit 64 bits: 1e6 Hz at 1 Hz sample rate does not
        ('setDouble("oscs/0/freq", 1e6);', "CASTRA", {"samplerate": 1.0},
         "invalid value for argument 1 of function setDouble"),
        ('setInt("oscs/3/freq", 1e300);', "VELKOLI", {},
         "invalid value for argument 1 of function setInt"),
    ] + [(call, device, {}, f"function '{name}' not supported on {device} devices")
         for name, call in (("setInt", 'setInt("oscs/0/freq", 1);'), ("setDouble", 'setDouble("oscs/0/freq", 1);'))
         for device in ("OMBRELQA", "OMBRELSG", "OMBRELQC (SG)", "OMBRELLI", "BORRILLI", "KETOROLI")]

    def test_messages(self):
        for code, device, extra, text in self.CASES:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure_for(code, device, **extra), report(error(code.count("\n") + 1, text)))


if __name__ == "__main__":
    unittest.main()
