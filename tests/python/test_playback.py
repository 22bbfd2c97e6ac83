"""Waveform playback end to end, on every device type that plays without FIFO play mode: the
loads, waits and plays each type's listing holds, the waveform sections of the image in the
device's sample format at their addresses with the code after them, the ".waveforms" index, and
programs whose waveforms do not fit the cache, which warn and stream their plays in segments.
A small run of the listing follows every prefetch and play, so a test can see which bytes of
waveform memory each play sends out."""
import math
import unittest

from elfimage import ElfImage
from listing import parse_listing
from reports import error, report, warning
from runs import compile_for, failure_for, lines_of

# Every type that plays waveforms outside FIFO play mode (OMBRELQA has no playWave).
NORMAL_CACHE = ("VELKOLI", "VELKOQA")
DIRECT_CACHE = ("OMBRELSG", "OMBRELQC (SG)", "OMBRELLI", "BORRILLI", "KETOROLI")
PLAYING = NORMAL_CACHE + DIRECT_CACHE
# Where waveform memory starts: behind a header line on the types that write absolute addresses.
FIRST_WAVE = {"VELKOLI": 0xD0001000, "VELKOQA": 0xD0001000}
GAPS = "waveforms are not fitting into cache memory, gapless playback is not guaranteed"


def messages(*lines):
    return "".join(line + "\n" for line in lines)


def listing(code, device):
    elf, result = compile_for(code, device)
    return lines_of(elf), result["messages"]


def run_plays(lines, max_steps=200000):
    """Runs a listing from its first line to `end` on a model of the sequencer's waveform path:
    prf copies waveform memory into the cache, wvf plays from the cache and wvfe from waveform
    memory. Returns, per play, the waveform-memory addresses of the 2-byte words it sent out;
    a word the cache never received plays as None."""
    program, labels = parse_listing(lines)
    regs = {0: 0}
    cache = {}  # cache byte address (even) -> waveform-memory address of the word held there
    plays = []

    def r(operand):
        return regs.get(int(operand[1:]), 0)

    def put(operand, value):
        if int(operand[1:]):
            regs[int(operand[1:])] = value & 0xFFFFFFFF

    pc = 0
    for _ in range(max_steps):
        mnemonic, ops = program[pc]
        pc += 1
        if mnemonic == "end":
            return plays
        if mnemonic == "addi":
            put(ops[0], r(ops[1]) + int(ops[2]))
        elif mnemonic == "addiu":
            put(ops[0], r(ops[1]) + (int(ops[2]) << 12))
        elif mnemonic == "addr":
            put(ops[0], r(ops[0]) + r(ops[1]))
        elif mnemonic == "subr":
            put(ops[0], r(ops[0]) - r(ops[1]))
        elif mnemonic == "ssl":
            put(ops[0], r(ops[1]) << 1)
        elif mnemonic == "xnori":
            put(ops[0], ~(r(ops[1]) ^ int(ops[2])))
        elif mnemonic == "ld":
            put(ops[0], 0)
        elif mnemonic == "prf":
            source, target = r(ops[0]), r(ops[1])
            for i in range(0, int(ops[2]), 2):
                cache[target + i] = source + i
        elif mnemonic == "wvf":
            start, length = r(ops[0]), r(ops[1]) + int(ops[2])
            plays.append([cache.get(start + i) for i in range(0, length, 2)])
        elif mnemonic == "wvfe":
            start = r(ops[0])
            plays.append(list(range(start, start + int(ops[1]), 2)))
        elif mnemonic == "jmp":
            pc = labels[ops[0]]
        elif mnemonic in ("brz", "brnz", "brgz"):
            value = regs.get(int(ops[0][1:]), 0)
            value = value - (1 << 32) if value & 0x80000000 else value
            if {"brz": value == 0, "brnz": value != 0, "brgz": value > 0}[mnemonic]:
                pc = labels[ops[1]]
    raise AssertionError("the listing did not reach its end")


def spans(words):
    """Words as runs of consecutive addresses, (first, bytes): short enough to compare and print."""
    out = []
    for word in words:
        if out and word is not None and out[-1][0] is not None and out[-1][0] + out[-1][1] == word:
            out[-1][1] += 2
        else:
            out.append([word, 2])
    return [tuple(span) for span in out]


