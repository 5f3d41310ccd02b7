#!/bin/bash
# Many openers of one unindexed file at once, as users would run them:
# ROUNDS rounds of OPENERS concurrent `qetm2v info FILE --json`, each round on a
# fresh copy that nobody has indexed.  Reports the scans per round (the shared
# index is right when it is exactly 1), whether all openers got the same index,
# the time from the start of a round to its last opener's exit against a lone
# opener of a fresh copy measured in the same run, and what stays in the user's
# shared-memory directory afterwards.
#
#   bench/shared_open_stress.sh [BUILD_DIR] [ROUNDS] [OPENERS]
set -euo pipefail
build=${1:-build}
rounds=${2:-100}
openers=${3:-32}
tool=$(realpath "$build/tools/qetm2v")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scope=/dev/shm/qetm2v-$(id -u)

# About 60 MB of MPEG-2: one scan takes a couple of pieces.
ffmpeg -v error -f lavfi -i testsrc2=size=720x576:rate=25 -t 40 -c:v mpeg2video -b:v 12M -g 12 -f mpeg2video \
  "$work/source.m2v"
echo "stream: $(stat -c %s "$work/source.m2v") bytes; $rounds rounds x $openers openers"

now_ms() { date +%s%3N; }

# A lone opener, several times, for the reference.
lone_total=0
for i in 1 2 3 4 5; do
  cp "$work/source.m2v" "$work/lone$i.m2v"
  t0=$(now_ms); "$tool" info "$work/lone$i.m2v" --json > /dev/null; t1=$(now_ms)
  lone_total=$((lone_total + t1 - t0))
  rm "$work/lone$i.m2v"
done
lone_ms=$((lone_total / 5))

total_scans=0
bad_rounds=0
digest_mismatch=0
round_total=0
for ((r = 0; r < rounds; r++)); do
  clip="$work/clip$r.m2v"
  cp "$work/source.m2v" "$clip"
  mkfifo "$work/start"
  for ((i = 0; i < openers; i++)); do
    # Each opener takes one line from the fifo before it starts: those already
    # waiting all start together once the lines are written.
    ( read -r _ < "$work/start"; exec "$tool" info "$clip" --json > "$work/out$i.json" ) &
  done
  t0=$(now_ms)
  exec 3> "$work/start"
  for ((i = 0; i < openers; i++)); do echo go >&3; done
  wait
  exec 3>&-
  t1=$(now_ms)
  rm "$work/start"
  round_total=$((round_total + t1 - t0))
  scans=$(grep -l '"index_source":"scanned"' "$work"/out*.json | wc -l)
  kinds=$(cat "$work"/out*.json | sed -E 's/.*"duration_ms":([^,]*).*"entries":([0-9]+).*/\1 \2/' | sort -u | wc -l)
  total_scans=$((total_scans + scans))
  [ "$scans" -eq 1 ] || bad_rounds=$((bad_rounds + 1))
  [ "$kinds" -eq 1 ] || digest_mismatch=$((digest_mismatch + 1))
  rm -f "$work"/out*.json "$clip"
done
left=$(ls "$scope" 2>/dev/null | grep -c "clip" || true)
round_ms=$((round_total / rounds))
echo "scans: $total_scans over $rounds rounds; rounds with other than one scan: $bad_rounds"
echo "rounds whose openers disagreed on duration or entries: $digest_mismatch"
echo "time to the last opener's exit: $round_ms ms per round; a lone opener: $lone_ms ms;" \
     "ratio $(awk -v a=$round_ms -v b=$lone_ms 'BEGIN { printf "%.2f", a / b }')"
echo "objects of the clips left in $scope: $left"
