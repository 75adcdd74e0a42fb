#!/usr/bin/env python3
"""Checks the delay-import tables of Windows programs (PE32 and PE32+).

    check-delay-slots.py PROGRAM...

Until its first call, each delay-imported function's address slot holds the address of a small
stub in the program's code that loads the DLL and fills the slot. A slot that holds 0, or an
address outside the code, makes the first call jump there: the program crashes. For every
delay-import descriptor, every function named in its name table must have a slot whose value
lies in an executable section.

GNU ld leaves data directory 13 (the delay-import directory) empty for dlltool's delay-import
libraries: the stubs pass their descriptor to the helper themselves, and Windows reads the
directory only for tools and bound imports. So the descriptors are found by their shape: 32
bytes, attribute 1 (RVAs) or 0, the DLL name, module handle, slot table and name table set,
the last three fields 0, and the name a DLL name. Prints one line per program
(the DLLs and how many functions) and one line per bad slot; exits 1 when any slot is bad.
"""
import re
import struct
import sys

EXECUTE = 0x20000000


class Image:
    def __init__(self, path):
        with open(path, "rb") as handle:
            self.data = handle.read()
        if self.data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", self.data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        if magic == 0x10B:
            self.pointer, self.base = 4, struct.unpack_from("<I", self.data, optional + 28)[0]
            directories = optional + 96
        elif magic == 0x20B:
            self.pointer, self.base = 8, struct.unpack_from("<Q", self.data, optional + 24)[0]
            directories = optional + 112
        else:
            raise ValueError("unknown optional header 0x%x" % magic)
        count = struct.unpack_from("<I", self.data, directories - 4)[0]
        self.delay = struct.unpack_from("<II", self.data, directories + 13 * 8) if count > 13 else (0, 0)
        self.sections = []
        table = optional + optional_size
        for index in range(sections):
            name, size, address, raw_size, raw_offset = struct.unpack_from("<8sIIII", self.data, table + 40 * index)
            flags = struct.unpack_from("<I", self.data, table + 40 * index + 36)[0]
            self.sections.append((name.rstrip(b"\0").decode(errors="replace"), address,
                                  max(size, raw_size), raw_offset, raw_size, flags))

    def section_of(self, rva):
        for section in self.sections:
            if section[1] <= rva < section[1] + section[2]:
                return section
        return None

    def read(self, rva, size):
        section = self.section_of(rva)
        if section is None:
            raise ValueError("RVA 0x%x lies in no section" % rva)
        offset = rva - section[1]
        if offset + size > section[4]:
            return b"\0" * size  # uninitialised part of the section
        return self.data[section[3] + offset:section[3] + offset + size]

    def word(self, rva):
        return struct.unpack("<I" if self.pointer == 4 else "<Q", self.read(rva, self.pointer))[0]

    def text(self, rva):
        out = b""
        while True:
            byte = self.read(rva + len(out), 1)
            if byte == b"\0" or len(out) > 512:
                return out.decode(errors="replace")
            out += byte


def descriptors(image):
    """The RVAs of the delay-import descriptors."""
    directory, _ = image.delay
    if directory:
        for index in range(4096):
            fields = struct.unpack("<8I", image.read(directory + 32 * index, 32))
            if not any(fields):
                return
            yield directory + 32 * index
        return
    for name, address, _size, raw_offset, raw_size, _flags in image.sections:
        for offset in range(0, raw_size - 31, 4):
            fields = struct.unpack_from("<8I", image.data, raw_offset + offset)
            if fields[0] not in (0, 1) or any(fields[5:]) or not all(fields[1:5]):
                continue
            rva = fields[1] if fields[0] else fields[1] - image.base
            try:
                dll = image.text(rva)
            except ValueError:
                continue
            if re.fullmatch(r"[A-Za-z0-9_.-]+\.dll", dll, re.IGNORECASE):
                yield address + offset


def check(path):
    image = Image(path)
    problems, summary = [], []
    for descriptor in descriptors(image):
        attributes, name, _handle, iat, int_ = struct.unpack("<5I", image.read(descriptor, 20))
        # Attribute bit 0: the fields are RVAs; without it (old linkers) they are addresses.
        rva = (lambda value: value) if attributes & 1 else (lambda value: value - image.base if value else 0)
        dll = image.text(rva(name))
        functions = 0
        for slot in range(65536):
            entry = image.word(rva(int_) + slot * image.pointer)
            if entry == 0:
                break
            ordinal_flag = 1 << (8 * image.pointer - 1)
            function = ("#%d" % (entry & 0xFFFF)) if entry & ordinal_flag else image.text(rva(entry) + 2)
            target = image.word(rva(iat) + slot * image.pointer)
            section = image.section_of(target - image.base) if target else None
            if target == 0:
                problems.append("%s!%s: the slot is empty (the stub was left out of the link)" % (dll, function))
            elif section is None or not section[5] & EXECUTE:
                problems.append("%s!%s: the slot points at 0x%x, outside the program's code" % (dll, function, target))
            functions += 1
        summary.append("%s (%d)" % (dll, functions))
    return summary, problems


def main():
    failed = False
    for path in sys.argv[1:]:
        try:
            summary, problems = check(path)
        except (OSError, ValueError, struct.error) as error:
            print("check-delay-slots: %s: %s" % (path, error), file=sys.stderr)
            failed = True
            continue
        for problem in problems:
            print("check-delay-slots: %s: %s" % (path, problem), file=sys.stderr)
        failed |= bool(problems)
        print("check-delay-slots: %s: delay-imported %s" % (path, ", ".join(summary) or "nothing"))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
