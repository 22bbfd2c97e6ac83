"""What a short program leaves in a compiled image: the listing lines its own code adds to the
frame every program of the device type has, and the records the built-ins fill (the written
device nodes, the version record)."""
import json
import struct

import _ocel_compiler
from devices import NAMED
from elfimage import ElfImage
from listing import listing_of


def compile_for(code, device, **extra):
    """Compiles on a device of devices.py; `extra` adds or replaces keyword arguments (options,
    index, samplerate)."""
    device = NAMED[device]
    return _ocel_compiler.compile_ocel(code, device.instrument, **{**device.kwargs, **extra})


def failure_for(code, device, **extra):
    try:
        compile_for(code, device, **extra)
    except RuntimeError as error:
        return str(error)
    return None


def lines_of(elf):
    return [" ".join(line.split()) for line in listing_of(elf).splitlines() if line.strip()]


_frames = {}


def _frame(device, extra):
    key = (device, tuple(sorted(extra.items())))
    if key not in _frames:
        lines = lines_of(compile_for("var unused = 0;\n", device, **extra)[0])
        start = next(i for i, line in enumerate(lines) if line.startswith("cwvf ")) + 1
        # The ready signal of the devices that announce their start follows it.
        if start < len(lines) and lines[start] == "st R0, 146":
            start += 1
        _frames[key] = (lines[:start], lines[start:])
    return _frames[key]


def body(code, device, **extra):
    """(the listing lines `code` adds between the fixed opening and closing, the messages)."""
    elf, result = compile_for(code, device, **extra)
    lines = lines_of(elf)
    head, tail = _frame(device, extra)
    assert lines[:len(head)] == head and lines[len(lines) - len(tail):] == tail, lines
    return lines[len(head):len(lines) - len(tail)], result["messages"]


def written_nodes(elf):
    """The image's list of written nodes: (address, size in words) pairs from ".nodes", or the
    node objects of ".nodes_json"."""
    image = ElfImage(elf)
    if ".nodes" in image.names():
        data = image.section(".nodes").data
        return list(struct.iter_unpack("<II", data))
    return json.loads(image.section(".nodes_json").data)["nodes"]


def version_record(elf):
    return json.loads(ElfImage(elf).section(".version_json").data)
