"""Reads the .asm listing of a compiled image: what a short program of immediate adds leaves in its
registers, so a test can see the value the compiler folded into it."""
import re

import _ocel_compiler
from elfimage import ElfImage

IMMEDIATE_ADD = re.compile(r"\b(addiu?)\s+R(\d+),\s*R(\d+),\s*(-?\d+)\s*$")
UPPER_SHIFT = 12


def as_int32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def listing_of(elf):
    return ElfImage(elf).section(".asm").data.decode()


def run_immediate_adds(listing):
    """Registers after every addi (low immediate) and addiu (immediate above the low 12 bits) of the
    listing, in order; other instructions leave them alone."""
    registers = {0: 0}
    for line in listing.splitlines():
        found = IMMEDIATE_ADD.search(line)
        if not found:
            continue
        mnemonic, dest, source, immediate = found[1], int(found[2]), int(found[3]), int(found[4])
        if mnemonic == "addiu":
            immediate <<= UPPER_SHIFT
        if dest != 0:
            registers[dest] = as_int32(registers.get(source, 0) + immediate)
    return registers


def folded_value(expression, devtype="OMBRELSG4", prelude="", **kwargs):
    """Compiles `var a = <expression>;` followed by a use of a, returns (value a holds, messages)."""
    code = f"{prelude}var a = {expression};\na = a + 1;\n"
    elf, extra = _ocel_compiler.compile_ocel(code, devtype, **kwargs)
    listing = listing_of(elf)
    last = [IMMEDIATE_ADD.search(line) for line in listing.splitlines()]
    last = [m for m in last if m and m[1] == "addi" and m[2] == m[3] and m[4] == "1"][-1]
    registers = run_immediate_adds(listing)
    return as_int32(registers[int(last[2])] - 1), extra["messages"]
