"""The DIO port, the identity register and feedback data end to end: the words per device type,
the LI types' debugging addresses and warnings, the node setDIO records, the external
triggering each kind records in the version section (and the refusal to mix them), the wait
cycles of feedback reads, and every message."""
import unittest

from devices import SEQUENCERS
from reports import error, report, warning
from runs import body, compile_for, failure_for, version_record, written_nodes

ALL = tuple(device.model for device in SEQUENCERS)
LI = ("OMBRELLI", "BORRILLI", "KETOROLI")
NOT_LI = tuple(d for d in ALL if d not in LI)
MIXED = "DIO and Vorlink external triggering can't be mixed in the same program"


def li_warning(name):
    return f"Executing {name} on a LI device, which is not implemented and only present for debugging purposes"


class DioRuns(unittest.TestCase):
    # (program, devices, expected run, warnings as (line, built-in))
    CASES = [
        # a constant word: both halves always, kept from the optimiser
        ("setDIO(5);", NOT_LI, ["addi R1, R0, 5", "addiu R1, R1, 0", "st R1, 32"], []),
        ("setDIO(0x12345678);", ("VELKOLI", "OMBRELSG"), ["addi R1, R0, 1656", "addiu R1, R1, 74565", "st R1, 32"], []),
        ("setDIO(5);", LI, ["addi R1, R0, 5", "addiu R1, R1, 0", "st R1, 510"], [(1, "setDIO")]),
        ("var x = 3;\nsetDIO(x);", "OMBRELLI", ["addi R1, R0, 3", "st R1, 510"], [(2, "setDIO")]),
        ("var d = getDIO();\nsetDIO(d);", ("VELKOLI", "CASTRA", "OMBRELQA"), ["ld R1, 32", "st R1, 32"], []),
        ("var d = getDIO();\nsetDIO(d);", "KETOROLI", ["ld R1, 510", "st R1, 510"], [(1, "getDIO"), (2, "setDIO")]),
        # the triggered word: the Dravona variant reads 96, the Pontra variant 104; no LI warning
        ("var d = getDIOTriggered();\nsetDIO(d);", ("VELKOLI", "VELKOQA"), ["ld R1, 96", "st R1, 32"], []),
        ("var d = getDIOTriggered();\nsetDIO(d);", ("CASTRA", "OMBRELQA", "OMBRELSG"), ["ld R1, 104", "st R1, 32"], []),
        ("var d = getDIOTriggered();\nsetDIO(d);", "OMBRELLI", ["ld R1, 104", "st R1, 510"], [(2, "setDIO")]),
        ("setID(3);", ("VELKOLI", "CASTRA", "VELKOQA", "OMBRELSG"), ["addi R1, R0, 3", "st R1, 33"], []),
        ("setSeqIndex(3);", "CASTRA", ["addi R1, R0, 3", "st R1, 33"], []),
        ("var i = getDIO();\nsetID(i);", "VELKOQA", ["ld R1, 32", "st R1, 33"], []),
        ("setID(3);", LI, ["addi R1, R0, 3", "st R1, 511"], [(1, "setID")]),
        ("setSeqIndex(600000);", "BORRILLI", ["addi R1, R0, 1984", "addiu R1, R1, 146", "st R1, 511"], [(1, "setID")]),
    ]

    def test_runs(self):
        for code, devices, expected, warnings in self.CASES:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device),
                                     (expected, "".join(warning(line, li_warning(name)) + "\n" for line, name in warnings)))

    def test_deprecated_identity_name(self):
        self.assertEqual(body("setReadoutRegisterAddress(3);", "CASTRA"), (
            ["addi R1, R0, 3", "st R1, 33"],
            warning(1, "function 'setReadoutRegisterAddress' is deprecated, please use 'startQA'") + "\n"))

    def test_dio_output_node(self):
        # only VELKOLI and CASTRA have the node; elsewhere the write goes unrecorded
        for device, nodes in (("VELKOLI", [(0x1C0C, 1)]),
                              ("CASTRA", [{"name": "DIOOUTPUT", "index": [0], "size": 1, "modes": ["custom"]}]),
                              ("VELKOQA", []), ("OMBRELSG", []), ("OMBRELLI", [])):
            with self.subTest(device=device):
                self.assertEqual(written_nodes(compile_for("setDIO(1);\nsetDIO(2);", device)[0]), nodes)


def use_of(device):
    """What `setUserReg(0, f)` adds after the load of f into R1."""
    read_back = ["ld R1, 0", "st R1, 0"] if device == "CASTRA" else []
    return ["st R1, 0", "addi R1, R0, 11", "st R1, 16", "addi R1, R0, 0", "st R1, 17", *read_back, "trap"]


