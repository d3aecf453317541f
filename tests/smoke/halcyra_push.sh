#!/usr/bin/env bash
# Runs the real program on the demo data, headless, started in the yard with
# the push script: she takes hold of the crate by its handle and later leaves
# it. Game time runs with the clock, so how far she walks and pulls, and
# when the crate first settles, depend on the machine's speed and load; what
# every run shows is checked: her reach offering the crate's handle, then a
# hold taken (33 -> 60 with its start state 99 over it) and given up again
# (60 left), the crate at rest at some time, and a run that ends by itself.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
cd "$work/data"
mkdir -p ZOVE/game/pc
printf 'demo_yard -NOMAINMENU\r\n' >ZOVE/game/pc/ZOVE.arg
# The script is over by frame 190 of play; loading comes first and takes a
# varying number of frames, so the run is given many more, and a bound of
# five minutes ends a run that hangs.
HALCYRA_GFX=record HALCYRA_INPUT="$work/data/push.input" HALCYRA_FRAMES=600 "$game" 2>"$work/play.log" &
pid=$!
for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
code=$?
pid=""
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; tail -50 "$work/play.log"; exit 1; }
grep -q "^Physics rest: pushcrate at " "$work/play.log" || { echo "FAIL: the crate never came to rest"; exit 1; }
# Her reach may offer the handle again while she holds it, and a press of E
# may start a hold that is refused at once (33 -> 60 -> 33): the hold that
# counts is the one with its start state over it.
states=$(grep -E '^Player state: (33 -> 60|push 99|60 -> [0-9]+) ' "$work/play.log" |
         sed -E 's/^Player state: ([^(]*[^ (]) .*/\1/; s/^60 -> [0-9]+$/60 -> left/' | paste -sd'|')
[[ "|$states|" == *"|33 -> 60|push 99|60 -> left|"* ]] ||
    { echo "FAIL: no hold taken and given up: $states"; grep -E "^Player (reach|state)" "$work/play.log" | head -40; exit 1; }
reach=$(grep -n -m1 "^Player reach: slot 27 pushcrate " "$work/play.log" | cut -d: -f1)
hold=$(grep -n -m1 "^Player state: push 99 " "$work/play.log" | cut -d: -f1)
[ -n "$reach" ] && [ "$reach" -lt "$hold" ] ||
    { echo "FAIL: her reach did not offer the crate's handle before the hold"; grep -E "^Player (reach|state)" "$work/play.log" | head -40; exit 1; }
echo "push: $states"
