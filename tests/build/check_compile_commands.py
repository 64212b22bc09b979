#!/usr/bin/env python3
"""Every file a build compiles is compiled as ISO C++17, said on its command
line: each entry of the build's compile_commands.json names -std=c++17 (no
GNU dialect, no other standard, none left to the compiler's default), and
the project's own files are compiled with its warnings.

    check_compile_commands.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import shlex
import sys


def arguments(entry):
    if "arguments" in entry:
        return entry["arguments"]
    return shlex.split(entry["command"])


def main():
    build, source = sys.argv[1], os.path.realpath(sys.argv[2])
    path = os.path.join(build, "compile_commands.json")
    if not os.path.exists(path):
        print(f"FAIL: {path} is missing: the build does not write its compile commands")
        return 1
    with open(path) as f:
        entries = json.load(f)
    if not entries:
        print(f"FAIL: {path} lists no file")
        return 1
    faults = []
    for entry in entries:
        args = arguments(entry)
        name = os.path.realpath(os.path.join(entry.get("directory", ""), entry["file"]))
        if not name.endswith((".cpp", ".cc", ".cxx")):
            continue
        standards = [a for a in args if a.startswith("-std=")]
        if standards != ["-std=c++17"]:
            faults.append(f"{name}: {' '.join(standards) or 'no -std= flag'}")
        own = name.startswith(source + os.sep) and not name.startswith(
            os.path.join(source, "build"))
        if own and not {"-Wall", "-Wextra"} <= set(args):
            faults.append(f"{name}: compiled without -Wall -Wextra")
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        return 1
    print(f"{len(entries)} compile commands, each with -std=c++17")
    return 0


if __name__ == "__main__":
    sys.exit(main())
