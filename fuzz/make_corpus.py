#!/usr/bin/env python3
"""Builds the fuzzers' starting corpora from the project's tests: the program texts of the
Python and C++ tests for compile_ocel, the CSV texts of the tests for the waveform readers, and
images compiled from some of those programs for the ELF reader (when the module is importable).

Usage: make_corpus.py OUT_DIR   (writes OUT_DIR/compile_ocel, OUT_DIR/waveform, OUT_DIR/elf)
"""
import ast
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests")

# Device numbers of the compile_ocel target's table that the seeds use: OMBRELSG4 first (the
# tests' default), then one of each other sequencer type.
SEED_DEVICES = (4, 0, 1, 2, 3, 5, 6, 7, 8)
MAX_TEXT = 16384

CPP_RAW = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S)
CPP_PLAIN = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
CPP_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "'": "'", "0": "\0"}


def python_strings(path):
    try:
        tree = ast.parse(open(path, encoding="utf-8").read())
    except (SyntaxError, UnicodeDecodeError):
        return
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and isinstance(node.value, (str, bytes)):
            value = node.value
            yield value.encode("utf-8", "surrogateescape") if isinstance(value, str) else value


def cpp_unescape(text):
    return re.sub(r"\\(.)", lambda m: CPP_ESCAPES.get(m.group(1), m.group(1)), text)


def cpp_strings(path):
    text = open(path, encoding="utf-8", errors="surrogateescape").read()
    for m in CPP_RAW.finditer(text):
        yield m.group(2).encode("utf-8", "surrogateescape")
    for m in CPP_PLAIN.finditer(CPP_RAW.sub("", text)):
        yield cpp_unescape(m.group(1)).encode("utf-8", "surrogateescape")


# Programs built to take the most work the compiler's bounds allow: as seeds they would spend
# the fuzzer's time at its time limit.
SKIPPED = {"test_hostile_programs.py"}


def all_strings():
    for folder, _, files in os.walk(TESTS):
        for name in sorted(files):
            if name in SKIPPED:
                continue
            path = os.path.join(folder, name)
            if name.endswith(".py"):
                yield from python_strings(path)
            elif name.endswith((".cpp", ".hpp")):
                yield from cpp_strings(path)


def looks_like_program(text):
    return len(text) <= MAX_TEXT and (b";" in text or b"{" in text) and b"(" in text


def looks_like_csv(text):
    return (len(text) <= MAX_TEXT and b"\n" in text and re.search(rb"[0-9]", text)
            and re.fullmatch(rb"[-+0-9.,;eExXa-fA-FinfINF% \t\r\n]+", text))


def write(folder, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    programs, csvs = set(), set()
    for s in all_strings():
        if looks_like_program(s):
            programs.add(s)
        elif looks_like_csv(s):
            csvs.add(s)
    programs = sorted(programs)
    for i, program in enumerate(programs):
        # Every program on the default device, and on one other type in turn.
        for device in {SEED_DEVICES[0], SEED_DEVICES[1 + i % (len(SEED_DEVICES) - 1)]}:
            write(os.path.join(out, "compile_ocel"), bytes([device, 0]) + program)
    for i, text in enumerate(sorted(csvs)):
        # The CSV reader alone (selector 0), and the same text played in a program (selector 3).
        type_bits = (i % 9) << 2
        write(os.path.join(out, "waveform"), bytes([type_bits]) + text)
        write(os.path.join(out, "waveform"), bytes([type_bits | 3]) + text)
    for words in (b"\x01\x00\x02\x00\xff\x7f\x00\x80", b"\xfc\xff" * 64, b"\x00"):
        write(os.path.join(out, "waveform"), bytes([2 | 4 << 2]) + words)
    images = 0
    try:
        import _ocel_compiler
    except ImportError:
        _ocel_compiler = None
    if _ocel_compiler:
        for program in programs[:: max(1, len(programs) // 40)]:
            try:
                elf, _ = _ocel_compiler.compile_ocel(program, "OMBRELSG4")
            except Exception:  # a test program that is meant to fail
                continue
            write(os.path.join(out, "elf"), elf)
            images += 1
    os.makedirs(os.path.join(out, "elf"), exist_ok=True)
    print(f"corpus: {len(programs)} programs, {len(csvs)} CSV texts, {images} images")


if __name__ == "__main__":
    main()
