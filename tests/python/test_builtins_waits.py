"""Waits, trigger waits and trigger signals end to end: the instructions each built-in leaves in
the listing per device family, its refusals and warnings, the external triggering recorded in the
version section, and user functions whose parameters reach these built-ins."""
import json
import re
import unittest

from devices import compile_on, failure
from elfimage import ElfImage
from reports import error, report, warning
from runs import body, lines_of

LI = ("OMBRELLI", "BORRILLI", "KETOROLI")
# The load of the wait trigger (bit 29) once the optimiser has folded its two halves.
WAIT_TRIGGER = "addiu R1, R0, 131072"
MAP_TRIGGER = "addiu R1, R0, 65536"  # bit 28, folded the same way


def version_record(device, code):
    return json.loads(ElfImage(compile_on(code, device)[0]).section(".version_json").data)


class Runs(unittest.TestCase):
    def check(self, cases):
        for code, devices, expected in cases:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), (expected, ""))

    def test_waits(self):
        self.check([
            # the Pontra generation stores the count unchanged into its wait-cycles register
            ("wait(1000);", ("OMBRELSG", "CASTRA", "OMBRELQA", "KETOROLI"), ["addi R1, R0, 1000", "st R1, 105"]),
            ("wait(0);", "CASTRA", ["addi R1, R0, 0", "st R1, 105"]),
            ("var x = 5;\nwait(x);", "CASTRA", ["addi R1, R0, 5", "st R1, 105"]),
            # the Dravona generation waits on its wait trigger, less the trigger wait's own cycles
            ("wait(1000);", ("VELKOLI", "VELKOQA"), [WAIT_TRIGGER, "addi R2, R0, 994", "st R2, 26", "wtrig R1, R1"]),
            ("wait(7);", "VELKOQA", [WAIT_TRIGGER, "addi R2, R0, 1", "st R2, 26", "wtrig R1, R1"]),
            ("wait(6.5);", "VELKOLI", [WAIT_TRIGGER, "addi R2, R0, 0", "st R2, 26", "wtrig R1, R1"]),
            ("wait(6);", "VELKOQA", ["nop"] * 6),
            ("wait(2.5);", "VELKOLI", ["nop"] * 2),
            ("wait(0);", "VELKOLI", []),
            # a run-time count goes in as it is: no subtraction, no test
            ("var x = 5;\nwait(x);", "VELKOLI",
             ["addi R1, R0, 5", "addiu R2, R0, 131072", "st R1, 26", "wtrig R2, R2"]),
            ("waitWave();", ("CASTRA", "VELKOLI", "OMBRELLI"), ["wwvf"]),
            ("waitOnGrid();", LI, ["st R0, 96"]),
            ("waitOnSync();", LI, ["st R0, 146"]),
            ("waitTimestamp(5);\nwaitTimestamp();", "CASTRA", ["st R0, 27", "st R0, 27"]),
            ("now();", ("VELKOLI", "VELKOQA"), ["st R0, 28"]),
            ("at(100);", "VELKOLI", ["addi R1, R0, 100", "st R1, 29", "addiu R1, R0, 524288", "wtrig R1, R1"]),
            ("var t = 4;\nat(t);", "VELKOQA", ["addi R1, R0, 4", "st R1, 29", "addiu R1, R0, 524288", "wtrig R1, R1"]),
            ("sync();", "CASTRA", ["st R0, 110"]),
            ("sync();", ("OMBRELSG", "OMBRELLI", "VELKOQA"), []),
            ("var c = getCnt(1);\nsetTrigger(c);", "CASTRA", ["ld R1, 101", "st R1, 34"]),
            ("var c = getCnt(0);\nsetTrigger(c);", "CASTRA", ["ld R1, 100", "st R1, 34"]),
        ])

    def test_wait_for_an_empty_play_queue_is_its_own_word(self):
        # wwvfq shares its word with wprf, under whose name the listing prints it
        elf, _ = compile_on("waitPlayQueueEmpty();", "CASTRA")
        # After the opening configuration word and the ready signal.
        self.assertEqual(lines_of(elf)[2], "wprf")
        self.assertEqual(ElfImage(elf).words(".text")[2], 0xF0000000)

    def test_trigger_waits(self):
        self.check([
            ("waitTrigger(3, 3);", ("VELKOLI", "VELKOQA"), ["addi R1, R0, 3", "wtrig R1, R1"]),
            ("waitTrigger(3, 1);", "VELKOLI", ["addi R1, R0, 3", "addi R2, R0, 1", "wtrig R1, R2"]),
            ("waitAnaTrigger(2, 1);", "VELKOLI", ["addi R1, R0, 2", "addi R2, R0, 2", "wtrig R1, R2"]),
            ("waitAnaTrigger(1, 0);", "VELKOQA", ["addi R1, R0, 1", "addi R2, R0, 0", "wtrig R1, R2"]),
            ("waitDigTrigger(1);", ("CASTRA", "OMBRELSG", "OMBRELLI"), ["st R0, 66"]),
            ("waitDigTrigger(2);", ("CASTRA", "OMBRELQA"), ["st R0, 67"]),
            ("waitDigTrigger(2, 0);", "VELKOLI", ["addi R1, R0, 8", "wtrig R1, R0"]),
            ("waitDigTrigger(1, 1);", "VELKOQA", ["addi R1, R0, 4", "wtrig R1, R1"]),
            ("waitDIOTrigger();", ("OMBRELQA", "CASTRA", "KETOROLI"), ["st R0, 92"]),
            ("waitDIOTrigger();", ("VELKOQA", "VELKOLI"), [MAP_TRIGGER, "wtrig R1, R1"]),
            ("waitVorlinkTrigger();", ("CASTRA",) + LI, ["st R0, 92"]),
            ("waitVorlinkTrigger();", ("OMBRELQA", "OMBRELSG", "OMBRELQC (SG)"), ["st R0, 89"]),
            ("waitVorlinkTrigger();", "VELKOQA", [MAP_TRIGGER, "wtrig R1, R1"]),
            ("waitCntTrigger(0);\nwaitCntTrigger(1);", "CASTRA", ["st R0, 90", "st R0, 91"]),
            ("waitDemodOscPhase(3);", "VELKOLI", ["addi R1, R0, 64", "wtrig R1, R1"]),
            ("waitDemodOscPhase(1);", "VELKOLI", ["addi R1, R0, 16", "wtrig R1, R1"]),
            ("waitSineOscPhase(1);\nwaitSineOscPhase(2);", "CASTRA", ["st R0, 68", "st R0, 69"]),
            ("waitSineOscPhase();", ("OMBRELSG", "OMBRELQC (SG)"), ["st R0, 68"]),
            ("waitSineOscPhase();", LI, ["st R0, 64"]),
            ("waitDemodSample(8);", "VELKOLI",
             ["addiu R1, R0, 256", "addiu R2, R0, 256", "addi R3, R0, 0", "wtrig R1, R2", "wtrig R1, R3"]),
            ("waitDemodSample(1);", "VELKOLI",
             ["addi R1, R0, 8192", "addi R2, R0, 8192", "addi R3, R0, 0", "wtrig R1, R2", "wtrig R1, R3"]),
        ])

    def test_trigger_signals(self):
        self.check([
            ("setTrigger(1);", ("CASTRA", "VELKOLI", "OMBRELQC (SG)"), ["addi R1, R0, 1", "st R1, 34"]),
            ("var x = 3;\nsetTrigger(x);", "CASTRA", ["addi R1, R0, 3", "st R1, 34"]),
            ("setInternalTrigger(0);", LI, ["addi R1, R0, 0", "st R1, 35"]),
            ("var x = 2;\nsetInternalTrigger(x);", "KETOROLI", ["addi R1, R0, 2", "st R1, 35"]),
        ])

    def test_trigger_inputs_read_as_zero_or_one(self):
        cases = [
            ("getAnaTrigger(2)", ("VELKOLI", "VELKOQA"), 2, "atzero"),
            ("getAnaTrigger(1)", ("VELKOLI",), 1, "atzero"),
            ("getDigTrigger(2)", ("OMBRELSG", "CASTRA", "VELKOLI"), 8, "dtzero"),
            ("getDigTrigger(1)", ("OMBRELQA",), 4, "dtzero"),
            # inputs 3 to 8 of CASTRA have no known trigger bit: an empty mask
            ("getDigTrigger(3)", ("CASTRA",), 0, "dtzero"),
            ("getDigTrigger(8)", ("CASTRA",), 0, "dtzero"),
        ]
        for call, devices, mask, base in cases:
            for device in devices:
                with self.subTest(call=call, device=device):
                    lines, messages = body(f"var t = {call};\nsetTrigger(t);", device)
                    self.assertEqual(messages, "")
                    label = re.fullmatch(rf"({base}\d+): addi R1, R2, 0", lines[5])
                    self.assertIsNotNone(label, lines)
                    self.assertEqual(lines, [f"addi R1, R0, {mask}", "ld R2, 34", "andr R2, R1",
                                             f"brz R2, {label[1]}", "addi R2, R0, 1", lines[5], "st R1, 34"])

    def test_every_input_read_has_its_own_label(self):
        lines, _ = body("var t = getAnaTrigger(1) + getAnaTrigger(2) + getDigTrigger(1);\nsetTrigger(t);", "VELKOLI")
        labels = [line.split(":")[0] for line in lines if re.match(r"[ad]tzero\d+:", line)]
        branches = [line.split(", ")[1] for line in lines if line.startswith("brz")]
        self.assertEqual(len(labels), 3)
        self.assertEqual(len(set(labels)), 3)
        self.assertEqual(branches, labels)


