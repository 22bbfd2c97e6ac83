"""Compile-time benchmark through compile_ocel, run by hand (not part of the test suite):

    PYTHONPATH=build/python python3 bench/compile_bench.py [--quick] [section ...]

Sections (all by default): typical, straight, tcc, plays, misc, threads.
- typical: a typical program without plays, and a typical 100-line program with plays,
  waveforms and built-ins on VELKOLI and OMBRELSG.
- straight: straight-line programs of 10^3 to 10^6 statements `y = y + x * 3;` with `var` and
  with `cvar` operands, each compiled in a child process of its own (the best of three): compile
  time, peak memory (resource.getrusage of the children, less the peak of a child that compiles
  one statement), the bytes per emitted instruction and the ratio to the step ten times smaller.
  Programs beyond the instruction memory still run every stage up to the size check.
- tcc: the same line counts as C through `tcc -c`, with our time over tcc's.
- plays: 10^3 to 10^5 plays of one waveform.
- misc: one inlined user-function call, the largest unrolled loop, two loops that unroll to a
  limit and fail.
- threads: throughput of 1, 4 and 16 Python threads (the module releases the interpreter lock
  while it compiles) against as many processes, beside the same ratio for a call that only
  releases the lock for as long as one compile takes (what the interpreter's own hand-over of
  the lock gives threads on this machine; a compile takes the lock back faster); the same for
  workers that also release the lock outside compiles, as I/O does;
  then the same for the library alone (the ThreadsBench program beside the module's build
  folder, when built), on the typical program and the one with plays on VELKOLI.
The fixed cost per request lies in bench/request_bench.py."""
import hashlib
import multiprocessing
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import _ocel_compiler

DEVICE = "OMBRELSG4"
# Plays compile on every sequencer but CASTRA's FIFO mode; these two stand for both generations.
PLAY_DEVICES = ("VELKOLI", "OMBRELSG4")
# Devices without indexed plays play the whole waveform instead.
INDEXED_PLAYS = ("VELKOLI",)

TYPICAL = """
// A typical sequence: declarations, a few helpers, loops and a dispatch on a register value.
const COUNT = 16;
const STEP = 4;
cvar total = 0;
var mode = 2;
var counter = 0;
var result = 0;

var scaled(var x) {
  var y = x + x;
  y = y + STEP;
  return y;
}

cvar squareSum(cvar n) {
  cvar s = 0;
  for (cvar i = 0; i < n; i++) {
    s = s + i * i;
  }
  return s;
}

void pulse(var level) {
  result = level;
  if (level) {
    counter = counter + 1;
  } else {
    counter = counter - 1;
  }
}

void main() {
  total = squareSum(COUNT);
  for (cvar k = 0; k < 8; k++) {
    pulse(k);
  }
  repeat (COUNT) {
    counter = counter + STEP;
    result = scaled(counter);
  }
  var n = 10;
  while (n) {
    n = n - 1;
    result = result + n;
  }
  do {
    counter = counter - 1;
  } while (counter);
  switch (mode) {
    case 0:
      result = 0;
    case 1:
      result = scaled(1);
    case 2:
      result = scaled(2);
      counter = counter + 1;
    case 3:
      pulse(3);
    default:
      result = total;
  }
  switch (3) {
    case 1: result = 1;
    case 3: result = 3;
    default: result = 7;
  }
  var flag = mode ? 1 : 0;
  if (flag) {
    result = result + 1;
  }
  for (var j = 0; j < 4; j = j + 1) {
    result = result + 2;
  }
  repeat (3) {
    total = total + 1;
  }
  if (total > 100) {
    result = total;
  } else {
    result = 0;
  }
  cvar level = 0;
  while (level < 5) {
    level = level + 1;
    counter = counter + level;
  }
  repeat (4) {
    pulse(counter);
  }
  switch (mode) {
    case 0: counter = 0;
    default: counter = counter + 1;
  }
  for (cvar m = 0; m < 3; m++) {
    if (m == 1) {
      result = result + m;
    }
  }
}
"""

