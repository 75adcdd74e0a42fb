#!/usr/bin/env python3
"""Link launcher of the Windows build: keeps the delay-import stubs that the program reaches.

    keep-delay-stubs.py NM DELAY_DIR -- LINK COMMAND...

A delay-import library made by dlltool gives each function one member: a stub in .text (a jump
through the function's address slot, then a tail that calls the delay-load helper) and the slot
itself, whose initial value points at that tail through a relocation against the stub's .text.
GNU ld's i386 PE emulation (2.40) drops the .text of an import-library member when no symbol
defined in it is referenced, which is right for an ordinary import stub, since the loader fills
the slot; a delay-import slot then keeps a relocation against a discarded section and becomes 0,
so the first call through it jumps to address 0. Code compiled with dllimport declarations
(the system headers' default, so FLTK's _TrackMouseEvent and the TLS code's crypt32 calls)
reaches a function only through its __imp_ slot and never names the stub. The x86-64
emulation keeps the section.

So before the link, this launcher reads the undefined symbols of every object and archive on
the command line; for each __imp_X whose X is a stub of a delay-import library in DELAY_DIR, it
adds -Wl,-u,X, which makes the stub a referenced symbol and keeps it. An archive member that
the link does not take may add a stub that nothing calls: one more entry in the delay-import
table, never a wrong one. scripts/check-imports checks the result: every slot of every
delay-import table points into the program's code.
"""
import os
import subprocess
import sys


def symbols(nm, paths, flags):
    if not paths:
        return []
    result = subprocess.run([nm, *flags, *paths], capture_output=True, text=True)
    # nm fails on an archive without symbols (and says so); what it listed still counts.
    names = []
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            names.append((parts[-2], parts[-1]))
    return names


def expand(arguments):
    """The link command with response files (@file) read."""
    out = []
    for argument in arguments:
        if argument.startswith("@") and os.path.isfile(argument[1:]):
            with open(argument[1:]) as handle:
                out.extend(handle.read().split())
        else:
            out.append(argument)
    return out


def main():
    nm, delay_dir, separator, *command = sys.argv[1:]
    if separator != "--" or not command:
        sys.exit("usage: keep-delay-stubs.py NM DELAY_DIR -- LINK COMMAND...")
    delay_libraries = sorted(os.path.join(delay_dir, name) for name in os.listdir(delay_dir)
                             if name.endswith(".a"))
    stubs = {name for kind, name in symbols(nm, delay_libraries, ["-g", "--defined-only"])
             if kind == "T"}
    delay_set = {os.path.realpath(path) for path in delay_libraries}
    inputs = [argument for argument in expand(command)
              if argument.endswith((".o", ".obj", ".a")) and os.path.isfile(argument)
              and os.path.realpath(argument) not in delay_set]
    wanted = set()
    for kind, name in symbols(nm, inputs, ["-g", "--undefined-only"]):
        if kind == "U" and name.startswith("__imp_") and name[len("__imp_"):] in stubs:
            wanted.add(name[len("__imp_"):])
    keep = ["-Wl,-u," + name for name in sorted(wanted)]
    os.execvp(command[0], [command[0], *keep, *command[1:]])


if __name__ == "__main__":
    main()
