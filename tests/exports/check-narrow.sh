#!/bin/sh
# The exports checker against a version script that leaves out most of the
# library's exports and names one it lacks: it must fail and say both.
# usage: check-narrow.sh PYTHON CHECKER LIBRARY
set -u
out=$("$1" "$2" "$3" "$(dirname "$0")/narrow.map")
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 1 ] || { echo "exit status $rc, expected 1"; exit 1; }
printf '%s\n' "$out" | grep -qx 'exported but not in the version script: SysFreeString' || exit 1
printf '%s\n' "$out" | grep -qx 'named in the version script but not exported: NoSuchExport' || exit 1
if printf '%s\n' "$out" | grep -q 'not in the version script: Dll'; then echo "Dll* matched nothing"; exit 1; fi
