"""Readout built-ins end to end: the readout start words of VELKOQA and OMBRELQA, the result
trigger and result word, the real-time logger's time stamp reset, and every message."""
import unittest

from devices import SEQUENCERS
from reports import error, report, warning
from runs import body, failure_for

ALL = tuple(device.model for device in SEQUENCERS)


def deprecated(name):
    return warning(1, f"function '{name}' is deprecated, please use 'startQA'") + "\n"


class ReadoutRuns(unittest.TestCase):
    # (program, device, expected run, messages)
    CASES = [
        # VELKOQA: the result address to 33, then the start word to the trigger word, then the
        # trigger value alone. Start word: mask << 16 | 16 (integration) | 32 (monitor) | trigger
        ("startQA();", "VELKOQA",
         ["addi R1, R0, 0", "st R1, 33", "addi R1, R0, 16", "addiu R1, R1, 16368", "st R1, 34", "addi R1, R0, 0",
          "st R1, 34"], ""),
        ("startQA(0, 1, 7, 5);", "VELKOQA",
         ["addi R1, R0, 7", "st R1, 33", "addi R1, R0, 37", "addiu R1, R1, 0", "st R1, 34", "addi R1, R0, 5",
          "st R1, 34"], ""),
        ("startQA(3, 0, 31, 255);", "VELKOQA",
         ["addi R1, R0, 31", "st R1, 33", "addi R1, R0, 255", "addiu R1, R1, 48", "st R1, 34", "addi R1, R0, 255",
          "st R1, 34"], ""),
        # a trigger value with bits 4 and 5 is combined with the start bits, never added to them
        ("startQA(1023, 0, 0, 16);", "VELKOQA",
         ["addi R1, R0, 0", "st R1, 33", "addi R1, R0, 16", "addiu R1, R1, 16368", "st R1, 34", "addi R1, R0, 16",
          "st R1, 34"], ""),
        ("startQA(1023, 1, 0, 0x30);", "VELKOQA",
         ["addi R1, R0, 0", "st R1, 33", "addi R1, R0, 48", "addiu R1, R1, 16368", "st R1, 34", "addi R1, R0, 48",
          "st R1, 34"], ""),
        ("startQAResult(15, 5);", "VELKOQA",
         ["addi R1, R0, 21", "addiu R1, R1, 240", "st R1, 34", "addi R1, R0, 5", "st R1, 34"], deprecated("startQAResult")),
        ("startQAResult(15, 16);", "VELKOQA",
         ["addi R1, R0, 16", "addiu R1, R1, 240", "st R1, 34", "addi R1, R0, 16", "st R1, 34"],
         deprecated("startQAResult")),
        ("startQAResult();", "VELKOQA",
         ["addi R1, R0, 16", "addiu R1, R1, 16368", "st R1, 34", "addi R1, R0, 0", "st R1, 34"],
         deprecated("startQAResult")),
        ("startQAMonitor();", "VELKOQA", ["addi R1, R0, 32", "st R1, 34", "addi R1, R0, 0", "st R1, 34"],
         deprecated("startQAMonitor")),
        ("startQAMonitor(32);", "VELKOQA", ["addi R1, R0, 32", "st R1, 34", "addi R1, R0, 32", "st R1, 34"],
         deprecated("startQAMonitor")),
        # OMBRELQA: trigger << 24 | generators to 120; monitor, integration on, address << 22 |
        # integration mask to 121
        ("startQA(1);", "OMBRELQA",
         ["addi R1, R0, 1", "st R1, 120", "addi R1, R0, 4095", "addiu R1, R1, 262159", "st R1, 121"], ""),
        ("startQA(255, 255, 1, 3);", "OMBRELQA",
         ["addi R1, R0, 255", "st R1, 120", "addi R1, R0, 255", "addiu R1, R1, 789504", "st R1, 121"], ""),
        ("startQA(0xffff, 0, 0, 31, 255);", "OMBRELQA",
         ["addi R1, R0, 4095", "addiu R1, R1, 1044495", "st R1, 120", "addiu R1, R0, 31744", "st R1, 121"], ""),
        ("waitQAResultTrigger();", "VELKOQA", ["addi R1, R0, 32", "wtrig R1, R1"], ""),
        ("var r = getQAResult();\nsetID(r);", "VELKOQA", ["ld R1, 97", "st R1, 33"], ""),
        ("resetRTLoggerTimestamp();", "VELKOQA", ["st R0, 98"], ""),
    ] + [("resetRTLoggerTimestamp();", device, ["st R0, 109"], "")
         for device in ("CASTRA", "OMBRELSG", "OMBRELQC (SG)", "OMBRELLI", "BORRILLI", "KETOROLI")]

    def test_runs(self):
        for code, device, expected, messages in self.CASES:
            with self.subTest(code=code, device=device):
                self.assertEqual(body(code, device), (expected, messages))