def played(lines):
    """Every word the plays of a listing sent out, in order, as spans."""
    return spans(word for play in run_plays(lines) for word in play)


def plays_of(lines):
    """The words of each play, as spans."""
    return [spans(play) for play in run_plays(lines)]


def words_of(start, size):
    return spans(range(start, start + size, 2))


class ShortPlays(unittest.TestCase):
    def test_one_play_on_every_type(self):
        # The waveform is loaded once at the start; the normal cache waits for the prefetch and
        # plays from its slot, the direct cache plays from waveform memory.
        velkoli = ["st R0, 68", "st R0, 69", "cwvf 5242753", "addiu R2, R0, 851969", "addi R1, R0, 0",
                   "prf R2, R1, 64", "wprf", "wvf R1, R0, 64", "wwvf", "nop", "end"]
        ombrelsg = ["cwvf 5242753", "addi R1, R0, 0", "prf R1, R0, 64", "st R0, 146", "wvfe R1, 64", "wwvf",
                    "nop", "end"]
        ombrelli = ["cwvf 5242753", "addi R1, R0, 0", "prf R1, R0, 64", "wvfe R1, 64", "wwvf", "nop", "end"]
        borrilli = ["cwvf 5242753", "addi R1, R0, 0", "prf R1, R0, 192", "wvfe R1, 192", "wwvf", "nop", "end"]
        padded = warning(1, "waveform '__ones_1_0' size 32 is below the minimal waveform length and will be "
                            "zero-extended to 96 samples")
        cases = [
            ("VELKOLI", velkoli, ""), ("VELKOQA", velkoli, ""),
            ("OMBRELSG", ombrelsg, ""), ("OMBRELQC (SG)", ombrelsg, ""),
            ("OMBRELLI", ombrelli, ""), ("KETOROLI", ombrelli, ""),
            ("BORRILLI", borrilli, messages(padded)),
        ]
        for device, expected, warnings in cases:
            with self.subTest(device=device):
                lines, reported = listing("playWave(ones(32));\n", device)
                self.assertEqual((lines, reported), (expected, warnings))
                start = FIRST_WAVE.get(device, 0)
                self.assertEqual(played(lines), words_of(start, 192 if device == "BORRILLI" else 64))

    def test_lengths_at_the_limits_of_the_memory(self):
        cases = [
            # As large as the whole normal cache: loaded and played in two halves.
            ("playWave(ones(65536));", "VELKOLI",
             ["addiu R2, R0, 851969", "addi R1, R0, 0", "prf R2, R1, 65536", "addi R3, R1, 65536",
              "addi R4, R2, 65536", "wprf", "prf R4, R3, 65536", "wprf", "wvf R1, R0, 65536",
              "addi R2, R1, 65536", "wvf R2, R0, 65536"], 131072),
            # Beyond what the cache lines hold: the prefetch is cut to them, the play is whole.
            ("playWave(ones(200000));", "KETOROLI",
             ["addi R1, R0, 0", "prf R1, R0, 393216", "wvfe R1, 400000"], 400000),
            # The whole memory is played in two halves on every type but CASTRA.
            ("playWave(ones(196608));", "OMBRELSG",
             ["addi R1, R0, 0", "prf R1, R0, 393216", "st R0, 146", "wvfe R1, 196608", "addi R2, R1, 196608",
              "wvfe R2, 196608"], 393216),
        ]
        for code, device, expected, size in cases:
            with self.subTest(code=code, device=device):
                lines, reported = listing(code + "\n", device)
                self.assertEqual(reported, "")
                start = lines.index("cwvf 5242753") + 1
                self.assertEqual(lines[start:-3], expected)
                self.assertEqual(played(lines), words_of(FIRST_WAVE.get(device, 0), size))

    def test_two_waveforms_share_the_load_at_the_start(self):
        code = "wave a = ones(64);\nwave b = ramp(64, 0, 1);\nplayWave(a);\nplayWave(b);\nplayWave(a);\n"
        cases = [
            # b shares a's line of waveform memory: its address is split into the low 12 bits and
            # the rest.
            ("VELKOLI", ["cwvf 5242753", "addiu R2, R0, 851969", "addi R1, R0, 0", "prf R2, R1, 128", "wprf",
                         "addi R3, R0, 128", "addiu R3, R3, 851969", "addi R2, R0, 128", "prf R3, R2, 128", "wprf",
                         "wvf R1, R0, 128", "wvf R2, R0, 128", "wvf R1, R0, 128"]),
            # b starts in the cache line that a holds, so it is not prefetched.
            ("OMBRELSG", ["cwvf 5242753", "addi R1, R0, 0", "prf R1, R0, 128", "addi R2, R0, 128", "st R0, 146",
                          "wvfe R1, 128", "wvfe R2, 128", "wvfe R1, 128"]),
        ]
        for device, expected in cases:
            with self.subTest(device=device):
                lines, reported = listing(code, device)
                self.assertEqual(reported, "")
                start = FIRST_WAVE.get(device, 0)
                self.assertEqual(lines[lines.index("cwvf 5242753"):-3], expected)
                a, b = words_of(start, 128), words_of(start + 128, 128)
                self.assertEqual(plays_of(lines), [a, b, a])

    def test_parts_of_a_waveform(self):
        # Loaded whole at the start, a part plays from its offset in the slot; loaded at its play,
        # only the part is fetched, by halves once the slot reaches 4096 bytes.
        fits = ("wave w = ones(4096);\nvar i = getUserReg(0);\nplayWaveIndexed(w, i, 1024);\n",
                ["cwvf 5242753", "addiu R1, R0, 851969", "addi R2, R0, 0", "prf R1, R2, 8192", "wprf", "ld R1, 0",
                 "addi R3, R1, 0", "ssl R3, R3", "addr R3, R2", "wvf R3, R0, 2048"], "",
                [words_of(FIRST_WAVE["VELKOLI"], 2048)])
        streams = ("wave w = ones(70000);\nvar i = getUserReg(0);\nplayWaveIndexed(w, i, 1024);\n"
                   "playWaveIndexed(w, 64, 3000);\n",
                   ["cwvf 5242753", "ld R1, 0", "addiu R3, R0, 851969", "addi R2, R0, 0", "addi R4, R1, 0",
                    "ssl R4, R4", "addr R3, R4", "wwvf", "prf R3, R2, 2048", "wprf", "wvf R2, R0, 2048",
                    "addi R1, R0, 64", "addiu R3, R0, 851969", "addi R2, R0, 2048", "addi R4, R1, 0", "ssl R4, R4",
                    "addr R3, R4", "prf R3, R2, 3008", "wprf", "wvf R2, R0, 3000", "addi R1, R3, 3000",
                    "addi R3, R2, 3000", "prf R1, R3, 3000", "wprf", "wvf R3, R0, 3000"],
                   messages(warning(4, GAPS)),
                   [words_of(FIRST_WAVE["VELKOLI"], 2048), words_of(FIRST_WAVE["VELKOLI"] + 128, 3000),
                    words_of(FIRST_WAVE["VELKOLI"] + 128 + 3000, 3000)])
        for code, expected, warnings, plays in (fits, streams):
            with self.subTest(code=code):
                lines, reported = listing(code, "VELKOLI")
                self.assertEqual((lines[2:-3], reported), (expected, warnings))
                self.assertEqual(plays_of(lines), plays)

    def test_parts_of_a_waveform_in_a_loop(self):
        # The offset register moves on in every pass; the load in the body follows it.
        base = FIRST_WAVE["VELKOLI"]
        loop = "var i = getUserReg(0);\nrepeat ({}) {{\n  playWaveIndexed(w, i, {});\n  i += {};\n}}\n"
        cases = [
            ("wave w = ones(4096);\n" + loop.format(3, 1024, 1024), "", [(base + 2048 * k, 2048) for k in range(3)]),
            ("wave w = ones(70000);\n" + loop.format(3, 1024, 1024), messages(warning(5, GAPS)),
             [(base + 2048 * k, 2048) for k in range(3)]),
            # Slots of 4096 bytes and more are fetched and played by halves.
            ("wave w = ones(70000);\n" + loop.format(2, 3000, 3000), messages(warning(5, GAPS)),
             [(base + 3000 * k, 3000) for k in range(4)]),
        ]
        for code, warnings, expected in cases:
            with self.subTest(code=code):
                lines, reported = listing(code, "VELKOLI")
                self.assertEqual(reported, warnings)
                self.assertEqual(plays_of(lines), [[span] for span in expected])

    def test_plays_of_no_waveform(self):
        cases = [
            ("playZero(64);", "VELKOLI", ["cwvf 13631425", "wvf R0, R0, 128"], ""),
            ("playZero(64);\nplayHold(112);", "OMBRELSG", ["cwvf 5242816", "st R0, 146", "wvfs 0, R0, 64",
                                                          "wvfs 1, R0, 112"], ""),
            ("playZero(64);", "BORRILLI", ["cwvf 5242816", "wvfs 0, R0, 96"],
             messages(warning(1, "play length 64 is below minimum of 96 samples, will be extended"))),
            # A length in a register: doubled into bytes on a copy, or passed on as it is.
            ("var n = getUserReg(0);\nplayZero(n);", "VELKOQA",
             ["cwvf 13631425", "ld R1, 0", "addi R2, R1, 0", "ssl R2, R2", "wvf R0, R2, 0"], ""),
            ("var n = getUserReg(0);\nplayZero(n);", "KETOROLI", ["cwvf 5242816", "ld R1, 0", "wvfs 0, R1, 0"], ""),
        ]
        for code, device, expected, warnings in cases:
            with self.subTest(code=code, device=device):
                lines, reported = listing(code + "\n", device)
                start = next(i for i, line in enumerate(lines) if line.startswith("cwvf"))
                self.assertEqual((lines[start:-3], reported), (expected, warnings))


