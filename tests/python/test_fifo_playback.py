"""Waveform playback on the device type that plays in FIFO mode (CASTRA): the loads at the start of
the program prefetch whole cache lines, the plays follow the ready signal, and the image places
each waveform where the cache-line allocation put it, fixed waveforms first."""
import unittest

from elfimage import ElfImage
from runs import compile_for, failure_for, lines_of

DEVICE = "pontra"
B = 0x80000000  # the device's waveform memory starts here
START = "st R0, 146"
CLOSE = ["wwvf", "nop", "end"]
GLOBAL_CWVF = "cwvf 5242753"  # the one configuration word of programs whose plays share it

WORKED = ("wave w1 = zeros(8192);\nwave w2 = zeros(128);\nwave w3 = zeros(64);\nwave w4 = zeros(6144);\n"
          "playWave(w1);\nplayWave(w2);\nplayWave(w3);\nplayWave(w4);\n")
FIXED_FIRST = ("wave a = zeros(8192);\nwave b = ones(8192);\nwave c = zeros(128);\n"
               "playWave(a);\nplayWave(b);\nplayWave(c);\n")
IN_LOOP = ("wave a = zeros(8192);\nwave b = ones(8192);\nwave c = sine(8192, 1, 0, 1);\n"
           "playWave(a);\nplayWave(b);\nrepeat(3) {\nplayWave(c);\n}\n")


def compile_fifo(code, **extra):
    return compile_for(code, DEVICE, **extra)


def placed(elf):
    """{waveform section: its address} and the address of the code that follows them."""
    image = ElfImage(elf)
    waves = {s.name: s.addr for s in image.sections if s.name.startswith(".wf_")}
    return waves, image.section(".text").addr