# A typical experiment of about 100 lines: waveforms built at compile time, plays of single and
# indexed waveforms, waits, triggers, user registers and a few run-time loops.
TYPICAL_PLAYS = """
// Pulses and a readout window, played per shot; the shot count comes from a user register.
const LENGTH = 512;
const SHOTS = 8;
cvar amplitude = 0.5;

wave pulseX = amplitude * gauss(LENGTH, LENGTH / 2, LENGTH / 8);
wave pulseY = amplitude * drag(LENGTH, LENGTH / 2, LENGTH / 8);
wave pulseZ = 0.25 * gauss(LENGTH, LENGTH / 2, LENGTH / 4);
wave flat = 0.8 * ones(1024);
wave rise = ramp(256, 0, 1);
wave fall = ramp(256, 1, 0);
wave window = join(rise, flat, fall);
wave tone = sine(2048, 1.0, 0, 16);
wave mixed = add(0.5 * tone, 0.5 * sine(2048, 1.0, 0, 8));
wave noise = 0.01 * randomUniform(1024);
wave marked = marker(512, 1);
wave empty = zeros(64);

assignWaveIndex(pulseX, 10);
assignWaveIndex(pulseY, 11);
assignWaveIndex(pulseZ, 12);
assignWaveIndex(window, 13);

var shots = getUserReg(0);
var shot = 0;
var failures = 0;

void calibrate(var level) {
  setUserReg(2, level);
  if (level) {
    playWave(pulseX);
  } else {
    playWave(pulseY);
  }
  waitWave();
}

void sweep(const start, const stop) {
  for (cvar i = start; i < stop; i++) {
    playWaveIndexed(tone, i * 128, 256);
  }
  waitWave();
}

setTrigger(0);
wait(100);
calibrate(1);
calibrate(0);
sweep(0, 4);

repeat (SHOTS) {
  setTrigger(1);
  playWave(pulseX);
  playWave(pulseY);
  playWave(pulseZ);
  waitWave();
  setTrigger(0);
  playWave(window);
  playWaveIndexed(mixed, 0, 1024);
  waitWave();
}

while (shot < shots) {
  playWave(pulseX);
  playWave(noise);
  waitWave();
  if (shot > 4) {
    failures = failures + 1;
  }
  shot = shot + 1;
}

cvar step = 0;
for (step = 0; step < 3; step++) {
  playWave(marked);
  playWaveIndexed(tone, step * 512, 512);
  waitWave();
}

var mode = getUserReg(1);
switch (mode) {
  case 0:
    playWave(pulseX);
  case 1:
    playWave(pulseY);
  case 2:
    playWave(window);
  default:
    playWave(empty);
}
waitWave();

do {
  shot = shot - 1;
  playWave(pulseZ);
  waitWave();
} while (shot);

setUserReg(1, failures);
setUserReg(3, shot);
setTrigger(1);
wait(20);
setTrigger(0);
playWave(window);
playWaveIndexed(mixed, 1024, 1024);
waitWave();
"""


def typical_plays(device):
    if device in INDEXED_PLAYS:
        return TYPICAL_PLAYS
    return re.sub(r"playWaveIndexed\((\w+), [^;]*\);", r"playWave(\1);", TYPICAL_PLAYS)


def straight_line(kind, n):
    """`kind` is "var" (every statement emits code) or "cvar" (folded at compile time)."""
    return f"{kind} x = 2;\n{kind} y = 0;\n" + "y = y + x * 3;\n" * n


def straight_line_c(n):
    return "int f(int x) {\n  int y = 0;\n" + "  y = y + x * 3;\n" * n + "  return y;\n}\n"


def plays(n):
    return "wave w = gauss(256, 128, 32);\n" + "playWave(w);\n" * n


# A user function with a branch in its body; every call is inlined, so each costs a lowering of
# the body and the code it emits.
PULSE = """var counter = 0;
var result = 0;
void pulse(var level) {
  result = level;
  if (level) {
    counter = counter + 1;
  } else {
    counter = counter - 1;
  }
}
"""

UNROLLED = "var y;\ncvar i = 0;\nwhile (i < 131072) {\n  i = i + 1;\n}\ny = i;\n"

# Loops that unroll to a limit and fail: one doubling a string to its longest, one whose counter
# never moves and whose every pass declares in a scope of its own.
FAILING_UNROLLS = (
    ("string doubled until too long", 'string s = "ab"; cvar i; for (i = 0; i < 30; i++) { s = s + s; }',
     "is too long"),
    ("counter that never moves", "cvar i; for (i = 0; i < 3; ) { cvar q = 1; q = q + 1; }",
     "too many iterations to unroll"),
    # Stops at the compile-time waveform limit: a million records made, named and released.
    ("wave variables declared until the waveform limit",
     "cvar i = 0; while (i < 4) { %s }" % " ".join("wave a%d;" % k for k in range(30)),
     "too many waveforms at compile time"),
)


