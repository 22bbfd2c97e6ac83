"""Compile time of programs that play many waveforms, through compile_ocel, run by hand (not part
of the test suite):

    PYTHONPATH=build/python python3 bench/playback_bench.py [--quick]

For 10^3 and 10^4 plays it prints the best time of a few compiles and the time per play,
which should stay flat as the count grows: the load placement walks the tree once per waveform
and the fill-in finds each placeholder through its index. Programs: one waveform played again
and again, and eight waveforms in turn, on two devices with a direct cache (OMBRELSG4, OMBRELLI) and on
one with a normal cache (VELKOLI, whose program memory holds 1024 instructions: 900 plays only).
No device holds the code of 10^5 plays; bench/PrefetchFillBench.cpp times the pass on trees
of that size."""
import sys
import time

import _ocel_compiler

WAVES = 8


def one_waveform(plays):
    return "wave w = ones(64);\n" + "playWave(w);\n" * plays


def several_waveforms(plays):
    head = "".join(f"wave w{i} = ones({64 + 16 * i});\n" for i in range(WAVES))
    return head + "".join(f"playWave(w{i % WAVES});\n" for i in range(plays))


def best_of(code, device, repeats):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        _ocel_compiler.compile_ocel(code, device)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    counts = (1000,) if "--quick" in sys.argv else (1000, 10000)
    print(f"{'device':10} {'program':20} {'plays':>7} {'seconds':>9} {'us/play':>8}")
    for device, limit in (("OMBRELSG4", None), ("OMBRELLI", None), ("VELKOLI", 900)):
        for name, make in (("one waveform", one_waveform), (f"{WAVES} waveforms", several_waveforms)):
            for plays in counts if limit is None else (limit,):
                seconds = best_of(make(plays), device, 3)
                print(f"{device:10} {name:20} {plays:7} {seconds:9.3f} {seconds / plays * 1e6:8.1f}", flush=True)


if __name__ == "__main__":
    main()
