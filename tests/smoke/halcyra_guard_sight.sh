#!/usr/bin/env bash
# Runs the real program on the demo data, headless, for 900 frames while
# guard_01 turns to its stations: the heroine stands where its cone sweeps
# over her as it turns to its third station and leaves her as it turns back
# to the first, so the first two sight lines are one "sees player" and then
# one "loses sight of player"; the run exits 0.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
export HALCYRA_GFX=record HALCYRA_FRAMES=900
cd "$work/data"
"$game" 2>"$work/play.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
sight=$(grep -E "^Enemy guard_01 (sees player at [0-9]+|loses sight of player)$" "$work/play.log")
first=$(sed -n 1p <<<"$sight")
second=$(sed -n 2p <<<"$sight")
[[ "$first" == "Enemy guard_01 sees player at "* ]] || { echo "FAIL: no sighting first: \"$sight\""; exit 1; }
[[ "$second" == "Enemy guard_01 loses sight of player" ]] || { echo "FAIL: not lost after it: \"$sight\""; exit 1; }
# The guard's machine prints its switches too.
grep -q "^Enemy guard_01 state: 57 -> 4 (Wait)$" "$work/play.log" || { echo "FAIL: no state line"; exit 1; }
echo "$first; $second"
