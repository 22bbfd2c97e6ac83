"""A small independent reader of the ELF32 little-endian images the compiler returns."""
import shutil
import struct
import subprocess
import tempfile
from dataclasses import dataclass


@dataclass
class Section:
    name: str
    type: int
    flags: int
    addr: int
    offset: int
    size: int
    align: int
    data: bytes


@dataclass
class Segment:
    type: int
    offset: int
    vaddr: int
    paddr: int
    filesz: int
    memsz: int
    flags: int
    align: int


class ElfImage:
    def __init__(self, image: bytes):
        if len(image) < 52 or image[:4] != b"\x7fELF":
            raise ValueError("not an ELF image")
        self.raw = image
        ident = image[:16]
        self.elf_class, self.data_encoding, self.ident_version, self.osabi = ident[4], ident[5], ident[6], ident[7]
        (self.type, self.machine, self.version, self.entry, self.phoff, self.shoff, self.flags,
         self.ehsize, self.phentsize, self.phnum, self.shentsize, self.shnum,
         self.shstrndx) = struct.unpack_from("<HHIIIIIHHHHHH", image, 16)
        self.segments = [Segment(*struct.unpack_from("<IIIIIIII", image, self.phoff + i * 32))
                         for i in range(self.phnum)]
        headers = [struct.unpack_from("<IIIIIIIIII", image, self.shoff + i * 40) for i in range(self.shnum)]
        strtab = headers[self.shstrndx]
        names = image[strtab[4]:strtab[4] + strtab[5]]
        self.sections = []
        for (name, stype, flags, addr, offset, size, _link, _info, align, _entsize) in headers:
            end = names.index(b"\0", name)
            data = b"" if stype == 8 else image[offset:offset + size]  # NOBITS has no file bytes
            self.sections.append(Section(names[name:end].decode(), stype, flags, addr, offset, size, align, data))

    def names(self):
        return [s.name for s in self.sections]

    def section(self, name) -> Section:
        for s in self.sections:
            if s.name == name:
                return s
        raise KeyError(name)

    def words(self, name):
        data = self.section(name).data
        return list(struct.unpack(f"<{len(data) // 4}I", data))


def readelf(image: bytes, *flags):
    """Runs binutils' readelf on the image when it exists; returns (stdout, stderr) or None."""
    tool = shutil.which("readelf")
    if not tool:
        return None
    with tempfile.NamedTemporaryFile(suffix=".elf") as f:
        f.write(image)
        f.flush()
        done = subprocess.run([tool, "-W", *flags, f.name], capture_output=True, text=True, check=False)
    return done.stdout, done.stderr