def compile_once(code, device=DEVICE):
    _ocel_compiler.compile_ocel(code, device)


def timed(code, repeats, device=DEVICE):
    samples = []
    for _ in range(repeats):
        start = time.perf_counter()
        compile_once(code, device)
        samples.append(time.perf_counter() - start)
    return statistics.median(samples), min(samples)


# --- one compile in a child process ---------------------------------------------------------

# The child compiles the program read from its standard input and prints the seconds the
# compile took, the instruction count (the words of .text, or the count of the size error) and
# the source line where lowering stopped (0 when it ran to the end): past 4x the instruction
# memory lowering stops early, so such a program's time covers only the lines before that.
CHILD = r"""
import re, sys, time, _ocel_compiler
code = sys.stdin.read()
start = time.perf_counter()
stopped = 0
try:
    elf, _ = _ocel_compiler.compile_ocel(code, sys.argv[1])
    count = None
except RuntimeError as e:
    elf = None
    found = re.search(r"has (\d+) instructions", str(e))
    if not found:
        raise
    count = int(found.group(1))
    line = re.search(r"\(line: (\d+)\): program is too large", str(e))
    stopped = int(line.group(1)) if line else 0
elapsed = time.perf_counter() - start
print(elapsed, count if count is not None else -1, stopped)
"""


def measure_child(code, device=DEVICE):
    """Compile time (s), peak resident memory of the child (bytes), instruction count and the
    line where lowering stopped early (0 when it did not).

    A wrapper process runs the child, so getrusage(RUSAGE_CHILDREN) of the wrapper sees this
    child's peak alone."""
    wrapper = (
        "import resource, subprocess, sys\n"
        f"r = subprocess.run([sys.executable, '-c', {CHILD!r}, {device!r}], input=sys.stdin.read(),\n"
        "                   capture_output=True, text=True)\n"
        "if r.returncode: sys.exit(r.stderr)\n"
        "print(r.stdout.strip(), resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024)\n"
    )
    out = subprocess.run([sys.executable, "-c", wrapper], input=code, capture_output=True, text=True,
                         env=os.environ)
    if out.returncode:
        raise RuntimeError(out.stderr)
    elapsed, count, stopped, peak = out.stdout.split()
    return float(elapsed), int(peak), int(count), int(stopped)


def instruction_count(code, device=DEVICE):
    """Words the program assembles to, read from the image when it fits the memory."""
    try:
        elf, _ = _ocel_compiler.compile_ocel(code, device)
    except RuntimeError as e:
        return int(re.search(r"has (\d+) instructions", str(e)).group(1))
    return _text_words(elf)


def _text_words(elf):
    # Section headers of a 32-bit little-endian ELF: find .text by name.
    import struct
    e_shoff, = struct.unpack_from("<I", elf, 0x20)
    e_shentsize, e_shnum, e_shstrndx = struct.unpack_from("<HHH", elf, 0x2E)
    def header(i):
        return struct.unpack_from("<IIIIIIIIII", elf, e_shoff + i * e_shentsize)
    strtab = header(e_shstrndx)[4]
    for i in range(e_shnum):
        h = header(i)
        name = elf[strtab + h[0]:elf.index(b"\0", strtab + h[0])]
        if name == b".text":
            return h[5] // 4
    return 0


def section_straight(quick):
    sizes = (1000, 10000, 100000) if quick else (1000, 10000, 100000, 1000000)
    _, base_peak, _, _ = measure_child("var a = 1;\n")
    print(f"peak memory of a child compiling one statement: {base_peak / 2**20:.1f} MiB")
    results = {}
    for kind in ("var", "cvar"):
        previous = None
        for n in sizes:
            code = straight_line(kind, n)
            # The best of three children, as tcc's time below: one child's time on a shared
            # machine can be a tenth off. The peak is the largest of the three.
            runs = [measure_child(code) for _ in range(1 if quick else 3)]
            elapsed = min(r[0] for r in runs)
            _, _, count, stopped = runs[0]
            peak = max(r[1] for r in runs)
            if count < 0:
                count = instruction_count(code)
            early = f"  (lowering stopped at line {stopped})" if stopped else ""
            extra = max(peak - base_peak, 0)
            # Folded programs emit next to nothing: bytes per instruction only where code grows.
            per = f"{extra / count:7.0f} B/instr" if count >= n else "            "
            ratio = f"x{elapsed / previous:5.2f} per tenfold" if previous else ""
            print(f"straight line {n:>8} {kind:4s} statements: {elapsed * 1e3:10.1f} ms  "
                  f"peak {peak / 2**20:8.1f} MiB (+{extra / 2**20:8.1f})  {count:>8} instr {per}  {ratio}{early}")
            results[(kind, n)] = elapsed
            previous = elapsed
    return results


