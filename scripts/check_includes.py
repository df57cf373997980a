#!/usr/bin/env python3
"""Compiles each test source on its own, syntax only.

The trees CI builds compile the suites through one precompiled header and in
unity batches, so a source that forgets an include still builds there when
the header or a neighbour in its batch brings it in. A plain
`cmake -S . -B b && cmake --build b` has neither and fails on it. This check
takes the compile commands of a tree configured without them and runs each
one alone with -fsyntax-only.

Usage: check_includes.py <compile_commands.json> [jobs]
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def checked(entry, top):
    path = os.path.realpath(entry["file"])
    rel = os.path.relpath(path, top)
    # Only the suites compile through the shared header and in batches; the
    # libraries, programs, benchmarks and fuzz targets build plainly in every
    # tree already.
    return rel.startswith("tests" + os.sep) and not rel.startswith(os.path.join("tests", "fuzz") + os.sep)


def syntax_only(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        out.append(arg)
    out.append("-fsyntax-only")
    run = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], run.returncode, run.stderr


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        entries = json.load(f)
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    top = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    todo = [e for e in entries if checked(e, top)]
    if not todo:
        print("check_includes: no test source in " + sys.argv[1], file=sys.stderr)
        return 2
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, err in pool.map(syntax_only, todo):
            if code != 0:
                failed.append(os.path.relpath(path, top))
                # The first errors name the missing declaration; the rest follow from it.
                print("\n".join(err.splitlines()[:12]), file=sys.stderr)
    print(f"check_includes: {len(todo)} sources compiled alone, {len(failed)} failed")
    for path in sorted(failed):
        print("  does not compile alone: " + path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
