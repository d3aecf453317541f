#!/usr/bin/env bash
# Runs the real program on the demo data, headless, with the kit's rope
# script to its end and a little more.
#
# The script steers her to the hall's rope in frames, while game time runs
# with the wall clock: how far its run-up takes her depends on how long the
# frames are, so no frame rate guarantees that she reaches the rope (a
# headless run's short frames hardly move her; a loaded machine's long ones
# carry her past it). The whole rope (the catch, the pushes widening the
# swing, the climb and the rope's jump) is checked where frames are whole
# thirtieths of a second, in the player's whole-game tests. Here the program
# must play the script through and quit cleanly, and whatever part of the
# rope she reaches must be whole as far as it goes: a catch hands over to
# the swing (101 pushed over 59, then 102), every "Player rope:" line names
# the hall's rope of 300 with her grip on it and a swing angle, and a push
# hands over to its return.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
export HALCYRA_GFX=record
cd "$work/data"
# The script's last key goes up at frame 704; two seconds more.
HALCYRA_FRAMES=770 HALCYRA_INPUT=rope.input timeout 400 "$game" 2>"$work/play.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; tail -50 "$work/play.log"; exit 1; }
verdict=$(awk '
    /^Player state: [0-9-]+ -> 59 / { rope = 1; first = ""; next }
    /^Player state: [0-9-]+ -> / { rope = 0; next }
    rope && /^Player state: push / {
        n = $4
        if (first == "") { first = n; if (n != 101) { print "the catch pushed " n; exit } }
        else if (last == 101 && n != 102) { print "the catch handed over to " n; exit }
        else if (last == 103 && n != 104) { print "a push handed over to " n; exit }
        last = n; caught++
    }
    /^Player rope: / {
        if ($0 !~ /^Player rope: climber at [0-9]+ of 300, swing -?[0-9]+\.[0-9][0-9]$/) { print "odd line: " $0; exit }
        at = $5; swing = $NF
        if (at > 300 || swing > 3.15 || swing < -3.15) { print "out of range: " $0; exit }
        lines++
    }
    END { print "ok " (caught + 0) " rope states, " (lines + 0) " rope lines" }' "$work/play.log" | head -1)
case "$verdict" in
    ok*) echo "rope: $verdict" ;;
    *) echo "FAIL: $verdict"; grep -E "^Player (state|rope)" "$work/play.log"; exit 1 ;;
esac
