"""Reads the .asm listing of a compiled image: what a short program of immediate adds leaves in its
registers, so a test can see the value the compiler folded into it, and a small run of the
listing's adds and branches, so a test can see what a loop does at run time."""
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


LINE = re.compile(r"^(?:(\w+):)?\s*(\w+)?\s*(.*)$")


def parse_listing(lines):
    """The instructions of listing lines as (mnemonic, operands), and each label's position."""
    program, labels = [], {}
    for text in lines:
        found = LINE.match(text.strip())
        label, mnemonic, operands = found[1], found[2], found[3]
        if label:
            labels[label] = len(program)
        if mnemonic:
            program.append((mnemonic, [o.strip() for o in operands.split(",")] if operands else []))
    return program, labels


def run_listing(listing, max_steps=100000):
    """Runs a listing of immediate adds and branches (addi, addiu, brz, brnz, brgz, jmp) from its
    first line to `end`; every other instruction does nothing. Returns the registers."""
    program, labels = parse_listing(listing.splitlines())
    registers = {0: 0}
    reg = lambda o: int(o[1:])  # noqa: E731 - "R7" -> 7
    pc = 0
    for _ in range(max_steps):
        mnemonic, ops = program[pc]
        pc += 1
        if mnemonic == "end":
            return registers
        if mnemonic in ("addi", "addiu"):
            immediate = int(ops[2]) << (UPPER_SHIFT if mnemonic == "addiu" else 0)
            if reg(ops[0]):
                registers[reg(ops[0])] = as_int32(registers.get(reg(ops[1]), 0) + immediate)
        elif mnemonic == "jmp":
            pc = labels[ops[0]]
        elif mnemonic in ("brz", "brnz", "brgz"):
            value = registers.get(reg(ops[0]), 0)
            taken = {"brz": value == 0, "brnz": value != 0, "brgz": value > 0}[mnemonic]
            if taken:
                pc = labels[ops[1]]
    raise AssertionError("the listing did not reach its end")
