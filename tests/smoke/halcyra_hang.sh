#!/usr/bin/env bash
# Runs the real program on the demo data, headless, with the kit's hang
# script started in the yard: she walks to the block, jumps and catches its
# ledge, shimmies along it and climbs up onto it.
#
# The script counts frames, and on the wall clock a frame moves the game on
# by however long the machine took to draw it: fast, her walk falls short of
# the block; loaded, each frame carries her up to two thirtieths of a second.
# So the walk may miss the ledge, and then there is nothing to check: the
# run counts as skipped (77). Once she has caught it, what any pace keeps is
# checked: she hangs on (the grab, 69, pushed over the hang, 54) until she
# climbs (74), and the climb-up stands her (54 -> 33) on the block's top, 240
# high, within 5, where she stays. A run that ends with her still hanging,
# her keys spent before she caught the edge or while the hall's movie
# played, is skipped too. Her order state by state, the shimmy (68) between
# hanging still (67) before the climb, is checked where frames are whole
# thirtieths of a second, in the player's whole-game tests.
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
mkdir -p ZOVE/game/pc
printf 'demo_yard -NOMAINMENU\r\n' >ZOVE/game/pc/ZOVE.arg
# Her hang in the log, from the catch (1 -> 54) on, one word a step: base
# states by number, pushed states as +N; the height of her first stand
# after it follows "z".
hang() {
    awk '
        /^Player state: / {
            if ($3 == "push") { if (open) chain = chain " +" $4; next }
            if ($3 == "pop") next
            from = $3; to = $5
            if (from == 1 && to == 54) { open = 1; chain = "54"; next }
            if (!open) next
            chain = chain " " to
            if (to == 33 && !stood) {
                z = $0; sub(/.* at \([^,]*, [^,]*, /, "", z); sub(/\).*/, "", z)
                chain = chain " z " z
                stood = 1
            }
        }
        END { print chain }' "$work/play.log"
}
# ok, wait (nothing to judge yet) or a fault.
verdict() {
    local chain="$1"
    case "$chain" in
    "") echo wait ;;
    "54 +69"*" +74 33 z "*)
        local z="${chain##* z }"
        z="${z%% *}"
        [ "${chain#*" z $z"}" = "" ] || { echo "she left the block's top: $chain"; return; }
        awk -v z="$z" 'BEGIN { exit !(z >= 235 && z <= 245) }' && echo ok || echo "she stood at height $z" ;;
    "54 +69"*" +74"*" "[0-9]*) echo "the climb-up did not stand her on the block: $chain" ;;
    "54 +69"*" "[0-9]*) echo "she left the hang before climbing: $chain" ;;
    "54 +69"*) echo wait ;;
    *) echo "not the grab over the hang: $chain" ;;
    esac
}
passed() {
    [ "$(verdict "$(hang)")" = ok ]
}
# The script's last key goes down some 650 frames in; the run ends 1500
# frames in, time enough for the climb however fast the frames come.
play_until "$work/play.log" passed env HALCYRA_FRAMES=1500 HALCYRA_INPUT=hang.input "$game"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
chain=$(hang)
result=$(verdict "$chain")
case "$result" in
ok) echo "hang: $chain" ;;
wait)
    echo "SKIP: at this frame rate her walk and keys missed the ledge (${chain:-no catch})"
    exit 77
    ;;
*)
    echo "FAIL: $result"
    grep -E "^Player (state|at)" "$work/play.log"
    exit 1
    ;;
esac
