#!/usr/bin/env bash
# Runs the real program on the demo data, headless, until the hall's level
# code has dealt with guard_01 (44 s of game time; a script of no keys plays
# the hall on the fixed frame clock, so its corpse goes some 1460 frames in).
# At 5 s it hands the guard a fourth station with a look marker: once there
# it turns to the marker (leaf 31, row 57). Then a knock-back throws it, it
# lands and gets up; two hits of 30, each answered by a hit reaction (or the
# walk's flinch when a blow finds it walking), and a
# fatal one take its health from 100 to 70, 40 and 0; wounded (40) it takes
# its second tuning record ("tuning 1"); it dies with a cry, lies dead and
# its corpse goes. The lines come in that order, and the run ends in order.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
export HALCYRA_GFX=record
cd "$work/data"
printf '# She stands where she is born.\n' >"$work/still.input"
HALCYRA_FRAMES=1550 HALCYRA_INPUT="$work/still.input" "$game" 2>"$work/play.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
pattern='^Enemy guard_01 (state: [0-9]+ -> (6|7|8|9|13|15) \(|health |dies, |speaks |corpse gone)'
# Thrown while it stands against the heroine, it bumps her in flight and is
# launched again ("-> 7 (Launch)", "-> 6 (Airborne)"): one flight all the same.
lines=$(grep -E "$pattern" "$work/play.log" | sed -E 's/state: [0-9]+ -> /-> /' | paste -sd'|' |
        sed -E 's/\|Enemy guard_01 -> 7 \(Launch\)\|Enemy guard_01 -> 6 \(Airborne\)//g')
expected="Enemy guard_01 -> 6 (Airborne)|Enemy guard_01 -> 8 (Land)|Enemy guard_01 -> 9 (GetUp)|\
Enemy guard_01 health 70.00|Enemy guard_01 health 40.00|Enemy guard_01 health 0.00|Enemy guard_01 dies, kills 1|\
Enemy guard_01 speaks sound 701|Enemy guard_01 -> 13 (DieDirectional)|Enemy guard_01 -> 15 (Dead)|\
Enemy guard_01 corpse gone"
[ "$lines" = "$expected" ] || { echo "FAIL: guard_01's lines: $lines"; grep "^Enemy guard_01" "$work/play.log"; exit 1; }
# Each of the two blows that leave it standing makes it react: the hit
# reaction, or, when a blow finds it walking, the walk's flinch overlay.
reactions=$(grep -cE "^Enemy guard_01 (state: [0-9]+ -> 10 \(HitReaction\)|overlay: - -> 23 \(Overlay\))" "$work/play.log")
[ "$reactions" -ge 2 ] || { echo "FAIL: guard_01 reacted $reactions times to its two blows"; grep "^Enemy guard_01" "$work/play.log"; exit 1; }
grep -q "^Enemy guard_01: leaf 31 (row 57) at station 3$" "$work/play.log" ||
    { echo "FAIL: guard_01 never turned to its fourth station's look marker"; grep "^Enemy guard_01: leaf" "$work/play.log"; exit 1; }
wounded=$(sed -n '/^Enemy guard_01 health 40.00$/,/^Enemy guard_01 health 0.00$/p' "$work/play.log" | grep -c "^Enemy guard_01: tuning 1$")
[ "$wounded" -eq 1 ] || { echo "FAIL: no \"tuning 1\" between health 40 and 0"; grep "^Enemy guard_01" "$work/play.log"; exit 1; }
echo "guard_01: $lines | leaf 31 at station 3 | tuning 1"