# Adaptive16 packs by the marker bits the waveform uses; the other formats keep 14 bits and two
# marker bits.
def pack(value, marker, width, adaptive):
    value = max(-1.0, min(1.0, value))
    if not adaptive or width == 2:
        return (math.floor(value * 8191 + 0.5) << 2 | marker & 3) & 0xFFFF
    if width == 1:
        return (math.floor(value * 16383 + 0.5) << 1 | marker & 1) & 0xFFFF
    return math.floor(value * 32767 + 0.5) & 0xFFFF


def packed(samples, adaptive):
    """Bytes of interleaved (value, marker) samples of one waveform."""
    width = 0
    used = 0
    for _, marker in samples:
        used |= marker & 3
    width = 0 if used == 0 else 1 if used == 1 else 2
    return b"".join(pack(v, m, width, adaptive).to_bytes(2, "little") for v, m in samples)


class Image(unittest.TestCase):
    CODE = "wave w = marker(32, 1);\nplayWave(ones(32));\nplayWave(ramp(16, 0, 1), w);\n"

    def test_waveforms_then_code(self):
        # (first address, sample format, padded length, where the second waveform starts)
        cases = [
            ("VELKOLI", 0xD0001000, False, 32, 64), ("VELKOQA", 0xD0001000, False, 32, 64),
            ("OMBRELSG", 0, True, 32, 64), ("OMBRELQC (SG)", 0, True, 32, 64), ("OMBRELLI", 0, True, 32, 64),
            ("KETOROLI", 0, True, 32, 64),
            # 96 samples at least; lines of 48 bytes align the second one
            ("BORRILLI", 0, True, 96, 192),
        ]
        for device, base, adaptive, length, second in cases:
            with self.subTest(device=device):
                image = ElfImage(compile_for(self.CODE, device)[0])
                sections = {s.name: s for s in image.sections}
                ones = sections[".wf___ones_2_2"]
                ones_samples = [(1.0, 0)] * 32 + [(0.0, 0)] * (length - 32)  # zero-extended
                self.assertEqual((ones.addr, ones.data), (base, packed(ones_samples, adaptive)))
                ramp = [(i / 15, 0) for i in range(16)] + [(0.0, 0)] * (length - 16)
                both = [pair for i in range(length) for pair in (ramp[i], (0.0, 1 if i < 32 else 0))]
                two = sections[".wf___playWave_3_4"]
                self.assertEqual((two.addr, two.data), (base + second, packed(both, adaptive)))
                # The code follows the last waveform and is where the sequencer starts.
                text = sections[".text"]
                self.assertEqual(text.addr, base + second + 4 * length)
                self.assertEqual(image.entry, text.addr)
                loads = [s for s in image.segments if s.type == 1]
                self.assertEqual([s.vaddr for s in loads], [ones.addr, two.addr, text.addr])

    def test_waveform_index(self):
        def entry(name, function, channels, markers, length, config):
            return ('{"name":"%s","filename":"","function":"%s","channels":"%d","marker_bits":"%s","length":"%d",'
                    '"timestamp":"0000000000000000","play_config":"%d"}'
                    % (name, function, channels, markers, length, config))

        def index(*entries):
            return '{"waveforms":[' + ",".join(entries) + "]}"

        cases = [
            (self.CODE, "VELKOLI", index(entry("__ones_2_2", "ones(32)", 1, "0", 32, 5242753),
                                         entry("__playWave_3_4", "", 2, "1;1", 32, 5226371))),
            # The marker bit of the second channel enters the play configuration where the
            # instruction set carries marker bits.
            (self.CODE, "OMBRELSG", index(entry("__ones_2_2", "ones(32)", 1, "0", 32, 5242753),
                                          entry("__playWave_3_4", "", 2, "1;1", 32, 72335235))),
            (self.CODE, "BORRILLI", index(entry("__ones_2_2", "ones(32)", 1, "0", 96, 5242753),
                                          entry("__playWave_3_4", "", 2, "1;1", 96, 72335235))),
            # By wave index, not by first use.
            ("wave a = ones(32);\nwave b = ramp(32, 0, 1);\nassignWaveIndex(b, 0);\nassignWaveIndex(a, 1);\n"
             "playWave(a);\nplayWave(b);\n", "OMBRELSG",
             index(entry("__ramp_2_3", "ramp(32, 0, 1)", 1, "0", 32, 5242753),
                   entry("__ones_1_1", "ones(32)", 1, "0", 32, 5242753))),
            ("var i = 0;\n", "VELKOLI", '{"waveforms":""}'),
        ]
        for code, device, expected in cases:
            with self.subTest(code=code, device=device):
                image = ElfImage(compile_for(code, device)[0])
                self.assertEqual(image.section(".waveforms").data.decode(), expected)


