"""The fixed cost of a request (run by hand): requests that compile_ocel rejects during its
argument checks, and the empty program, which runs every stage on nothing.

Usage: PYTHONPATH=build/python python3 bench/request_bench.py [--quick]

Each figure is the median of several rounds; the last column compares it with the cost of a
bare call into the module that fails in the binding (the floor no compile can go under)."""
import statistics
import sys
import time

import _ocel_compiler

REFUSED = [
    ("unknown device", ("", "FOO"), {}),
    ("missing sample rate", ("", "CASTRA8"), {}),
    ("bad keyword", ("", "OMBRELSG4"), {"pipeliner": 1}),
]

EMPTY = [
    ("empty program OMBRELSG", ("", "OMBRELSG4"), {}),
    ("empty program VELKOLI", ("", "VELKOLI"), {}),
    ("one statement OMBRELSG", ("var a = 1;", "OMBRELSG4"), {}),
]


def per_call(args, kwargs, calls, rounds=5):
    samples = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(calls):
            try:
                _ocel_compiler.compile_ocel(*args, **kwargs)
            except RuntimeError:
                pass
        samples.append((time.perf_counter() - start) / calls)
    return statistics.median(samples)


def floor(calls):
    # A wrong argument type fails in the binding before compileOcel runs.
    samples = []
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(calls):
            try:
                _ocel_compiler.compile_ocel(None, "FOO")
            except TypeError:
                pass
        samples.append((time.perf_counter() - start) / calls)
    return statistics.median(samples)


def main():
    quick = "--quick" in sys.argv
    base = floor(2000 if quick else 20000)
    print(f"{'call refused by the binding':28s} {base * 1e6:9.2f} us")
    for name, args, kwargs in REFUSED:
        cost = per_call(args, kwargs, 2000 if quick else 20000)
        print(f"{name:28s} {cost * 1e6:9.2f} us per rejected request  (x{cost / base:6.1f} of the binding's floor)")
    for name, args, kwargs in EMPTY:
        cost = per_call(args, kwargs, 200 if quick else 2000)
        print(f"{name:28s} {cost * 1e6:9.2f} us per compile           (x{cost / base:6.1f} of the binding's floor)")


if __name__ == "__main__":
    main()
