#!/usr/bin/env bash
# Runs the real program on the demo data, headless, until guard_01 has lost
# sight of the heroine once: turning to its third station its cone passes
# over her where she stands ("sees player at D", the distance eye to her aim
# point), turning back it leaves her. The first sighting comes before the
# first loss, each once, and the run ends in order.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
export HALCYRA_GFX=record
cd "$work/data"
# A script of no keys plays the hall on the fixed frame clock: the guard's
# rounds come to her at the same frame on every machine, its first turn
# over her some 550 frames in.
printf '# She stands where she is born.\n' >"$work/still.input"
HALCYRA_FRAMES=650 HALCYRA_INPUT="$work/still.input" "$game" 2>"$work/play.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
# Up to the first loss: one sighting at a distance, then the loss.
lines=$(grep -E "^Enemy guard_01 (sees player at [0-9]+|loses sight of player)$" "$work/play.log" \
        | awk '{print} /loses sight/{exit}' | sed -E 's/at [0-9]+$/at D/' | paste -sd'|')
expected="Enemy guard_01 sees player at D|Enemy guard_01 loses sight of player"
[ "$lines" = "$expected" ] || { echo "FAIL: guard_01's sight lines: $lines"; grep "^Enemy guard_01" "$work/play.log"; exit 1; }
echo "guard_01: $(grep -m1 "^Enemy guard_01 sees player" "$work/play.log"), then loses sight of her"
