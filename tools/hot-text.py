#!/usr/bin/env python3
"""Writes packaging/hot-text.ld, which the packaged games are linked with: the code that a start
and a walk through the maze run, placed together ahead of the rest, in the order it first runs.

Each page of code a program first touches costs a start-up some microseconds, and the linker
otherwise lays functions out in the order it meets their files, so that a start touched over sixty
pages of the static game, spread over all of its code and the C library's. Listed here, what a
start and a turn run fills a few pages. A list that has grown stale only costs speed: the linker
takes what it finds and lays out the rest as before.

usage: tools/hot-text.py BUILD_DIR
where BUILD_DIR is a built package preset (make package: build/package-build). The portable game
is linked again there with a map, without the list, and played under valgrind's lackey: one start
that ends at the title, then a game of 300 moves."""
import os
import re
import shlex
import subprocess
import sys
import tempfile
from bisect import bisect_right

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.normpath(os.path.join(HERE, "..", "packaging", "hot-text.ld"))


def link_with_map(build, work):
    """The portable game linked as the build links it, but without the list and with a map."""
    with open(os.path.join(build, "CMakeFiles", "ombrix_portable.dir", "link.txt")) as file:
        words = shlex.split(file.read())
    words = [word for word in words if not word.startswith("-Wl,-T,")]
    game = os.path.join(work, "ombrix")
    words[words.index("-o") + 1] = game
    subprocess.run(words + ["-Wl,-Map=" + os.path.join(work, "map")], cwd=build, check=True)
    return game, os.path.join(work, "map")


def input_sections(map_file):
    """(start, end, pattern) of every input section of code in the map, by address."""
    sections = []
    with open(map_file) as file:
        lines = file.read().split("\n")
    start = lines.index("Linker script and memory map")
    pending = None
    for line in lines[start:]:
        whole = re.match(r"^ (\.text\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if whole:
            name, address, size, source = whole.groups()
        else:
            alone = re.match(r"^ (\.text\S*)$", line)
            if alone:
                pending = alone.group(1)
                continue
            rest = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line) if pending else None
            name, pending = pending, None
            if not rest:
                continue
            address, size, source = rest.groups()
        address, size = int(address, 16), int(size, 16)
        if size == 0 or address == 0:
            continue
        member = re.match(r"^(?:.*/)?([^/(]+\.a)\(([^)]+)\)$", source)
        if member:
            pattern = f"*{member.group(1)}:{member.group(2)}({name})"
        elif source.endswith("main.cpp.o") or source.endswith("TerminateHandler.cpp.o"):
            pattern = f"*{os.path.basename(source)}({name})"
        elif re.search(r"crt1\.o$", source):
            pattern = f"*crt1.o({name})"  # the start files: crt1.o static, Scrt1.o in a PIE
        elif re.search(r"crtbegin[TS]?\.o$", source):
            pattern = f"*crtbegin*.o({name})"
        else:
            continue
        sections.append((address, address + size, pattern))
    sections.sort()
    return sections


def sessions(work):
    """A start that ends at the title, as a player's start seeded from the clock, and a new game of
    300 moves in every direction, seeded to be the same every time; each with its arguments."""
    start = os.path.join(work, "start")
    with open(start, "w") as file:
        file.write("\n")
    walk = os.path.join(work, "walk")
    seed, moves = 1, []
    for _ in range(300):
        seed = (seed * 1103515245 + 12345) % 2**31
        moves.append("nsew"[seed >> 16 & 3])
    with open(walk, "w") as file:
        file.write("\nHot\n\nn\n" + "\n".join(moves) + "\nm\nx\n\n\n")
    return [(start, []), (walk, ["--seed", "1"])]


def first_run(game, session, arguments, work):
    """The addresses of code that a session runs, in the order they first run."""
    trace = os.path.join(work, "trace")
    with open(session) as given, open(os.devnull, "w") as nowhere:
        subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-file=" + trace, game, *arguments],
                       stdin=given, stdout=nowhere, check=True, env={**os.environ, "XDG_STATE_HOME": work})
    seen, order = set(), []
    with open(trace) as file:
        for line in file:
            if line.startswith("I"):
                address = int(line.split()[1].split(",")[0], 16)
                if address not in seen:
                    seen.add(address)
                    order.append(address)
    return order


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[2])
    with tempfile.TemporaryDirectory() as work:
        game, map_file = link_with_map(sys.argv[1], work)
        sections = input_sections(map_file)
        starts = [section[0] for section in sections]
        listed, patterns = set(), []
        for session, arguments in sessions(work):
            for address in first_run(game, session, arguments, work):
                i = bisect_right(starts, address) - 1
                if i >= 0 and address < sections[i][1] and sections[i][2] not in listed:
                    listed.add(sections[i][2])
                    patterns.append(sections[i][2])
    with open(OUTPUT, "w") as file:
        file.write("/* Written by tools/hot-text.py: the code that a start and a turn run, in the order it first\n"
                   "   runs, ahead of the rest of the packaged games' code. */\n"
                   "SECTIONS\n{\n  .text.start_and_turn :\n  {\n")
        file.writelines(f"    {pattern}\n" for pattern in patterns)
        file.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"{OUTPUT}: {len(patterns)} sections")


if __name__ == "__main__":
    main()
