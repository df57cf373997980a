#!/usr/bin/env python3
"""The check of calls between the folders of a layered library.

The include fence (ostrel_fence, FenceCheck.cmake) keeps a folder from
naming a header of a folder above it, but a header that declares a call is
often one every folder may include (the library's public headers), so a
folder can still call up or two folders can call each other while every
include keeps its fence. This check reads what the objects as built take
from each other: each object's undefined symbols, each matched to the folder
whose objects define it. It refuses a folder that takes a symbol from a
folder its floor plan does not put below it (one above it, or one beside
it), and names any two folders that take from each other.

The floor plan (ostrel_floor in Helpers.cmake) gives each folder the folders
it stands on; a folder may take from those and from whatever they stand on
in turn. Every folder that has objects must be on the plan, so a new folder
is placed before it is built on.

How definitions count:
- a symbol the taking folder defines itself, in any of its objects and
  however weakly, is no call: it is the folder's own copy (an inline
  function or a template instance from a header, a static local's guard);
- otherwise it is taken from the folders that define it strongly, or,
  where every definition is weak, from the folders that define it weakly:
  GCC emits the vtable and type info of a class as weak objects in the one
  object that defines its first virtual function, and a template instance
  that a folder makes explicitly in its sources is weak too, so both count
  as that folder's;
- local symbols never bind across objects and are not read.

Usage: CallCheck.py --nm NM --plan PLAN --objects LIST [--root DIR]
                    [--stamp FILE] [--all] [--floors]
PLAN holds a line "folder: folders below it" per folder; LIST an object
path a line. An object's folder is its path below ".dir/<root>/" (the
build tree's copy of the source folder), without the file name.
"""
import argparse
import collections
import os
import subprocess
import sys

STRONG = set("TDBRGSCiA")
WEAK = set("WVu")
UNDEFINED = set("Uwv")
SHOWN_SYMBOLS = 5
SHOWN_OBJECTS = 3


def read_plan(path):
    plan = {}
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            folder, sep, below = line.partition(":")
            folder = folder.strip()
            if not sep or not folder:
                sys.exit(f"{path}:{number}: expected 'folder: folders below it', got '{line}'")
            if folder in plan:
                sys.exit(f"{path}:{number}: {folder} is on the floor plan twice")
            plan[folder] = below.split()
    return plan


def object_folder(path, root):
    marker = ".dir/" + root + "/"
    at = path.rfind(marker)
    if at < 0:
        return None
    return os.path.dirname(path[at + len(marker):])


