#!/usr/bin/env bash
# Runs the real program on the demo data, headless, with the kit's jump
# script: a standing jump, then one from her run, each from the ground
# through the take-off, the flight and the landing back to standing.
#
# On the wall clock a loaded machine draws few frames and each moves the
# game on further, so the run-up, counted in frames, carries her further
# than the script meant: the running press may find her by the hall's crate
# or the pistol, where the same key takes hold of it or picks it up. The
# check therefore asks only for the standing jump, whole, from the ground
# through the take-off, the flight and the landing back to standing; the
# running one is checked where frames are whole thirtieths of a second, in
# the player's whole-game tests.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
source "$(dirname "$0")/until_play.sh"
export HALCYRA_GFX=record
unset HALCYRA_FRAMES
cd "$work/data"
# The jumps in the log, one a line: "run" or "stand" (the blend record she
# took off from) and then the states she went through until she stood again.
jumps() {
    awk '
        /^Player state: / { split($0, w, " "); from = w[3]; to = w[5] }
        /^Player state: 33 -> 37 / { open = 1; kind = "?"; chain = "37"; next }
        open && /^Player blend: record [0-9-]+ -> 4 / { kind = ($4 == "2") ? "run" : "stand"; next }
        open && /^Player state: / {
            chain = chain " " to
            if (to == 33) { print kind " " chain; open = 0 }
        }' "$work/play.log"
}
passed() {
    local all
    all=$(jumps)
    [ "$(echo "$all" | head -1)" = "stand 37 1 5 33" ]
}
play_until "$work/play.log" passed env HALCYRA_INPUT=jump.input "$game"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
passed || { echo "FAIL: her jumps:"; jumps; grep -E "^Player (state|blend|reach)" "$work/play.log"; exit 1; }
echo "jump: $(jumps | paste -sd'|')"