def tcc_path():
    found = shutil.which("tcc")
    if found:
        return found
    # Set-up: Debian's Tiny C Compiler, installed on first use.
    subprocess.run(["apt-get", "install", "-y", "tcc"], check=True, stdout=subprocess.DEVNULL)
    return shutil.which("tcc")


def tcc_time(n, tcc):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "straight.c")
        with open(source, "w") as f:
            f.write(straight_line_c(n))
        samples = []
        for _ in range(3 if n < 1000000 else 1):
            start = time.perf_counter()
            subprocess.run([tcc, "-c", source, "-o", os.path.join(tmp, "straight.o")], check=True)
            samples.append(time.perf_counter() - start)
        return min(samples)


def section_tcc(quick, ours=None):
    tcc = tcc_path()
    sizes = (1000, 10000, 100000) if quick else (1000, 10000, 100000, 1000000)
    for n in sizes:
        theirs = tcc_time(n, tcc)
        line = f"tcc -c {n:>8} statements: {theirs * 1e3:9.1f} ms"
        for kind in ("var", "cvar"):
            mine = ours.get((kind, n)) if ours else None
            if mine is None:
                mine = measure_child(straight_line(kind, n))[0]
            line += f"   {kind}: x{mine / theirs:6.1f} of tcc"
        print(line)


def section_typical(quick):
    # Enough compiles that the median holds still on a shared machine; the page faults show a
    # heap that goes back to the kernel between compiles.
    repeats = 20 if quick else 500
    programs = [(f"typical program ({TYPICAL.count(chr(10))} lines)", TYPICAL, DEVICE)]
    programs += [(f"typical program with plays ({TYPICAL_PLAYS.count(chr(10))} lines) on {device}",
                  typical_plays(device), device) for device in PLAY_DEVICES]
    for label, code, device in programs:
        compile_once(code, device)  # warm up, and fail early if the program does not compile
        faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        median, best = timed(code, repeats, device)
        faults = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / repeats
        print(f"{label}: median {median * 1e3:.3f} ms, best {best * 1e3:.3f} ms, {faults:.2f} page faults per compile")


def section_plays(quick):
    for device in PLAY_DEVICES:
        previous = None
        for n in (1000, 10000) if quick else (1000, 10000, 100000):
            elapsed, peak = measure_child(plays(n), device)[:2]
            ratio = f"x{elapsed / previous:5.2f} per tenfold" if previous else ""
            print(f"{n:>7} plays on {device:9s}: {elapsed * 1e3:9.1f} ms  peak {peak / 2**20:7.1f} MiB  {ratio}")
            previous = elapsed


def section_misc(quick):
    calls = 200
    without, _ = timed(PULSE, 5 if quick else 30)
    with_calls, _ = timed(PULSE + "pulse(counter);\n" * calls, 3 if quick else 10)
    print(f"inlined user-function call: {(with_calls - without) / calls * 1e6:.1f} us/call")
    median, _ = timed(UNROLLED, 1)
    print(f"unrolled loop of 131072 iterations: {median * 1e3:.1f} ms")
    for name, code, reason in FAILING_UNROLLS:
        samples = []
        for _ in range(3 if quick else 10):
            start = time.perf_counter()
            try:
                compile_once(code)
            except RuntimeError as e:
                # A case that fails early for another reason would time nothing of the limit.
                if reason not in str(e):
                    sys.exit(f"failing unrolled loop, {name}: failed otherwise: {e}")
            else:
                sys.exit(f"failing unrolled loop, {name}: compiled")
            samples.append(time.perf_counter() - start)
        print(f"failing unrolled loop, {name}: best {min(samples) * 1e3:.1f} ms")


def thread_rate(task, threads, per_thread):
    # As the processes below: each thread runs the task once before the timed span (its
    # first-use state and its start stay outside it), then all start together.
    barrier = threading.Barrier(threads + 1)

    def work():
        task()
        barrier.wait()
        for _ in range(per_thread):
            task()

    pool = [threading.Thread(target=work) for _ in range(threads)]
    for t in pool:
        t.start()
    barrier.wait()
    start = time.perf_counter()
    for t in pool:
        t.join()
    return threads * per_thread / (time.perf_counter() - start)