class Messages(unittest.TestCase):
    def test_refusals(self):
        cases = [
            # device support
            ("waitWave();", "OMBRELQA", 1, "function 'waitWave' not supported on OMBRELQA devices"),
            ("waitPlayQueueEmpty();", "OMBRELSG", 1, "function 'waitPlayQueueEmpty' not supported on OMBRELSG devices"),
            ("waitOnGrid();", "CASTRA", 1, "function 'waitOnGrid' not supported on CASTRA devices"),
            ("waitOnSync();", "VELKOLI", 1, "function 'waitOnSync' not supported on VELKOLI devices"),
            ("waitTimestamp();", "VELKOLI", 1, "function 'waitTimestamp' not supported on VELKOLI devices"),
            ("now();", "CASTRA", 1, "function 'now' not supported on CASTRA devices"),
            ("at(1);", "OMBRELLI", 1, "function 'at' not supported on OMBRELLI devices"),
            ("sync();", "OMBRELQA", 1, "function 'sync' not supported on OMBRELQA devices"),
            ("var c = getCnt(0);", "OMBRELSG", 1, "function 'getCnt' not supported on OMBRELSG devices"),
            ("waitTrigger(1, 1);", "CASTRA", 1, "function 'waitTrigger' not supported on CASTRA devices"),
            ("waitAnaTrigger(1, 1);", "OMBRELSG", 1, "function 'waitAnaTrigger' not supported on OMBRELSG devices"),
            ("waitVorlinkTrigger();", "VELKOLI", 1, "function 'waitVorlinkTrigger' not supported on VELKOLI devices"),
            ("waitCntTrigger(0);", "VELKOQA", 1, "function 'waitCntTrigger' not supported on VELKOQA devices"),
            ("waitDemodOscPhase(1);", "VELKOQA", 1, "function 'waitDemodOscPhase' not supported on VELKOQA devices"),
            ("waitSineOscPhase();", "OMBRELQA", 1, "function 'waitSineOscPhase' not supported on OMBRELQA devices"),
            ("waitDemodSample(1);", "CASTRA", 1, "function 'waitDemodSample' not supported on CASTRA devices"),
            ("setTrigger(1);", "OMBRELLI", 1, "function 'setTrigger' not supported on OMBRELLI devices"),
            ("setInternalTrigger(1);", "CASTRA", 1, "function 'setInternalTrigger' not supported on CASTRA devices"),
            ("var t = getAnaTrigger(1);", "CASTRA", 1, "function 'getAnaTrigger' not supported on CASTRA devices"),
            # argument counts and kinds
            ("wait();", "CASTRA", 1, "function 'wait' expects a single const, cvar or var argument"),
            ("wait(1, 2);", "VELKOLI", 1, "function 'wait' expects a single const, cvar or var argument"),
            ('wait("ten");', "CASTRA", 1, "function 'wait' expects a single const, cvar or var argument"),
            ("at();", "VELKOQA", 1, "function 'at' expects a single const, cvar or var argument"),
            ("var c = getCnt();", "CASTRA", 1, "function 'getCnt' expects a single const, cvar or var argument"),
            ("var x = 1;\nvar c = getCnt(x);", "CASTRA", 2, "function 'getCnt' expects (const) as argument"),
            ("waitWave(1);", "CASTRA", 1, "function 'waitWave' expects no arguments"),
            ("waitPlayQueueEmpty(1);", "CASTRA", 1, "function 'waitPlayQueueEmpty' expects no arguments"),
            ("waitOnGrid(1);", "OMBRELLI", 1, "function 'waitOnGrid' expects no arguments"),
            ("waitOnSync(1);", "BORRILLI", 1, "function 'waitOnSync' expects no arguments"),
            ("now(1);", "VELKOLI", 1, "function 'now' expects no arguments"),
            ("sync(1);", "CASTRA", 1, "function 'sync' expects no arguments"),
            ("var x = 1;\nwaitTrigger(x, 1);", "VELKOLI", 2, "function 'waitTrigger' expects (const, const) as arguments"),
            ("waitTrigger(1);", "VELKOLI", 1, "function 'waitTrigger' expects (const, const) as arguments"),
            ("waitAnaTrigger(1);", "VELKOQA", 1, "function 'waitAnaTrigger' expects (const, const) as arguments"),
            ("waitDigTrigger(1, 1);", "CASTRA", 1, "function 'waitDigTrigger' expects (const) as argument"),
            ("var x = 1;\nwaitDigTrigger(x);", "OMBRELSG", 2, "function 'waitDigTrigger' expects (const) as argument"),
            ("waitDigTrigger(2);", "VELKOLI", 1, "function 'waitDigTrigger' expects (const, const) as arguments"),
            ("var x = 1;\nwaitDigTrigger(1, x);", "VELKOQA", 2,
             "function 'waitDigTrigger' expects (const, const) as arguments"),
            ("waitDIOTrigger(1);", "CASTRA", 1, "function 'waitDIOTrigger' expects no arguments"),
            ("waitVorlinkTrigger(1);", "OMBRELSG", 1, "function 'waitVorlinkTrigger' expects no arguments"),
            ("waitCntTrigger();", "CASTRA", 1, "function 'waitCntTrigger' expects a single const, cvar or var argument"),
            ("var x = 1;\nwaitCntTrigger(x);", "CASTRA", 2, "function 'waitCntTrigger' expects (const) as argument"),
            ("waitDemodOscPhase();", "VELKOLI", 1, "function 'waitDemodOscPhase' expects (const) as argument"),
            ("waitDemodOscPhase(1, 2, 3);", "VELKOLI", 1, "function 'waitDemodOscPhase' expects (const) as argument"),
            ("waitSineOscPhase();", "CASTRA", 1, "function 'waitSineOscPhase' expects (const) as argument"),
            ("waitSineOscPhase(1);", "OMBRELSG", 1, "function 'waitSineOscPhase' expects no arguments"),
            ("waitDemodSample();", "VELKOLI", 1, "function 'waitDemodSample' expects (const) as argument"),
            ("setTrigger();", "CASTRA", 1, "setTrigger expects a single const or var argument"),
            ('setTrigger("on");', "VELKOLI", 1, "setTrigger expects a single const or var argument"),
            ("setInternalTrigger(1, 2);", "KETOROLI", 1, "setInternalTrigger expects a single const or var argument"),
            ("var x = 1;\nvar t = getDigTrigger(x);", "CASTRA", 2, "function 'getDigTrigger' expects (const) as argument"),
            ("var t = getAnaTrigger();", "VELKOLI", 1, "function 'getAnaTrigger' expects (const) as argument"),
            # values out of range
            ("wait(-1);", "CASTRA", 1, "wait expects a positive argument"),
            ("wait(-0.5);", "VELKOLI", 1, "wait expects a positive argument"),
            # not a number is no count: it would wait 2^31 cycles on one generation and none on the other
            ("wait(sqrt(-1));", "CASTRA", 1, "wait expects a positive argument"),
            ("wait(sqrt(-1));", "VELKOLI", 1, "wait expects a positive argument"),
            ("var c = getCnt(2);", "CASTRA", 1, "getCnt counter argument must be either 0 or 1"),
            ("var c = getCnt(-1);", "CASTRA", 1, "getCnt counter argument must be either 0 or 1"),
            ("waitAnaTrigger(3, 1);", "VELKOLI", 1, "'waitAnaTrigger' index must be 1 or 2"),
            ("waitDigTrigger(3);", "CASTRA", 1, "'waitDigTrigger' index must be either 1 or 2"),
            ("waitDigTrigger(0, 1);", "VELKOQA", 1, "'waitDigTrigger' index must be 1 or 2"),
            ("waitCntTrigger(-1);", "CASTRA", 1, "'waitCntTrigger' index must be either 0 or 1"),
            ("waitCntTrigger(2);", "CASTRA", 1, "'waitCntTrigger' index must be either 0 or 1"),
            ("waitDemodOscPhase(9);", "VELKOLI", 1, "'waitDemodOscPhase' index must be between 1 and 8"),
            ("waitSineOscPhase(3);", "CASTRA", 1, "'waitSineOscPhase' index must be 1 or 2"),
            ("waitDemodSample(0);", "VELKOLI", 1, "'waitDemodSample' index must be between 1 and 8"),
            ("var t = getAnaTrigger(3);", "VELKOQA", 1, "'getAnaTrigger' index must be 1 or 2"),
            ("var t = getDigTrigger(3);", "OMBRELSG", 1, "'getDigTrigger' index must be 1 or 2"),
            ("var t = getDigTrigger(9);", "CASTRA", 1, "'getDigTrigger' index must be between 1 and 8"),
            ("var t = getDigTrigger(0);", "CASTRA", 1, "'getDigTrigger' index must be between 1 and 8"),
        ]
        for code, device, line, text in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure(code, device), report(error(line, text)))

    def test_model_text_names_the_sequencer(self):
        self.assertEqual(failure("waitTrigger(1, 1);", "OMBRELQC (SG)"),
                         report(error(1, "function 'waitTrigger' not supported on OMBRELQC (SG) devices")))

    def test_deprecated_names_warn_first(self):
        self.assertEqual(failure("waitOscPhaseOfDemod(3);", "CASTRA"), report(
            warning(1, "function 'waitOscPhaseOfDemod' is deprecated, please use 'waitDemodOscPhase'"),
            error(1, "function 'waitDemodOscPhase' not supported on CASTRA devices")))
        self.assertEqual(failure("var x = 1;\nvar t = getTrigger(x);", "VELKOLI"), report(
            warning(2, "function 'getTrigger' is deprecated, please use 'getDigTrigger' or 'getAnaTrigger'"),
            error(2, "function 'getTrigger' expects (const) as argument")))

    def test_warnings(self):
        cases = [
            ("wait(true);", "VELKOLI", ["nop"],
             [warning(1, "function 'wait' called with logical value instead of cycle count")]),
            ("at(1 < 2);", "VELKOQA", ["addi R1, R0, 1", "st R1, 29", "addiu R1, R0, 524288", "wtrig R1, R1"],
             [warning(1, "function 'at' called with logical value instead of cycle count")]),
            ("waitDemodOscPhase(3, 0);", "VELKOLI", ["addi R1, R0, 64", "wtrig R1, R1"],
             [warning(1, "second argument to waitDemodOscPhase is deprecated and will be ignored")]),
            ("waitOscPhaseOfDemod(3);", "VELKOLI", ["addi R1, R0, 64", "wtrig R1, R1"],
             [warning(1, "function 'waitOscPhaseOfDemod' is deprecated, please use 'waitDemodOscPhase'")]),
            # the trigger word under the mask, not reduced to 0 or 1
            ("var t = getTrigger(3);\nsetTrigger(t);", ("CASTRA", "VELKOLI", "OMBRELSG"),
             ["addi R1, R0, 3", "ld R2, 34", "andr R2, R1", "addi R1, R2, 0", "st R1, 34"],
             [warning(1, "function 'getTrigger' is deprecated, please use 'getDigTrigger' or 'getAnaTrigger'")]),
        ]
        for code, devices, lines, warnings in cases:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), (lines, "".join(w + "\n" for w in warnings)))


