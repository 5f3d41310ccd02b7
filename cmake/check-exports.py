#!/usr/bin/env python3
"""Checks a shared library's dynamic exports against its version script.

usage: check-exports.py LIBRARY VERSION_SCRIPT

Every symbol the library defines in its dynamic table (nm -D --defined-only)
must match a pattern of the script's global: section, and every name the
section spells out without a wildcard must be exported.  Prints one line per
mismatch and exits 1 if there is any.
"""
import fnmatch
import re
import subprocess
import sys


def global_patterns(script_path):
    with open(script_path, encoding="utf-8") as f:
        text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.DOTALL)
    match = re.search(r"\bglobal\s*:(.*?)(?:\blocal\s*:|\})", text, re.DOTALL)
    if not match:
        return []
    return [p.strip() for p in match.group(1).split(";") if p.strip()]


def exported(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if fields:
            names.add(fields[-1].split("@", 1)[0])
    return names


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    patterns = global_patterns(argv[2])
    names = exported(argv[1])
    bad = []
    if not patterns:
        bad.append(f"{argv[2]}: no global: patterns")
    for name in sorted(names):
        if not any(fnmatch.fnmatchcase(name, p) for p in patterns):
            bad.append(f"exported but not in the version script: {name}")
    for p in patterns:
        if not any(c in p for c in "*?[") and p not in names:
            bad.append(f"named in the version script but not exported: {p}")
    for line in bad:
        print(line)
    print(f"{len(names)} exported symbols, {len(patterns)} global patterns")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
