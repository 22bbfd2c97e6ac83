"""Runs compile requests in child interpreters, so that a crash, an abort or a hang of one request
becomes a reported verdict naming that request instead of the end of the test run.

A batch of cases goes to one child; the child announces each case before it runs it, so the case
that was running when the child died or stopped answering is known. That case is then run alone to
tell a fault of its own from one left behind by the cases before it; the rest of the batch
continues in a fresh child.
"""
import json
import os
import pickle
import queue
import subprocess
import sys
import tempfile
import threading

# Executed by the child: reads the pickled cases from the file named by argv[1] and prints one
# verdict line per case (JSON), each preceded by a start line.
WORKER = r'''
import hashlib, json, os, pickle, resource, sys
# A runaway allocation must fail inside the compiler, not take the machine's memory. Under
# AddressSanitizer a limit on the address space would break its shadow memory; its own soft
# limit on the resident size (ASAN_OPTIONS) does the same there.
if "ASAN_OPTIONS" not in os.environ:
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
import _ocel_compiler

with open(sys.argv[1], "rb") as f:
    cases = pickle.load(f)
out = sys.stdout

def describe_success(result):
    if not isinstance(result, tuple) or len(result) != 2:
        return ["malformed", "result is not a pair: %r" % (type(result),)]
    elf, extra = result
    if not isinstance(elf, bytes):
        return ["malformed", "image is not bytes: %r" % (type(elf),)]
    if len(elf) % 4 or not elf.startswith(b"\x7fELF"):
        return ["malformed", "image of %d bytes, starts %r" % (len(elf), elf[:4])]
    if not isinstance(extra, dict) or set(extra) != {"messages", "maxelfsize", "wavemem"}:
        return ["malformed", "extra is %r" % (extra,)]
    wavemem = extra["wavemem"]
    if (not isinstance(extra["messages"], str) or type(extra["maxelfsize"]) is not int
            or not isinstance(wavemem, dict)
            or set(wavemem) != {"exceedsFpgaMemory", "fpgaMemoryUsed"}
            or type(wavemem["exceedsFpgaMemory"]) is not bool
            or type(wavemem["fpgaMemoryUsed"]) is not float):
        return ["malformed", "extra is %r" % (extra,)]
    return ["ok", len(elf), extra["messages"], hashlib.sha256(elf).hexdigest()]

for i, (args, kwargs) in enumerate(cases):
    out.write("> %d\n" % i)
    out.flush()
    if CPU_LIMIT:
        # Each case gets its own share of processor time; past it the kernel ends the child.
        used = resource.getrusage(resource.RUSAGE_SELF)
        soft = int(used.ru_utime + used.ru_stime) + 1 + CPU_LIMIT
        resource.setrlimit(resource.RLIMIT_CPU, (soft, resource.RLIM_INFINITY))
    try:
        result = _ocel_compiler.compile_ocel(*args, **kwargs)
    except RuntimeError as e:
        verdict = ["RuntimeError", str(e)]
    except TypeError as e:
        verdict = ["TypeError", str(e)]
    except BaseException as e:
        verdict = ["other", "%s: %s" % (type(e).__name__, e)]
    else:
        verdict = describe_success(result)
    # Long reports keep their head and tail, where the texts checked by the tests stand.
    at = 2 if verdict[0] == "ok" else 1
    if len(verdict[at]) > 200000:
        verdict[at] = verdict[at][:100000] + verdict[at][-100000:]
    out.write("= %d %s\n" % (i, json.dumps(verdict)))
    out.flush()
'''

MEMORY_LIMIT = 4 << 30
# Processor seconds one case may take in the child; 0 leaves it unbounded.
CPU_LIMIT = 0

# A program every device compiles; compiled before and after a batch, its image must not change.
CANARY = "var a = 3;\nwhile (a) {\n  a = a - 1;\n}\n"


class Case:
    """One compile request: positional and keyword arguments of compile_ocel, a label that names
    it in a failure, and how long it may take before it counts as hanging."""

    def __init__(self, label, args, kwargs=None, timeout=10.0):
        self.label = label
        self.args = tuple(args)
        self.kwargs = dict(kwargs or {})
        self.timeout = timeout

    def show(self):
        shown = []
        for a in self.args:
            text = repr(a)
            shown.append(text if len(text) <= 160 else text[:120] + "...<%d chars>" % len(text))
        return "%s: compile_ocel(%s, **%r)" % (self.label, ", ".join(shown), self.kwargs)


