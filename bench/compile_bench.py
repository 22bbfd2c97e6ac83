"""Compile-time benchmark through compile_ocel, run by hand (not part of the test suite):

    PYTHONPATH=build/python python3 bench/compile_bench.py [--quick]

Prints the time of a typical program, of straight-line programs of growing length (the time per
statement should stay flat), of one inlined user-function call, of the largest unrolled loop, and
the throughput of several Python threads compiling at once (the module releases the interpreter
lock while it compiles)."""
import statistics
import sys
import threading
import time

import _ocel_compiler

DEVICE = "OMBRELSG4"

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


def straight_line(n):
    """Compile-time statements: the program stays below every device's instruction limit."""
    return "cvar a = 0;\n" + "a = a + 1;\n" * n


def straight_line_code(n):
    """Statements that each emit code; 10^4 of them still fit the instruction memory."""
    return "var a = 0;\n" + "a = a + 1;\n" * n


UNROLLED = "var y;\ncvar i = 0;\nwhile (i < 131072) {\n  i = i + 1;\n}\ny = i;\n"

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


def compile_once(code):
    _ocel_compiler.compile_ocel(code, DEVICE)


def timed(code, repeats):
    samples = []
    for _ in range(repeats):
        start = time.perf_counter()
        compile_once(code)
        samples.append(time.perf_counter() - start)
    return statistics.median(samples), min(samples)


def throughput(code, threads, per_thread):
    def work():
        for _ in range(per_thread):
            compile_once(code)

    pool = [threading.Thread(target=work) for _ in range(threads)]
    start = time.perf_counter()
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    elapsed = time.perf_counter() - start
    return threads * per_thread / elapsed


def main():
    quick = "--quick" in sys.argv
    compile_once(TYPICAL)  # warm up, and fail early if the program does not compile

    median, best = timed(TYPICAL, 5 if quick else 30)
    print(f"typical program ({TYPICAL.count(chr(10))} lines): median {median * 1e3:.2f} ms, best {best * 1e3:.2f} ms")

    for n in (1000, 10000, 100000):
        median, _ = timed(straight_line(n), 1 if quick or n == 100000 else 3)
        print(f"straight line {n:>6} cvar statements: {median * 1e3:9.1f} ms  ({median / n * 1e6:.2f} us/statement)")
    for n in (1000, 10000):
        median, _ = timed(straight_line_code(n), 1 if quick else 3)
        print(f"straight line {n:>6} var statements:  {median * 1e3:9.1f} ms  ({median / n * 1e6:.2f} us/statement)")

    calls = 200
    without, _ = timed(PULSE, 5 if quick else 30)
    with_calls, _ = timed(PULSE + "pulse(counter);\n" * calls, 3 if quick else 10)
    print(f"inlined user-function call: {(with_calls - without) / calls * 1e6:.1f} us/call")

    median, _ = timed(UNROLLED, 1)
    print(f"unrolled loop of 131072 iterations: {median * 1e3:.1f} ms")

    base = None
    for threads in (1, 4, 16):
        rate = throughput(TYPICAL, threads, 5 if quick else 40)
        base = base or rate
        print(f"{threads:>2} threads: {rate:8.1f} compiles/s  (x{rate / base:.2f} of one thread)")


if __name__ == "__main__":
    main()
