"""The sequencer device types the end-to-end tests compile for, and how to compile on one."""
from collections import namedtuple

import _ocel_compiler
from reports import compile_error

# name: the type's code name; model: its text in the messages.
Device = namedtuple("Device", "name instrument kwargs model")

SEQUENCERS = (
    Device("dravona", "VELKOLI", {}, "VELKOLI"),
    Device("pontra", "CASTRA8", {"samplerate": 2.4e9}, "CASTRA"),
    Device("morvent", "VELKOQA", {}, "VELKOQA"),
    Device("taldrumQa", "OMBRELQA4", {}, "OMBRELQA"),
    Device("taldrumSg", "OMBRELSG4", {}, "OMBRELSG"),
    Device("taldrumQcSg", "OMBRELQC", {"sequencer": "sg"}, "OMBRELQC (SG)"),
    Device("taldrumLi", "OMBRELLI", {}, "OMBRELLI"),
    Device("bekovist", "BORRILLI", {}, "BORRILLI"),
    Device("lumeta", "KETOROLI", {}, "KETOROLI"),
)
# The other way onto a type above: the qa sequencer of OMBRELQC is a taldrumQa.
QC_QA = Device("taldrumQa", "OMBRELQC", {"sequencer": "qa"}, "OMBRELQA")

# A test names a type by its code name or by its model text; the two never clash.
NAMED = {**{d.name: d for d in SEQUENCERS}, **{d.model: d for d in SEQUENCERS}}


def _device(device):
    return NAMED[device] if isinstance(device, str) else device


def compile_on(code, device="taldrumSg"):
    device = _device(device)
    return _ocel_compiler.compile_ocel(code, device.instrument, **device.kwargs)


def failure(code, device="taldrumSg"):
    """The RuntimeError text of compiling on `device`, or None when it compiled."""
    device = _device(device)
    return compile_error(code, device.instrument, **device.kwargs)