class ExternalTriggering(unittest.TestCase):
    def test_recorded_in_the_version_section(self):
        cases = [
            ("waitDIOTrigger();", "CASTRA", "dio"),
            ("waitDIOTrigger();\nwaitDIOTrigger();", "VELKOQA", "dio"),
            ("waitVorlinkTrigger();", "OMBRELSG", "vorlink"),
            ("waitVorlinkTrigger();\nwaitVorlinkTrigger();", "VELKOQA", "vorlink"),
            ("waitDigTrigger(1);", "CASTRA", None),
        ]
        for code, device, kind in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(version_record(device, code).get("external_triggering"), kind)

    def test_dio_and_vorlink_never_mix(self):
        mixed = "DIO and Vorlink external triggering can't be mixed in the same program"
        cases = [
            ("waitDIOTrigger();\nwaitVorlinkTrigger();", "CASTRA", [error(2, mixed)]),
            ("waitVorlinkTrigger();\nwaitDIOTrigger();", "OMBRELQA", [error(2, mixed)]),
            # the record is made before the arguments are looked at and stays when they are refused
            ("waitDIOTrigger(1);\nwaitVorlinkTrigger();", "OMBRELSG",
             [error(1, "function 'waitDIOTrigger' expects no arguments"), error(2, mixed)]),
            ("waitVorlinkTrigger();\nwaitDIOTrigger(1);", "CASTRA", [error(2, mixed)]),
            # a device that refuses the Vorlink wait records nothing
            ("waitVorlinkTrigger();\nwaitDIOTrigger();", "VELKOLI",
             [error(1, "function 'waitVorlinkTrigger' not supported on VELKOLI devices")]),
        ]
        for code, device, errors in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure(code, device), report(*errors))


