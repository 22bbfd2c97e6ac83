"""Writes the image and the report (or the failure text) of every benchmark program into a
folder, so two builds can be compared byte for byte (run by hand):

    PYTHONPATH=build/python python3 bench/dump_outputs.py /tmp/before
    PYTHONPATH=other/python python3 bench/dump_outputs.py /tmp/after
    diff -r /tmp/before /tmp/after && echo identical"""
import json
import os
import sys

import _ocel_compiler

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compile_bench as cb  # noqa: E402


def programs():
    yield "typical", cb.TYPICAL, cb.DEVICE
    for device in cb.PLAY_DEVICES:
        yield f"typical_plays_{device}", cb.typical_plays(device), device
    for kind in ("var", "cvar"):
        for n in (1000, 10000, 100000):
            yield f"straight_{kind}_{n}", cb.straight_line(kind, n), cb.DEVICE
    for device in cb.PLAY_DEVICES:
        for n in (1000, 10000):
            yield f"plays_{n}_{device}", cb.plays(n), device
    yield "pulse_calls", cb.PULSE + "pulse(counter);\n" * 200, cb.DEVICE
    yield "unrolled", cb.UNROLLED, cb.DEVICE
    yield "empty", "", cb.DEVICE
    yield "empty_VELKOLI", "", "VELKOLI"
    yield "refused", "", "FOO"
    yield "castra", cb.TYPICAL, "CASTRA8"


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, code, device in programs():
        kwargs = {"samplerate": 2.4e9} if device.startswith("CASTRA") else {}
        try:
            elf, extra = _ocel_compiler.compile_ocel(code, device, **kwargs)
            with open(os.path.join(out, name + ".elf"), "wb") as f:
                f.write(elf)
            with open(os.path.join(out, name + ".json"), "w") as f:
                json.dump(extra, f, indent=1, sort_keys=True)
        except RuntimeError as e:
            with open(os.path.join(out, name + ".failed"), "w") as f:
                f.write(str(e))
        print(name)


if __name__ == "__main__":
    main()