class FeedbackRuns(unittest.TestCase):
    # (read of f, devices, its entries); the program goes on with setUserReg(0, f)
    READS = [
        ("var f = getFeedback(VORLINK_DATA_RAW);", ("CASTRA", "OMBRELSG"), ["ld R1, 104"]),
        ("var f = getFeedback(VORLINK_DATA_RAW);", "VELKOQA", ["ld R1, 96"]),
        ("var f = getFeedback(VORLINK_DATA_RAW);", "OMBRELQA", ["ld R1, 106"]),
        ("var f = getFeedback(VORLINK_DATA_PROCESSED_A);", ("CASTRA", "OMBRELQC (SG)"), ["ld R1, 107"]),
        # the wait-cycle count goes to user register 111 before the load
        ("var f = getFeedback(VORLINK_DATA_PROCESSED_B, 16);", "OMBRELSG", ["addi R1, R0, 16", "st R1, 111", "ld R1, 108"]),
        ("var w = 7;\nvar f = getFeedback(VORLINK_DATA_PROCESSED_A, w);", "CASTRA",
         ["addi R1, R0, 7", "st R1, 111", "ld R1, 107"]),
        ("var f = getFeedback(VORLINK_DATA_RAW, 2);", "OMBRELQA", ["addi R1, R0, 2", "st R1, 111", "ld R1, 106"]),
        ("var f = getFeedback(QA_DATA_RAW);", "OMBRELQC (SG)", ["ld R1, 192"]),
        ("var f = getFeedback(QA_DATA_PROCESSED, 3);", "OMBRELQC (SG)", ["addi R1, R0, 3", "st R1, 111", "ld R1, 193"]),
        ("var f = getFeedback(VORLINK_DATA_PROCESSED_B);", "OMBRELQC (SG)", ["ld R1, 108"]),
    ]
    CONFIGURATIONS = [
        # code << 21 | a << 16 | (b - 1) << 12 | c
        ("configureFeedbackProcessing(VORLINK_DATA_PROCESSED_B, 3, 8, 100);", "OMBRELSG", "fb 2322532"),
        ("configureFeedbackProcessing(VORLINK_DATA_PROCESSED_A, 31, 16, 4095);", ("CASTRA", "OMBRELSG"), "fb 2097151"),
        ("configureFeedbackProcessing(QA_DATA_PROCESSED, 0, 1, 0);", "OMBRELQC (SG)", "fb 4194304"),
        # the kinds are numbers: the LI types have no constants for them, the numbers still work
        ("configureFeedbackProcessing(4098, 1, 2, 3);", "KETOROLI", "fb 2166787"),
    ]

    def test_reads(self):
        for read, devices, entries in self.READS:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(read=read, device=device):
                    self.assertEqual(body(read + "\nsetUserReg(0, f);", device), (entries + use_of(device), ""))

    def test_deprecated_name_reads_the_same(self):
        self.assertEqual(body("var f = getVorlinkData(VORLINK_DATA_PROCESSED_A, 5);\nsetUserReg(0, f);", "OMBRELSG"), (
            ["addi R1, R0, 5", "st R1, 111", "ld R1, 107", *use_of("OMBRELSG")],
            warning(1, "function 'getVorlinkData' is deprecated, please use 'getFeedback'") + "\n"))

    def test_configurations(self):
        for code, devices, entry in self.CONFIGURATIONS:
            for device in (devices,) if isinstance(devices, str) else devices:
                with self.subTest(code=code, device=device):
                    self.assertEqual(body(code, device), ([entry], ""))


class ExternalTriggering(unittest.TestCase):
    def test_recorded_in_the_version_section(self):
        cases = [
            ("var unused = 0;", "CASTRA", None),
            ("setDIO(1);", "OMBRELSG", "dio"),
            ("var d = getDIO();", "VELKOLI", "dio"),
            ("var d = getDIOTriggered();", "OMBRELLI", "dio"),
            ("setID(1);", "CASTRA", None),
            ("var f = getFeedback(VORLINK_DATA_RAW);", "OMBRELQA", "vorlink"),
            ("configureFeedbackProcessing(VORLINK_DATA_PROCESSED_A, 0, 1, 0);", "OMBRELSG", None),
        ]
        for code, device, kind in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(version_record(compile_for(code, device)[0]).get("external_triggering"), kind)

    def test_kinds_do_not_mix(self):
        cases = [
            ("var f = getFeedback(VORLINK_DATA_RAW);\nsetDIO(f);", "CASTRA", [(2, MIXED)]),
            ("setDIO(1);\nvar f = getFeedback(VORLINK_DATA_RAW);", "OMBRELSG", [(2, MIXED)]),
            ("waitVorlinkTrigger();\nvar d = getDIOTriggered();", "OMBRELSG", [(2, MIXED)]),
            # recorded before the arguments are looked at: the refused call still counts
            ("setDIO();\nwaitVorlinkTrigger();", "CASTRA",
             [(1, "function 'setDIO' expects a single const, cvar or var argument"), (2, MIXED)]),
            ("var f = getFeedback(7);\nvar d = getDIO();", "CASTRA", [(1, "Invalid Feedback data_type provided"), (2, MIXED)]),
        ]
        for code, device, errors in cases:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure_for(code, device), report(*(error(line, text) for line, text in errors)))