def _process_work(task, per_process, barrier, times):
    task()  # the import and first-use tables stay outside the timed span
    barrier.wait()
    start = time.perf_counter()
    for _ in range(per_process):
        task()
    times.put((start, time.perf_counter()))


def process_rate(task, processes, per_process):
    # perf_counter is the system-wide monotonic clock, so the spans of the processes compare.
    # Forked children inherit the task as it is, closures included.
    context = multiprocessing.get_context("fork")
    barrier = context.Barrier(processes)
    times = context.Queue()
    pool = [context.Process(target=_process_work, args=(task, per_process, barrier, times))
            for _ in range(processes)]
    for p in pool:
        p.start()
    spans = [times.get() for _ in pool]
    for p in pool:
        p.join()
    return processes * per_process / (max(e for _, e in spans) - min(s for s, _ in spans))


def lock_only_task(seconds):
    # Hashing a large block releases the interpreter lock around its work as a compile does, but
    # holds it for almost nothing: threads against processes for it is what the interpreter's own
    # hand-over of the lock gives a call on this machine, the ceiling to read the compiles' figure
    # against (a compile's thread claims a lock another compile gives up, and can pass it).
    block = bytes(range(256)) * 4096
    start = time.perf_counter()
    hashlib.sha256(block).digest()
    size = max(4096, int(len(block) * seconds / (time.perf_counter() - start)))
    block = bytes(range(256)) * (size // 256)
    return lambda: hashlib.sha256(block).digest()


def section_threads(quick):
    per = 5 if quick else 200
    compile_task = lambda: compile_once(TYPICAL)  # noqa: E731
    compile_task()
    one_compile = timed(TYPICAL, 5 if quick else 30)[0]
    control = lock_only_task(one_compile)
    print(f"throughput on {os.cpu_count()} cores (typical program, {per} compiles per worker; the "
          f"ceiling: threads/processes of a call that only releases the lock for {one_compile * 1e3:.2f} ms):")
    base = None
    for n in (1, 4, 16):
        threads = thread_rate(compile_task, n, per)
        processes = process_rate(compile_task, n, per)
        ceiling = thread_rate(control, n, per) / process_rate(control, n, per)
        base = base or threads
        print(f"{n:>2} threads: {threads:8.1f} compiles/s (x{threads / base:5.2f} of one thread)   "
              f"{n:>2} processes: {processes:8.1f} compiles/s   threads/processes x{threads / processes:.2f}"
              f"   ceiling x{ceiling:.2f}")
    # A worker that also releases the lock outside compile_ocel, as file or instrument I/O would:
    # a compile's thread must not wait for a compile's release while the lock is free.
    post = lock_only_task(one_compile / 4)
    mixed_task = lambda: (compile_task(), post())  # noqa: E731
    print("compile, then a quarter of a compile's time of other work that releases the lock:")
    for n in (4, 16):
        threads = thread_rate(mixed_task, n, per)
        processes = process_rate(mixed_task, n, per)
        print(f"{n:>2} threads: {threads:8.1f} tasks/s   {n:>2} processes: {processes:8.1f} tasks/s   "
              f"threads/processes x{threads / processes:.2f}")
    library_threads(per)


def library_threads(per):
    # The library's own contention, without the interpreter lock: its threads against processes.
    program = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(_ocel_compiler.__file__))), "ThreadsBench")
    if not os.access(program, os.X_OK):
        print(f"(no {program}: the library's own figures need the benchmarks built)")
        return
    with tempfile.TemporaryDirectory() as tmp:
        for name, code, device in (("typical program", TYPICAL, DEVICE),
                                   ("typical program with plays", typical_plays("VELKOLI"), "VELKOLI")):
            source = os.path.join(tmp, "program.ocel")
            with open(source, "w") as f:
                f.write(code)
            print(f"the library alone, {name} on {device}:", flush=True)
            subprocess.run([program, source, device, str(per)], check=True)


def main():
    quick = "--quick" in sys.argv
    wanted = [a for a in sys.argv[1:] if not a.startswith("--")] or ["typical", "straight", "tcc", "plays", "misc",
                                                                      "threads"]
    ours = None
    for name in wanted:
        print(f"== {name}")
        if name == "straight":
            ours = section_straight(quick)
        elif name == "tcc":
            section_tcc(quick, ours)
        else:
            globals()[f"section_{name}"](quick)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
