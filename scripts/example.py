"""Compiles a small Ocel program through the module and prints the report."""
import _ocel_compiler

PROGRAM = """
// A run-time counter that the sequencer keeps in a register.
var count = 0;
const STEP = 2 * 3;
count = count + STEP;
"""

print(f"_ocel_compiler {_ocel_compiler.__version__} ({_ocel_compiler.__commit_hash__[:12]})")
try:
    elf, extra = _ocel_compiler.compile_ocel(PROGRAM, "CASTRA8", samplerate=2.4e9)
    print(f"image: {len(elf)} bytes")
    print(f"report: {extra['messages']!r}")
    print(f"maxelfsize: {extra['maxelfsize']}, wavemem: {extra['wavemem']}")
except RuntimeError as error:
    print(f"compile failed: {error}")