class SegmentedPlays(unittest.TestCase):
    def test_a_waveform_larger_than_the_cache_streams_through_two_halves(self):
        # 200000 bytes in a slot of 66688: halves of 33344, five of them in the loop, the
        # remaining 33280 bytes after it.
        with_rest = ["cwvf 5242753", "addiu R2, R0, 851969", "addi R1, R0, 0", "prf R2, R1, 33344", "wprf",
                     "addi R3, R0, 2880", "addiu R3, R3, 852009", "addi R4, R1, 0", "addi R1, R2, 0",
                     "play1: wvf R4, R0, 33344", "xnori R4, R4, -33345", "addi R1, R1, 33344", "addi R2, R1, 1",
                     "subr R2, R3", "prf R1, R4, 33344", "wprf", "brgz R2, last2", "brz R0, play1",
                     "last2: wvf R4, R0, 33280", "xnori R4, R4, -33345"]
        # 196608 bytes are six whole halves of 32768: the end test comes before the prefetch.
        whole = ["cwvf 5242753", "addiu R2, R0, 851969", "addi R1, R0, 0", "prf R2, R1, 32768", "wprf",
                 "addiu R3, R0, 852017", "addi R4, R1, 0", "addi R1, R2, 0", "play1: wvf R4, R0, 32768",
                 "xnori R4, R4, -32769", "addi R1, R1, 32768", "addi R2, R1, 1", "subr R2, R3", "brgz R2, done3",
                 "prf R1, R4, 32768", "wprf", "brz R0, play1", "done3: wwvf"]
        cases = [
            ("playWave(ones(100000));", "VELKOLI", with_rest, 200000),
            ("playWave(ones(100000));", "VELKOQA", with_rest, 200000),
            ("playWave(ones(98304));", "VELKOLI", whole, 196608),
        ]
        for code, device, expected, size in cases:
            with self.subTest(code=code, device=device):
                lines, reported = listing(code + "\n", device)
                self.assertEqual(reported, messages(warning(1, GAPS)))
                self.assertEqual(lines[2:len(expected) + 2], expected)
                self.assertEqual(played(lines), words_of(FIRST_WAVE[device], size))

    def test_a_streamed_waveform_played_again(self):
        # The second play keeps the first one's load, but the slot then holds the last halves:
        # once the first play is out, the first half is fetched again before the loop.
        for samples in (98304, 100000):
            with self.subTest(samples=samples):
                lines, reported = listing(f"wave w = ones({samples});\nplayWave(w);\nplayWave(w);\n", "VELKOLI")
                self.assertEqual(reported, messages(warning(3, GAPS)))
                loops = [i for i, line in enumerate(lines) if line.startswith("play")]
                self.assertEqual(len(loops), 2)
                half = lines[loops[0]].split(", ")[-1]
                self.assertEqual([line.split(" ")[0] for line in lines[loops[1] - 3:loops[1]]], ["wwvf", "prf", "wprf"])
                self.assertEqual(lines[loops[1] - 2].split(", ")[-1], half)
                self.assertEqual(played(lines), words_of(0xD0001000, 2 * samples) * 2)

    def test_labels_of_consecutive_segmented_plays(self):
        code = ("wave a = ones(100000);\nwave b = rect(100000, 0.5);\nwave c = ones(99000);\n"
                "playWave(a);\nplayWave(b);\nplayWave(c);\n")
        lines, reported = listing(code, "VELKOLI")
        self.assertEqual(reported, messages(warning(6, GAPS)))
        # Three labels each, in the order play, last, done; unused ones do not reach the listing.
        labels = [line.split(":")[0] for line in lines if ":" in line]
        self.assertEqual(labels, ["play1", "last2", "play4", "last5", "play7", "last8"])
        plays = run_plays(lines)
        self.assertEqual(sum(len(p) for p in plays) * 2, 200000 + 200000 + 198000)

    def test_plays_of_a_loop_body_that_does_not_fit(self):
        # The first waveform fits whole, the second streams through what is left behind it.
        code = ("wave a = ones(50000);\nwave b = rect(50000, 0.5);\nrepeat (3) {\n  playWave(a);\n"
                "  playWave(b);\n}\nplayWave(a);\n")
        lines, reported = listing(code, "VELKOLI")
        self.assertEqual(reported, messages(warning(7, GAPS)))
        self.assertEqual(lines[2:-3], [
            "cwvf 5242753", "addi R1, R0, 3",
            "loop0: addiu R3, R0, 851969", "addi R2, R0, 0", "prf R3, R2, 100000", "wprf", "wvf R2, R0, 100000",
            "addiu R3, R0, 851994", "addi R2, R0, 100000", "prf R3, R2, 12512", "wprf",
            "addi R4, R0, 1568", "addiu R4, R4, 852015", "addi R5, R2, 0", "addi R2, R3, 0",
            "play2: wvf R5, R0, 12512", "xnori R5, R5, -12577", "addi R2, R2, 12512", "addi R3, R2, 1",
            "subr R3, R4", "prf R2, R5, 12512", "wprf", "brgz R3, last3", "brz R0, play2",
            "last3: wvf R5, R0, 12416", "xnori R5, R5, -12577", "addi R1, R1, -1", "brgz R1, loop0",
            "addiu R2, R0, 851969", "addi R1, R0, 0", "prf R2, R1, 100000", "wprf", "wvf R1, R0, 100000"])
        a = words_of(0xD0001000, 100000)
        b = words_of(0xD001A000, 100000)
        self.assertEqual(played(lines), (a + b) * 3 + a)

    def test_the_first_load_goes_in_front_of_the_play_at_the_start(self):
        # With the whole cache free at the start, a's load moves in front of the play of no
        # waveform there; b's waits behind a's play and streams through the 31072 bytes left.
        code = "wave a = ones(50000);\nwave b = ones(20000);\nplayZero(64);\nplayWave(a);\nplayWave(b);\n"
        lines, reported = listing(code, "VELKOLI")
        self.assertEqual(reported, messages(warning(5, GAPS)))
        self.assertEqual(lines[2:15], [
            "cwvf 5242816", "addiu R2, R0, 851969", "addi R1, R0, 0", "prf R2, R1, 100000", "wprf",
            "cwvf 13631425", "wvf R0, R0, 128", "cwvf 5242753", "wvf R1, R0, 100000",
            "addiu R2, R0, 851994", "addi R1, R0, 100000", "prf R2, R1, 10016", "wprf"])
        self.assertEqual(lines[-5:-3], ["last2: wvf R4, R0, 9952", "xnori R4, R4, -11105"])
        plays = run_plays(lines)
        self.assertEqual(len(plays[0]), 64)
        self.assertEqual(spans(w for p in plays[1:] for w in p), words_of(0xD0001000, 100000) + words_of(0xD001A000, 40000))

    def test_a_whole_slot_plays_whole_in_any_branch(self):
        # Everything fits, so the slot holds the whole waveform however many bodies could be
        # pending: each body plays all 80000 bytes.
        code = ("var x = getUserReg(0);\nswitch (x) {\n  case 0: playWave(ones(40000));\n"
                "  case 1: playWave(ones(40000));\n  default: playWave(ones(40000));\n}\n")
        for device in NORMAL_CACHE:
            with self.subTest(device=device):
                lines, reported = listing(code, device)
                self.assertEqual(reported, "")
                self.assertIn("prf R1, R3, 80000", lines)
                self.assertEqual([line for line in lines if line.startswith("wvf")], ["wvf R3, R0, 80000"] * 3)
                # Taken as one run: the first body plays, the others are jumped over.
                self.assertEqual(played(lines), words_of(0xD0001000, 80000))

    def test_every_play_sends_out_its_waveform(self):
        # The byte sizes of the waveforms the plays send out, one after the other, when the
        # listing runs with every user register reading 0 (a: 100000 bytes, b: 40000, c: 140000).
        big = "wave a = ones(50000);\nwave b = ones(20000);\n"
        a, b, c = 100000, 40000, 140000
        cases = [
            ("VELKOLI", big + "lock(a);\nplayWave(a);\nplayWave(b);\nplayWave(a);\nunlock(a);\nplayWave(b);\n",
             [a, b, a, b]),
            ("VELKOLI", big + "var x = getUserReg(0);\nif (x) {\n  playWave(a);\n} else {\n  playWave(b);\n}\n"
             "playWave(a);\n", [b, a]),
            ("VELKOQA", big + "var i = 3;\nwhile (i) {\n  playWave(b);\n  i -= 1;\n}\nplayWave(a);\n", [b, b, b, a]),
            ("VELKOLI", big + "repeat (2) {\n  playWave(b);\n  playWave(b);\n}\n", [b, b, b, b]),
            ("VELKOLI", "wave c = ones(70000);\nrepeat (2) {\n  playWave(c);\n}\nplayWave(c);\n", [c, c, c]),
            ("OMBRELSG", big + "repeat (2) {\n  playWave(b);\n  playWave(a);\n}\n", [b, a, b, a]),
            ("KETOROLI", big + "var x = getUserReg(0);\nif (x) {\n  playWave(a);\n} else {\n  playWave(b);\n}\n",
             [b]),
        ]
        for device, code, order in cases:
            with self.subTest(code=code, device=device):
                elf, _ = compile_for(code, device)
                at = {s.size: s.addr for s in ElfImage(elf).sections if s.name.startswith(".wf_")}
                expected = spans(w for size in order for w in range(at[size], at[size] + size, 2))
                self.assertEqual(played(lines_of(elf)), expected)

    def test_waveforms_beyond_the_wave_memory(self):
        over = "waveforms are not fitting into wave memory (3.4 kSa over a maximum of 196.6 kSa)"
        for device in ("OMBRELSG", "OMBRELQC (SG)"):
            with self.subTest(device=device):
                self.assertEqual(failure_for("playWave(ones(200000));\n", device), report(error(1, over)))


if __name__ == "__main__":
    unittest.main()
