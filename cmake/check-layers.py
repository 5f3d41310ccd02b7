#!/usr/bin/env python3
"""Fails when a folder includes a header from a folder it may not use.

usage: check-layers.py SOURCE_ROOT

The arrows come from the build itself: a library folder (one whose
CMakeLists.txt calls qet_subsystem) may include its own headers and those of
the qet_* targets in its DEPENDS and PRIVATE_DEPENDS, and of theirs in turn.
tests/<folder>/ may use what <folder> may use, plus tests/.  The hosts of the
public API use the public headers of include/ and their own folder, and the
host-side layers listed for them: hostkit/, the kit the hosts share, stands
on the public headers alone; tools/ and python/ (and bench/, which is not
checked) stand on it; examples/ and tests/host/ on nothing but the public
headers.  Public headers (QETm2vFile3/...) are open to all.

Prints one line per include that breaks the layering and exits 1 if any.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
# Host folder: the host-side folders beside its own whose headers it may use.
HOSTS = {"hostkit": set(), "tools": {"hostkit"}, "python": {"hostkit"}, "examples": set()}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SUBSYSTEM = re.compile(r"qet_subsystem\(\s*(\w+)([^)]*)\)", re.DOTALL)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def strip_comments(cmake_text):
    return "\n".join(line.split("#", 1)[0] for line in cmake_text.splitlines())


def library_folders(root):
    """{folder: set of folders it depends on directly}."""
    deps = {}
    names = {}
    for folder in sorted(os.listdir(root)):
        lists = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(lists):
            continue
        match = SUBSYSTEM.search(strip_comments(read(lists)))
        if not match:
            continue
        names["qet_" + match.group(1)] = folder
        deps[folder] = re.findall(r"\bqet_\w+", match.group(2))
    unknown = [(f, d) for f, ds in deps.items() for d in ds if d not in names]
    for folder, dep in unknown:
        print(f"{folder}/CMakeLists.txt: depends on {dep}, which no folder builds")
    return {f: {names[d] for d in ds if d in names} for f, ds in deps.items()}, bool(unknown)


def closure(direct, folder):
    seen, todo = {folder}, [folder]
    while todo:
        for dep in direct.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def sources(root, folder):
    top = os.path.join(root, folder)
    for directory, subdirs, files in os.walk(top):
        subdirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(directory, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def check_tree(root, label, files, allowed_folders, known):
    bad = []
    for rel, path in files:
        for header in INCLUDE.findall(read(path)):
            top = header.split("/", 1)[0]
            if "/" not in header or top == "QETm2vFile3" or top not in known:
                continue  # own folder, public header, or not a project folder
            if rel.startswith(label + "/") and header.startswith(label + "/"):
                continue
            if top in allowed_folders:
                continue
            bad.append(f"{rel}: includes {header}, which {label}/ may not use")
    return bad


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = argv[1]
    direct, broken = library_folders(root)
    known = set(direct) | set(HOSTS) | {"tests"}
    bad = []
    for folder in sorted(direct):
        bad += check_tree(root, folder, sources(root, folder), closure(direct, folder), known)
        tests = os.path.join("tests", folder)
        if os.path.isdir(os.path.join(root, tests)):
            bad += check_tree(root, tests, sources(root, tests), closure(direct, folder) | {"tests"}, known)
    for host, uses in HOSTS.items():
        if os.path.isdir(os.path.join(root, host)):
            bad += check_tree(root, host, sources(root, host), {host} | uses, known)
    host_tests = os.path.join("tests", "host")
    if os.path.isdir(os.path.join(root, host_tests)):
        bad += check_tree(root, host_tests, sources(root, host_tests), {"tests"}, known)
    for line in bad:
        print(line)
    if not direct:
        print(f"{root}: no folder calls qet_subsystem")
        return 1
    return 1 if bad or broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
