#!/bin/sh
# The layering checker on a small tree: low/ includes a header of high/, which
# depends on low/; the hosts' kit hostkit/ includes low/ and the host tools/,
# which stands on it; tools/ includes hostkit/, as it may, and low/.  Exactly
# the four includes that break the layering must be reported, and the run must
# fail.
# usage: check-fixture.sh PYTHON CHECKER
set -u
here=$(dirname "$0")
out=$("$1" "$2" "$here/fixture")
rc=$?
printf '%s\n' "$out"
expected='low/Low.h: includes high/High.h, which low/ may not use
hostkit/Kit.h: includes low/Low.h, which hostkit/ may not use
hostkit/Kit.h: includes tools/Main.h, which hostkit/ may not use
tools/Main.cpp: includes low/Low.h, which tools/ may not use'
if [ "$rc" -ne 1 ]; then
    echo "exit status $rc, expected 1"
    exit 1
fi
if [ "$out" != "$expected" ]; then
    echo "expected exactly:"
    printf '%s\n' "$expected"
    exit 1
fi
