#!/usr/bin/env bash
# Runs the real program on the demo data, headless, with the kit's jump
# script: a standing jump and a running one, each from standing or running
# through the take-off, the flight and the landing back to standing. Her
# state lines from the first take-off on come in that order, twice.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
export HALCYRA_GFX=record
unset HALCYRA_FRAMES
cd "$work/data"
HALCYRA_INPUT=jump.input "$game" 2>"$work/play.log" &
pid=$!
for _ in $(seq 1 240); do
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || break
    [ "$(grep -c '^Player state: 5 -> 33 ' "$work/play.log")" -ge 2 ] && break
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
code=$?
pid=""
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
lines=$(grep -E '^Player state: [0-9-]+ -> [0-9]+ ' "$work/play.log" | sed -E 's/^Player state: ([0-9-]+ -> [0-9]+) .*/\1/' |
        sed -n '/^33 -> 37$/,$p' | head -8 | paste -sd'|')
expected="33 -> 37|37 -> 1|1 -> 5|5 -> 33|33 -> 37|37 -> 1|1 -> 5|5 -> 33"
[ "$lines" = "$expected" ] || { echo "FAIL: her jump states: $lines"; grep "^Player state" "$work/play.log"; exit 1; }
echo "jump: $lines"