class Messages(unittest.TestCase):
    CASES = [
        ("setDIO();", "CASTRA", "function 'setDIO' expects a single const, cvar or var argument"),
        ("setDIO(1, 2);", "VELKOLI", "function 'setDIO' expects a single const, cvar or var argument"),
        ('setDIO("a");', "OMBRELSG", "function 'setDIO' expects a single const, cvar or var argument"),
        ("var d = getDIO(1);", "CASTRA", "function 'getDIO' expects no arguments"),
        ("var d = getDIOTriggered(1);", "CASTRA", "function 'getDIOTriggered' expects no arguments"),
        ("setID();", "CASTRA", "function 'setID' expects a single const, cvar or var argument"),
        ('setSeqIndex("a");', "CASTRA", "function 'setID' expects a single const, cvar or var argument"),
        ("setID(1);", "OMBRELQA", "function 'setID' not supported on OMBRELQA devices"),
        ("setSeqIndex(0);", "OMBRELQA", "function 'setID' not supported on OMBRELQA devices"),
        ("var f = getFeedback(VORLINK_DATA_RAW, 5);", "VELKOQA",
         "function 'getFeedback' expects 1 argument(s), 2 argument(s) given"),
        ("var f = getFeedback();", "CASTRA", "function 'getFeedback' expects 1 or 2 arguments, 0 argument(s) given"),
        ("var f = getFeedback(VORLINK_DATA_RAW, 1, 2);", "OMBRELSG",
         "function 'getFeedback' expects 1 or 2 arguments, 3 argument(s) given"),
        ("cvar c = VORLINK_DATA_RAW;\nvar f = getFeedback(c);", "CASTRA", "function 'getFeedback' expects (const) as argument"),
        ("var k = 1;\nvar f = getFeedback(k);", "CASTRA", "function 'getFeedback' expects (const) as argument"),
        # OMBRELQA has the raw kind only
        ("var f = getFeedback(1025);", "OMBRELQA", "Invalid Feedback data_type provided"),
        ("var f = getFeedback(VORLINK_DATA_RAW + 3);", "OMBRELSG", "Invalid Feedback data_type provided"),
        # the LI types define no data kind: the first comparison ends the call
        ("var f = getFeedback(0);", "OMBRELLI", "tried to access uninitialized variable 'VORLINK_DATA_RAW'"),
        ("var f = getFeedback(0);", "VELKOLI", "function 'getFeedback' not supported on VELKOLI devices"),
        ("configureFeedbackProcessing(1, 2, 3);", "OMBRELSG",
         "function 'configureFeedbackProcessing' expects 4 arguments, 3 arguments given"),
        ("var v = 1;\nconfigureFeedbackProcessing(VORLINK_DATA_PROCESSED_A, v, 1, 0);", "OMBRELSG",
         "function 'configureFeedbackProcessing' expects (const, const, const) as arguments"),
        ("configureFeedbackProcessing(VORLINK_DATA_RAW, 0, 1, 0);", "OMBRELSG",
         "invalid value for argument 0 of function configureFeedbackProcessing"),
        ("configureFeedbackProcessing(4100, 0, 1, 0);", "OMBRELSG",
         "invalid value for argument 0 of function configureFeedbackProcessing"),
        ("var k = 4097;\nconfigureFeedbackProcessing(k, 0, 1, 0);", "OMBRELSG",
         "invalid value for argument 0 of function configureFeedbackProcessing"),
        ("configureFeedbackProcessing(VORLINK_DATA_PROCESSED_A, 32, 1, 0);", "OMBRELSG",
         "invalid value for argument 1 of function configureFeedbackProcessing"),
        ("configureFeedbackProcessing(VORLINK_DATA_PROCESSED_A, -1, 1, 0);", "CASTRA",
         "invalid value for argument 1 of function configureFeedbackProcessing"),
        ("configureFeedbackProcessing(VORLINK_DATA_PROCESSED_A, 0, 0, 0);", "OMBRELSG",
         "invalid value for argument 2 of function configureFeedbackProcessing"),
        ("configureFeedbackProcessing(VORLINK_DATA_PROCESSED_A, 0, 17, 0);", "OMBRELSG",
         "invalid value for argument 2 of function configureFeedbackProcessing"),
        ("configureFeedbackProcessing(VORLINK_DATA_PROCESSED_A, 0, 1, 4096);", "OMBRELSG",
         "invalid value for argument 3 of function configureFeedbackProcessing"),
    ] + [("configureFeedbackProcessing(1, 0, 1, 0);", device,
          f"function 'configureFeedbackProcessing' not supported on {device} devices")
         for device in ("VELKOLI", "VELKOQA", "OMBRELQA")]

    def test_messages(self):
        for code, device, text in self.CASES:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure_for(code, device), report(error(code.count("\n") + 1, text)))

    def test_older_name_reads_no_readout_data(self):
        self.assertEqual(failure_for("var f = getVorlinkData(QA_DATA_RAW);", "OMBRELQC (SG)"), report(
            warning(1, "function 'getVorlinkData' is deprecated, please use 'getFeedback'"),
            error(1, "Invalid Vorlink data_type provided")))


if __name__ == "__main__":
    unittest.main()