class FifoPlayback(unittest.TestCase):
    def test_plays_compile_with_line_rounded_loads_the_start_and_the_plays(self):
        cases = [
            # 2048 bytes are prefetched as one whole line
            ("wave w = zeros(1024);\nplayWave(w);\n",
             [GLOBAL_CWVF, "addiu R1, R0, 524288", "prf R1, R0, 4096", START, "wvfe R1, 2048"]),
            # the prefetch of a waveform holds at most its two leading lines; the third waveform
            # shares the line of the second and is not prefetched at all
            (WORKED,
             [GLOBAL_CWVF,
              "addiu R1, R0, 524288", "prf R1, R0, 8192",
              "addiu R2, R0, 524292", "prf R2, R0, 4096",
              "addi R3, R0, 256", "addiu R3, R3, 524292",
              "addiu R4, R0, 524294", "prf R4, R0, 8192",
              START, "wvfe R1, 16384", "wvfe R2, 256", "wvfe R3, 128", "wvfe R4, 12288"]),
            # a play longer than the 20-bit field takes its length from a register
            ("wave a = zeros(600000);\nplayWave(a);\n",
             [GLOBAL_CWVF, "addiu R1, R0, 524288", "prf R1, R0, 8192", START,
              "addi R2, R0, 3968", "addiu R2, R2, 292", "wvf R1, R2, 0"]),
            (IN_LOOP,
             [GLOBAL_CWVF,
              "addiu R1, R0, 524288", "prf R1, R0, 8192",
              "addiu R2, R0, 524296", "prf R2, R0, 8192",
              "addiu R3, R0, 524292", "prf R3, R0, 8192",
              START, "wvfe R1, 16384", "wvfe R2, 16384",
              "addi R1, R0, 3", "loop0: wvfe R3, 16384", "addi R1, R1, -1", "brgz R1, loop0"]),
            # an explicit prefetch is rounded and clamped like a load
            ("wave a = zeros(8192);\nprefetch(a);\nplayWave(a);\n",
             [GLOBAL_CWVF, "addiu R1, R0, 524288", "prf R1, R0, 8192", START,
              "addiu R2, R0, 524288", "prf R2, R0, 8192", "wvfe R1, 16384"]),
            # plays of different configurations write their words; the dummy play needs none
            ("wave a = zeros(1024);\nwave b = ones(1024);\nplayWave(1, a, 2, b);\nplayWave(a);\nplayZero(4096);\n",
             ["cwvf 5242816",
              "addiu R1, R0, 524288", "prf R1, R0, 4096",
              "addiu R2, R0, 524289", "prf R2, R0, 4096",
              START, "cwvf 5226371", "wvfe R1, 4096", "cwvf 5242753", "wvfe R2, 2048", "wvfs 0, R0, 4096"]),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                elf, result = compile_fifo(code)
                self.assertEqual(lines_of(elf), expected + CLOSE)
                self.assertEqual(result["messages"], "")

    def test_waveforms_are_placed_on_cache_lines_fixed_ones_first(self):
        cases = [
            # lines 0 and 1; line 4; a share of line 4; lines 6 and 7
            (WORKED, {".wf___zeros_1_1": B, ".wf___zeros_2_3": B + 0x4000, ".wf___zeros_3_5": B + 0x4100,
                      ".wf___zeros_4_7": B + 0x6000}, B + 0x9000),
            # "b" follows the first play at top level: it reloads, and goes after the small "c"
            (FIXED_FIRST, {".wf___zeros_1_1": B, ".wf___ones_2_3": B + 0x6000, ".wf___zeros_3_5": B + 0x4000},
             B + 0xA000),
            # the waveform played in the loop keeps its place; "b" still reloads
            (IN_LOOP, {".wf___zeros_1_1": B, ".wf___ones_2_3": B + 0x8000, ".wf___sine_3_5": B + 0x4000},
             B + 0xC000),
            ("wave w = zeros(1024);\nplayWave(w);\n", {".wf___zeros_1_1": B}, B + 0x800),
            ("var a = 1;\n", {}, B),
        ]
        for code, waves, text in cases:
            with self.subTest(code=code):
                self.assertEqual(placed(compile_fifo(code)[0]), (waves, text))

    def test_once_every_line_is_held_waveforms_are_placed_without_lines_and_not_prefetched(self):
        # Every waveform but the second keeps its place: each follows the play of the reloading
        # one. 128 of them take the 256 lines; the last fixed one and the reloading one get none.
        count = 130
        code = ("".join(f"wave w{k} = ramp(4096, 0, {k + 1} / 1000.0);\n" for k in range(count))
                + "".join(f"playWave(w{k});\n" for k in range(count)))
        elf, result = compile_fifo(code)
        waves, text = placed(elf)
        self.assertEqual(waves[".wf___ramp_1_1"], B)
        self.assertEqual(waves[".wf___ramp_129_257"], B + 0xFE000)
        self.assertEqual(waves[".wf___ramp_130_259"], B + 0x100000)
        self.assertEqual(waves[".wf___ramp_2_3"], B + 0x102000)
        self.assertEqual(text, B + 0x104000)
        self.assertEqual(sum(1 for line in lines_of(elf) if line.startswith("prf ")), 128)
        self.assertEqual(result["wavemem"], {"exceedsFpgaMemory": True, "fpgaMemoryUsed": count * 8192 / 0x100000})

    def test_a_reloading_waveform_that_meets_fixed_lines_everywhere_fails(self):
        # "x" follows the first play at top level and reloads; the waveforms played in the loop
        # keep their places and fix every line but line 1, so no place gives "x" two lines clear
        # of them.
        count = 127
        code = ("wave s0 = zeros(32);\nwave x = ones(8192);\n"
                + "".join(f"wave b{k} = ramp(4096, 0, {k + 1} / 1000.0);\n" for k in range(count))
                + "wave s1 = ones(32);\nplayWave(s0);\nplayWave(x);\nrepeat(2) {\n"
                + "".join(f"playWave(b{k});\n" for k in range(count)) + "playWave(s1);\n}\n")
        self.assertEqual(failure_for(code, DEVICE),
                         "Compilation failed: Compiler Error (line: 261): Waveform allocation error: Out of memory\n")
        # With one waveform fewer in the loop lines 254 and 255 stay free, and "x" takes them after
        # every fixed waveform.
        fewer = code.replace(f"playWave(b{count - 1});\n", "")
        waves, _ = placed(compile_fifo(fewer)[0])
        self.assertEqual(waves[".wf___ones_2_3"], B + 0xFE000)

    def test_memory_summary_counts_the_two_fifo_lines_of_each_waveform(self):
        cases = [
            # a waveform sharing a line with one that holds it does not exceed the memory
            (WORKED, {"exceedsFpgaMemory": False, "fpgaMemoryUsed": (8192 + 256 + 128 + 8192) / 0x100000}),
            ("wave a = zeros(600000);\nplayWave(a);\n", {"exceedsFpgaMemory": False, "fpgaMemoryUsed": 8192 / 0x100000}),
            ("var a = 1;\n", {"exceedsFpgaMemory": False, "fpgaMemoryUsed": 0.0}),
        ]
        for code, wavemem in cases:
            with self.subTest(code=code):
                self.assertEqual(compile_fifo(code)[1]["wavemem"], wavemem)

    def test_waveform_memory_limit_of_the_device(self):
        code = "wave a = zeros(200000);\nplayWave(a);\n"  # 400000 bytes
        too_large = ("Compilation failed: Compiler Error: total waveform memory is too large to fit into device "
                     "memory - has 400000 bytes, maximum is 262144 bytes\n")
        cases = [
            ({}, None),
            ({"pipeliner": True}, too_large),
            ({"pipeliner": True, "options": "VQ"}, None),
        ]
        for extra, expected in cases:
            with self.subTest(extra=extra):
                self.assertEqual(failure_for(code, DEVICE, **extra), expected)


if __name__ == "__main__":
    unittest.main()