class FunctionParameters(unittest.TestCase):
    """A user function's body is lowered once at its definition, its parameters standing in with
    placeholder values; only the calls bind them."""

    def test_parameters_reach_the_built_ins(self):
        cases = [
            ("void f(const n) {\n  waitDigTrigger(n);\n}\nf(2);", ("CASTRA", "OMBRELSG"), ["st R0, 67"]),
            ("void f(const n, const l) {\n  waitDigTrigger(n, l);\n}\nf(2, 1);", "VELKOLI",
             ["addi R1, R0, 8", "wtrig R1, R1"]),
            ("void f(const n) {\n  waitAnaTrigger(n, 1);\n}\nf(1);", "VELKOQA",
             ["addi R1, R0, 1", "addi R2, R0, 1", "wtrig R1, R2"]),
            ("void f(const n) {\n  waitCntTrigger(n);\n}\nf(1);", "CASTRA", ["st R0, 91"]),
            ("void f(const n) {\n  waitSineOscPhase(n);\n}\nf(2);", "CASTRA", ["st R0, 69"]),
            ("void f(const d) {\n  waitDemodOscPhase(d);\n}\nf(2);", "VELKOLI", ["addi R1, R0, 32", "wtrig R1, R1"]),
            ("void f(const d) {\n  waitDemodSample(d);\n}\nf(1);", "VELKOLI",
             ["addi R1, R0, 8192", "addi R2, R0, 8192", "addi R3, R0, 0", "wtrig R1, R2", "wtrig R1, R3"]),
            ("void f(const n) {\n  wait(n);\n}\nf(10);", "CASTRA", ["addi R1, R0, 10", "st R1, 105"]),
            ("void f(const n) {\n  wait(n);\n}\nf(3);", "VELKOLI", ["nop"] * 3),
            ("void f(const n) {\n  var c = getCnt(n);\n  setTrigger(c);\n}\nf(1);", "CASTRA", ["ld R1, 101", "st R1, 34"]),
            # defined and never called: the body is still checked
            ("void f(const n) {\n  waitDigTrigger(n);\n  waitCntTrigger(n);\n}\nwait(0);", "CASTRA",
             ["addi R1, R0, 0", "st R1, 105"]),
        ]
        for code, devices, expected in cases:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), (expected, ""))

    def test_parameters_reach_the_input_reads(self):
        cases = [
            ("getDigTrigger", "OMBRELSG", 2, 8, "dtzero"),
            ("getDigTrigger", "CASTRA", 1, 4, "dtzero"),
            ("getAnaTrigger", "VELKOLI", 2, 2, "atzero"),
        ]
        for function, device, n, mask, base in cases:
            with self.subTest(function=function, device=device):
                code = f"var f(const n) {{\n  return {function}(n);\n}}\nvar t = f({n});\nsetTrigger(t);"
                lines, messages = body(code, device)
                self.assertEqual(messages, "")
                self.assertEqual(lines[:3], [f"addi R2, R0, {mask}", "ld R1, 34", "andr R1, R2"])
                self.assertRegex(lines[3], rf"^brz R1, {base}\d+$")

    def test_bound_values_are_still_checked(self):
        # a refusal of the whole call stands at the call in the body, one of an argument at the
        # call that bound it
        cases = [
            ("void f(const n) {\n  waitDigTrigger(n);\n}\nf(3);", "CASTRA", 2,
             "'waitDigTrigger' index must be either 1 or 2"),
            ("void f(const n, const l) {\n  waitDigTrigger(n, l);\n}\nf(0, 1);", "VELKOLI", 2,
             "'waitDigTrigger' index must be 1 or 2"),
            ("void f(const n) {\n  waitCntTrigger(n);\n}\nf(5);", "CASTRA", 2,
             "'waitCntTrigger' index must be either 0 or 1"),
            ("void f(const n) {\n  var t = getDigTrigger(n);\n}\nf(3);", "OMBRELSG", 2,
             "'getDigTrigger' index must be 1 or 2"),
            ("void f(const n) {\n  var t = getAnaTrigger(n);\n}\nf(0);", "VELKOQA", 2,
             "'getAnaTrigger' index must be 1 or 2"),
            ("void f(const n) {\n  wait(n);\n}\nf(-2);", "CASTRA", 4, "wait expects a positive argument"),
            ("void f(const d) {\n  waitDemodSample(d);\n}\nf(9);", "VELKOLI", 4,
             "'waitDemodSample' index must be between 1 and 8"),
        ]
        for code, device, line, text in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure(code, device), report(error(line, text)))

if __name__ == "__main__":
    unittest.main()
