"""Compiles from many threads at once: compile_ocel releases the interpreter lock, so requests run
truly in parallel, and each must give exactly what it gives alone (image, report and memory
summary, or the same error)."""
import os
import subprocess
import sys
import threading
import time
import unittest

import _ocel_compiler

THREADS = 16
ROUNDS = 2

# Requests that reach the per-thread state of a compilation: labels and registers (loops,
# functions), the random engine, waveforms generated and played, the prefetcher, and failures.
REQUESTS = [
    ("var a = 1; while (a < 10) { a = a + 1; setUserReg(0, a); }", "OMBRELSG4", {}),
    ("void f(var x) { setUserReg(1, x); }\nfor (var i = 0; i < 4; i++) { f(i); }", "VELKOLI", {}),
    ("wave w = randomUniform(64);\nplayWave(w);", "OMBRELSG4", {}),
    ("wave a = gauss(128, 64, 16);\nwave b = sine(128, 1, 0, 2);\nplayWave(a); playWave(1, b);",
     "CASTRA8", {"samplerate": 2.4e9}),
    ("repeat (3) { playWave(ones(32)); waitWave(); }", "OMBRELQC", {"sequencer": "sg"}),
    ("cvar n = 5;\nvar r = getUserReg(2);\nif (r == n) { setTrigger(1); } else { setTrigger(0); }",
     "VELKOQA", {}),
    ("var x = ;", "OMBRELSG4", {}),
    ("playWave(nosuchwave);", "KETOROLI", {}),
]


def outcome(request):
    code, devtype, kwargs = request
    try:
        return ("ok",) + _ocel_compiler.compile_ocel(code, devtype, **kwargs)
    except RuntimeError as error:
        return ("RuntimeError", str(error))


class ConcurrentCompiles(unittest.TestCase):
    def test_sixteen_threads_give_the_single_threaded_results(self):
        alone = [outcome(r) for r in REQUESTS]
        self.assertIn("ok", [o[0] for o in alone])
        self.assertIn("RuntimeError", [o[0] for o in alone])
        results = {}
        start = threading.Barrier(THREADS)

        def work(t):
            start.wait()
            for k in range(ROUNDS * len(REQUESTS)):
                i = (t + k) % len(REQUESTS)  # each thread in another order, so different requests overlap
                results[(t, k)] = (i, outcome(REQUESTS[i]))

        threads = [threading.Thread(target=work, args=(t,)) for t in range(THREADS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(results), THREADS * ROUNDS * len(REQUESTS))
        for (t, k), (i, got) in sorted(results.items()):
            self.assertEqual(got, alone[i], f"thread {t}, request {i}")

    def test_compiles_finish_beside_a_thread_that_holds_the_lock_in_python(self):
        # A compile that returns waits briefly for another compile to give the lock up; a lock
        # held by plain Python code instead must still be waited for by the interpreter, not
        # by that wait, so these compiles finish while the main thread keeps running bytecode.
        alone = [outcome(r) for r in REQUESTS]
        results = []

        def work(t):
            for k in range(len(REQUESTS)):
                i = (t + k) % len(REQUESTS)
                results.append((i, outcome(REQUESTS[i])))

        threads = [threading.Thread(target=work, args=(t,)) for t in range(4)]
        for t in threads:
            t.start()
        deadline = time.monotonic() + 120
        while any(t.is_alive() for t in threads) and time.monotonic() < deadline:
            sum(range(1000))  # bytecode, holding the lock between the interpreter's switches
        for t in threads:
            t.join(timeout=1)
        self.assertFalse(any(t.is_alive() for t in threads), "compiles did not finish")
        self.assertEqual(len(results), 4 * len(REQUESTS))
        for i, got in results:
            self.assertEqual(got, alone[i], f"request {i}")

    def test_the_interpreter_exits_cleanly_while_daemon_threads_compile(self):
        # At exit the interpreter ends each daemon thread that asks for its lock back; a thread
        # coming back from a compile then must not take the process down with it. Both call paths
        # of compile_ocel: the direct one, and pybind11's for options given as bytes.
        child = (
            "import threading, time, _ocel_compiler\n"
            f"requests = {REQUESTS!r}\n"
            "def loop(k):\n"
            "    while True:\n"
            "        code, devtype, kwargs = requests[k % len(requests)]\n"
            "        options = b'' if k % 2 else ''\n"
            "        try:\n"
            "            _ocel_compiler.compile_ocel(code, devtype, options, **kwargs)\n"
            "        except RuntimeError:\n"
            "            pass\n"
            "for k in range(16):\n"
            "    threading.Thread(target=loop, args=(k,), daemon=True).start()\n"
            "time.sleep(0.3)\n"
        )
        # Under a sanitizer the exit handlers' teardown of the process-wide tables, which such a
        # thread may still be reading mid-compile, is reported as well; the fault here is the abort.
        sanitized = "san.so" in os.environ.get("LD_PRELOAD", "")
        for _ in range(3):
            run = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=120)
            self.assertNotIn("terminate called", run.stderr)
            self.assertGreaterEqual(run.returncode, 0, run.stderr[-2000:])
            if not sanitized:
                self.assertEqual((run.returncode, run.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