def child_environment():
    env = dict(os.environ)
    here = os.path.dirname(os.path.abspath(__file__))
    env["PYTHONPATH"] = os.pathsep.join(p for p in (env.get("PYTHONPATH", ""), here) if p)
    return env


def _pump(stream, lines):
    for line in iter(stream.readline, b""):
        lines.put(line.decode("utf-8", "replace"))
    lines.put(None)


def _close(proc, readers):
    for reader in readers:
        reader.join(5.0)
    for stream in (proc.stdout, proc.stderr):
        try:
            stream.close()
        except OSError:
            pass


def _run_child(cases, memory_limit, cpu_limit):
    """Runs cases in one child until it ends or stops answering. Returns (verdicts by position,
    position of the case that was running when it failed or None, failure verdict or None)."""
    with tempfile.NamedTemporaryFile("wb", suffix=".cases", delete=False) as f:
        pickle.dump([(c.args, c.kwargs) for c in cases], f)
        path = f.name
    try:
        program = "MEMORY_LIMIT = %d\nCPU_LIMIT = %d\n" % (memory_limit, cpu_limit) + WORKER
        proc = subprocess.Popen([sys.executable, "-c", program, path], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=child_environment())
        lines = queue.Queue()
        errors = []
        stdout_reader = threading.Thread(target=_pump, args=(proc.stdout, lines), daemon=True)
        stdout_reader.start()
        stderr_reader = threading.Thread(target=lambda: errors.append(proc.stderr.read()), daemon=True)
        stderr_reader.start()
        verdicts = {}
        running = None
        # Import of the module comes before the first case; allow for a loaded machine.
        budget = 30.0
        while True:
            try:
                line = lines.get(timeout=budget)
            except queue.Empty:
                proc.kill()
                proc.wait()
                _close(proc, (stdout_reader, stderr_reader))
                return verdicts, running, ["hang", "no answer within %.0f s" % budget]
            if line is None:
                break
            if line.startswith("> "):
                running = int(line[2:])
                budget = cases[running].timeout
            elif line.startswith("= "):
                index, _, verdict = line[2:].partition(" ")
                verdicts[int(index)] = json.loads(verdict)
                running = None
                budget = 30.0
        rc = proc.wait()
        _close(proc, (stdout_reader, stderr_reader))
        tail = (errors[0] if errors else b"")[-1500:].decode("utf-8", "replace")
        if running is not None or len(verdicts) < len(cases) or rc != 0:
            return verdicts, running, ["crash", "exit status %d; stderr: %s" % (rc, tail)]
        return verdicts, None, None
    finally:
        os.unlink(path)


def run_cases(cases, memory_limit=MEMORY_LIMIT, cpu_limit=CPU_LIMIT):
    """Verdict of every case, in order: ["ok", size, messages, image hash], ["RuntimeError", text],
    ["TypeError", text], ["other", text], ["malformed", why], ["crash", why] or ["hang", why]."""
    results = [None] * len(cases)
    pending = list(range(len(cases)))
    while pending:
        batch = [cases[i] for i in pending]
        verdicts, culprit, failure = _run_child(batch, memory_limit, cpu_limit)
        for pos, verdict in verdicts.items():
            results[pending[pos]] = verdict
        if failure is None:
            break
        if culprit is None:  # died outside any case (import, start-up)
            for pos in range(len(batch)):
                if results[pending[pos]] is None:
                    results[pending[pos]] = failure
            break
        index = pending[culprit]
        if len(batch) > 1 and culprit > 0:
            alone, _, alone_failure = _run_child([cases[index]], memory_limit, cpu_limit)
            if alone_failure is None:
                failure = [failure[0], failure[1] + " (only after the cases before it in one process; "
                           "alone it gave %s)" % (alone.get(0),)]
        results[index] = failure
        pending = [i for i in pending if results[i] is None]
    return results