class ReadoutMessages(unittest.TestCase):
    INVALID = "invalid value for argument {} of function {}"
    CASES = [
        ("startQA();", "OMBRELQA", "function 'startQA' expects 1 to 5 arguments, 0 argument(s) given"),
        ("startQA(1, 1, 1, 1, 1, 1);", "OMBRELQA", "function 'startQA' expects 1 to 5 arguments, 6 argument(s) given"),
        ("startQA(1, 1, 1, 1, 1);", "VELKOQA", "function 'startQA' expects 0 to 4 arguments, 5 argument(s) given"),
        ("var m = 1;\nstartQA(m);", "VELKOQA", "function 'startQA' expects (const) as argument"),
        ("var m = 1;\nstartQA(0x10000, m);", "OMBRELQA", "function 'startQA' expects (const) as argument"),
        ("startQA(0x10000);", "OMBRELQA", INVALID.format(1, "startQA")),
        ("startQA(1, 0x10000);", "OMBRELQA", INVALID.format(2, "startQA")),
        ("startQA(1024);", "VELKOQA", INVALID.format(1, "startQA")),
        ("startQA(-1);", "VELKOQA", INVALID.format(1, "startQA")),
        ("startQA(1023, 0, 32);", "VELKOQA", INVALID.format(3, "startQA")),
        ("startQA(1, 1, 0, 32);", "OMBRELQA", INVALID.format(4, "startQA")),
        ("startQA(1023, 0, 0, 256);", "VELKOQA", INVALID.format(4, "startQA")),
        ("startQA(1, 1, 0, 0, 256);", "OMBRELQA", INVALID.format(5, "startQA")),
        # a negative address or trigger would set every bit above its field
        ("startQA(1023, 0, -1);", "VELKOQA", INVALID.format(3, "startQA")),
        ("startQA(1, 1, 0, -1);", "OMBRELQA", INVALID.format(4, "startQA")),
        ("startQA(1023, 0, 0, -1);", "VELKOQA", INVALID.format(4, "startQA")),
        ("startQA(1, 1, 0, 0, -1);", "OMBRELQA", INVALID.format(5, "startQA")),
        ("waitQAResultTrigger(1);", "VELKOQA", "function 'waitQAResultTrigger' expects no arguments"),
        ("var r = getQAResult(1);", "VELKOQA", "function 'getQAResult' expects no arguments"),
        ("resetRTLoggerTimestamp(1);", "CASTRA", "function 'resetRTLoggerTimestamp' expects no arguments"),
    ] + [(f"{name}();", device, f"function '{name}' not supported on {device} devices")
         for name, supported in (("waitQAResultTrigger", ("VELKOQA",)), ("getQAResult", ("VELKOQA",)),
                                 ("startQA", ("VELKOQA", "OMBRELQA")),
                                 ("resetRTLoggerTimestamp", tuple(d for d in ALL if d not in ("VELKOLI", "OMBRELQA"))))
         for device in ALL if device not in supported]

    def test_messages(self):
        for code, device, text in self.CASES:
            with self.subTest(code=code, device=device):
                self.assertEqual(failure_for(code, device), report(error(code.count("\n") + 1, text)))

    def test_deprecated_starts(self):
        cases = [
            ("startQAResult(1, 2, 3);", "VELKOQA", "startQAResult",
             "function 'startQAResult' expects 2 or fewer argument(s), 3 arguments given"),
            ("startQAMonitor(1, 2);", "VELKOQA", "startQAMonitor",
             "function 'startQAMonitor' expects 1 or fewer argument(s), 2 arguments given"),
            ("var t = 1;\nstartQAResult(1, t);", "VELKOQA", "startQAResult",
             "function 'startQAResult' expects (const) as argument"),
            ("var t = 1;\nstartQAMonitor(t);", "VELKOQA", "startQAMonitor",
             "function 'startQAMonitor' expects (const) as argument"),
            ("startQAResult(15, -1);", "VELKOQA", "startQAResult", self.INVALID.format(2, "startQAResult")),
            ("startQAMonitor(-16);", "VELKOQA", "startQAMonitor", self.INVALID.format(1, "startQAMonitor")),
            ("startQAResult();", "OMBRELQA", "startQAResult", "function 'startQAResult' not supported on OMBRELQA devices"),
            ("startQAMonitor();", "CASTRA", "startQAMonitor", "function 'startQAMonitor' not supported on CASTRA devices"),
        ]
        for code, device, name, text in cases:
            line = code.count("\n") + 1
            with self.subTest(code=code, device=device):
                self.assertEqual(failure_for(code, device), report(
                    warning(line, f"function '{name}' is deprecated, please use 'startQA'"), error(line, text)))

if __name__ == "__main__":
    unittest.main()
