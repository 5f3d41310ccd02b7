#!/bin/sh
# The README examples checker on a page whose examples have drifted: exactly
# the wrong output, the varying number nobody named and the varies marker
# that names nothing in its block must be reported, and so must the command
# and the options the tool does not have, and the run must fail; the right
# examples, the named varying number and the tool's own commands pass, and
# the Python session is skipped (no module given).
# usage: check-drift.sh PYTHON CHECKER QETM2V HOST_EXAMPLE
set -u
here=$(dirname "$0")
out=$("$1" "$2" "$here/drift.md" --tool "$3" --host-example "$4")
rc=$?
printf '%s\n' "$out"
if [ "$rc" -ne 1 ]; then
    echo "exit status $rc, expected 1"
    exit 1
fi
reports=$(printf '%s\n' "$out" | grep -v '^    ')
expected="$here/drift.md:51: qetm2v has no command 'frobnicate'
$here/drift.md:51: '--no-such-option' is not in the help of qetm2v info
$here/drift.md:52: '--verbose' is not in the help of qetm2v
$here/drift.md:15: \$ echo hello (exit status 0): the output differs
$here/drift.md:30: \$ echo \"opened in 42.5 ms\" (exit status 0): the output differs
$here/drift.md:36: varies names '99.9', which the block does not show
6 shell and 0 Python examples run, 5 tool commands named, 6 differ; 1 Python examples skipped (no module)"
if [ "$reports" != "$expected" ]; then
    echo "expected exactly:"
    printf '%s\n' "$expected"
    exit 1
fi
# The diff names what the page says and what the program printed.
printf '%s\n' "$out" | grep -qx '    -goodbye' || { echo "no -goodbye in the diff"; exit 1; }
printf '%s\n' "$out" | grep -qx '    +hello' || { echo "no +hello in the diff"; exit 1; }