def read_symbols(nm, objects):
    """Returns {object: (defined strongly, defined weakly, undefined)}."""
    table = {obj: (set(), set(), set()) for obj in objects}
    # One run for every object: -g global symbols only, -P one portable
    # "name type value size" line each, -A each line led by its file.
    result = subprocess.run([nm, "-g", "-P", "-A"] + objects, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{nm} failed:\n{result.stderr}")
    for line in result.stdout.splitlines():
        obj, sep, rest = line.partition(": ")
        fields = rest.split()
        if not sep or obj not in table or len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        strong, weak, undefined = table[obj]
        if kind in UNDEFINED:
            undefined.add(name)
        elif kind in STRONG:
            strong.add(name)
        elif kind in WEAK:
            weak.add(name)
    return table


def closure(plan):
    """Each folder's floors below it, all the way down; stops on a cycle."""
    below = {}
    state = {}

    def visit(folder, path):
        if state.get(folder) == "done":
            return below[folder]
        if state.get(folder) == "open":
            cycle = path[path.index(folder):] + [folder]
            sys.exit("The floor plan goes round: " + " stands on ".join(cycle))
        state[folder] = "open"
        reach = set()
        for lower in plan[folder]:
            reach.add(lower)
            reach |= visit(lower, path + [folder])
        below[folder] = reach
        state[folder] = "done"
        return reach

    for folder in plan:
        visit(folder, [])
    return below


def floors(plan):
    level = {}

    def height(folder):
        if folder not in level:
            level[folder] = 1 + max((height(lower) for lower in plan[folder]), default=-1)
        return level[folder]

    rows = collections.defaultdict(list)
    for folder in plan:
        rows[height(folder)].append(folder)
    return [sorted(rows[h]) for h in sorted(rows)]


def counted(number, noun):
    return f"{number} {noun}" if number == 1 else f"{number} {noun}s"


def demangled(names):
    try:
        result = subprocess.run(["c++filt"], input="\n".join(names) + "\n", stdout=subprocess.PIPE,
                                universal_newlines=True, check=True)
        lines = result.stdout.splitlines()
        if len(lines) == len(names):
            return dict(zip(names, lines))
    except (OSError, subprocess.CalledProcessError):
        pass
    return {name: name for name in names}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--plan", required=True)
    parser.add_argument("--objects", required=True)
    parser.add_argument("--root", default="src")
    parser.add_argument("--stamp")
    parser.add_argument("--all", action="store_true", help="name every symbol, not the first few")
    parser.add_argument("--floors", action="store_true", help="print the floors the plan makes")
    args = parser.parse_args()

    plan = read_plan(args.plan)
    with open(args.objects, encoding="utf-8") as stream:
        objects = sorted({os.path.normpath(line.strip()) for line in stream if line.strip()})

    problems = []
    folder_of = {}
    for obj in objects:
        folder = object_folder(obj, args.root)
        if folder is None:
            problems.append(f"{obj}: not below a folder '{args.root}/' of the build tree")
        else:
            folder_of[obj] = folder
    built = set(folder_of.values())
    for folder in sorted(built - set(plan)):
        problems.append(f"{folder}: a folder with objects that is not on the floor plan")
    for folder, lower in sorted(plan.items()):
        if folder not in built:
            problems.append(f"{folder}: on the floor plan but no object is built from it")
        for name in lower:
            if name not in plan:
                problems.append(f"{folder}: stands on {name}, which is not on the floor plan")
    if problems:
        sys.exit("The floor plan does not match the folders built:\n  " + "\n  ".join(problems))
    below = closure(plan)
    if args.floors:
        print("Floors, from the ground up:")
        for number, row in enumerate(floors(plan)):
            print(f"  {number}: {' '.join(row)}")

    table = read_symbols(args.nm, objects)
    strong_in = collections.defaultdict(set)
    weak_in = collections.defaultdict(set)
    own = collections.defaultdict(set)
    for obj, (strong, weak, _) in table.items():
        for name in strong:
            strong_in[name].add(folder_of[obj])
        for name in weak:
            weak_in[name].add(folder_of[obj])
        own[folder_of[obj]] |= strong | weak

    # takes[taker][giver][symbol] = the taker's objects that take it
    takes = collections.defaultdict(lambda: collections.defaultdict(lambda: collections.defaultdict(set)))
    for obj, (_, _, undefined) in table.items():
        taker = folder_of[obj]
        for name in undefined:
            if name in own[taker]:
                continue
            for giver in strong_in.get(name) or weak_in.get(name) or ():
                takes[taker][giver][name].add(obj)

    def allowed(taker, giver):
        return giver in below[taker]

    offending = set()
    for taker, givers in takes.items():
        for giver in givers:
            if not allowed(taker, giver) or taker in takes.get(giver, {}):
                offending.add(tuple(sorted((taker, giver))))
    if not offending:
        print(f"Calls between the {len(plan)} folders keep to their floors.")
        if args.stamp:
            with open(args.stamp, "w", encoding="utf-8"):
                pass
        return 0

    shown = set()
    for a, b in offending:
        for taker, giver in ((a, b), (b, a)):
            for i, name in enumerate(sorted(takes.get(taker, {}).get(giver, {}))):
                if args.all or i < SHOWN_SYMBOLS:
                    shown.add(name)
    names = demangled(sorted(shown))

    def describe(taker, giver):
        symbols = takes[taker][giver]
        if allowed(taker, giver):
            where = "which stands below it"
        elif taker in below[giver]:
            where = "which stands above it"
        else:
            where = "which the plan does not put below it"
        lines = [f"    {taker} takes {counted(len(symbols), 'symbol')} from {giver}, {where}:"]
        listed = sorted(symbols)
        for name in listed if args.all else listed[:SHOWN_SYMBOLS]:
            objs = sorted(os.path.basename(o) for o in symbols[name])
            more = f" and {len(objs) - SHOWN_OBJECTS} more" if len(objs) > SHOWN_OBJECTS and not args.all else ""
            taken_in = ", ".join(objs if args.all else objs[:SHOWN_OBJECTS])
            lines.append(f"      {names.get(name, name)}  (in {taken_in}{more})")
        if len(listed) > SHOWN_SYMBOLS and not args.all:
            lines.append(f"      ... and {len(listed) - SHOWN_SYMBOLS} more (--all names them)")
        return lines

    report = []
    for a, b in sorted(offending):
        both = b in takes.get(a, {}) and a in takes.get(b, {})
        if both:
            report.append(f"  {a} and {b} take from each other:")
            # The call that must go first: the one the plan refuses.
            order = [(a, b), (b, a)] if not allowed(a, b) else [(b, a), (a, b)]
        else:
            taker, giver = (a, b) if b in takes.get(a, {}) else (b, a)
            report.append(f"  {taker} calls {giver}:")
            order = [(taker, giver)]
        for taker, giver in order:
            report += describe(taker, giver)
    print(f"Calls past the floors, between {counted(len(offending), 'pair')} of folders:", file=sys.stderr)
    print("\n".join(report), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
