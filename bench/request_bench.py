"""Times requests that compile_ocel rejects during its argument checks (run by hand).

Usage: PYTHONPATH=build/python python3 bench/request_bench.py
"""
import time

import _ocel_compiler

CASES = [
    ("unknown device", ("", "FOO"), {}),
    ("missing sample rate", ("", "CASTRA8"), {}),
    ("bad keyword", ("", "OMBRELSG4"), {"pipeliner": 1}),
]


def main(rounds=20000):
    for name, args, kwargs in CASES:
        start = time.perf_counter()
        for _ in range(rounds):
            try:
                _ocel_compiler.compile_ocel(*args, **kwargs)
            except RuntimeError:
                pass
        per_call = (time.perf_counter() - start) / rounds
        print(f"{name:22s} {per_call * 1e6:8.2f} us per rejected request")


if __name__ == "__main__":
    main()
