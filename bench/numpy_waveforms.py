"""The computations of WaveformBench with numpy, for comparison; run by hand with the system
python3 and Debian's python3-numpy (not part of the test suite):

    /usr/bin/python3 bench/numpy_waveforms.py [--quick]

For 2^10 to 2^20 samples it prints the time of sine(n, 0.8, 0.3, 17) and gauss(n, 0.8, n/2, n/8),
computed with the same formulas, and of packing the sine into 14-bit words with two marker bits
and into 16-bit words, and the Gaussian into 14-bit words: ns per sample, best of several runs.
numpy's vectorised sin and exp may differ from the C library's in the last bit; the packed words
agree."""
import sys
import timeit

import numpy as np

PI = 3.141592653589793


def sine(n, amplitude=0.8, phase=0.3, periods=17.0):
    w = (periods + periods) * PI
    i = np.arange(n, dtype=np.float64)
    return np.sin((i * w) / float(n) + phase) * amplitude


def gauss(n, amplitude=0.8):
    position, sigma = n / 2.0, n / 8.0
    q = sigma * sigma
    q = q + q
    d = np.arange(n, dtype=np.float64) - position
    return np.exp(((-d) * d) / q) * amplitude


def scaled(x, scale):
    # Limited to full scale, rounded half away from zero, NaN as 0, like the packer.
    y = np.clip(np.nan_to_num(x, nan=0.0), -1.0, 1.0) * scale
    return np.copysign(np.floor(np.abs(y) + 0.5), y).astype(np.int32)


def pack14(x, markers):
    return (scaled(x, 8191) * 4 + (markers & 3)).astype(np.uint16)


def pack16(x):
    return scaled(x, 32767).astype(np.uint16)


def best(fn, repeat):
    runs = timeit.repeat(fn, number=1, repeat=repeat)
    return min(runs)


def main():
    quick = "--quick" in sys.argv
    repeat = 3 if quick else 15
    print(f"numpy {np.__version__}; ns per sample, best of {repeat}")
    print(f"{'samples':>9} {'sine':>7} {'gauss':>7} {'pack14':>7} {'pack16':>7} {'gpack14':>7}")
    for exponent in range(10, 21, 2):
        n = 1 << exponent
        s = sine(n)
        g = gauss(n)
        markers = np.zeros(n, dtype=np.int32)
        times = [
            best(lambda: sine(n), repeat),
            best(lambda: gauss(n), repeat),
            best(lambda: pack14(s, markers), repeat),
            best(lambda: pack16(s), repeat),
            best(lambda: pack14(g, markers), repeat),
        ]
        print(f"{n:>9} " + " ".join(f"{t / n * 1e9:7.2f}" for t in times))


if __name__ == "__main__":
    main()
