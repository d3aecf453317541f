#!/usr/bin/env bash
# Runs the real program on the demo data, headless, with the kit's hang
# script started in the yard: she walks to the block, jumps and catches its
# ledge, shimmies along it, and climbs up onto it.
#
# On the wall clock a loaded machine draws few frames and each moves the
# game on further (up to two thirtieths of a second), so the script's walk
# is laid out to end each leg against a wall, and its hang keys hold for
# whatever her states need at any such pace: the shimmy's key is held long
# enough to start it and let go to end it, and the climb key's tap is taken
# whether it is let go before her wait for it runs out or after. The check
# asks for her states in their order from the catch on, and for her height
# once she stands on the block.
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
# Her hang in the log, from the catch (1 -> 54) on: base states by number,
# pushed states as +N, until she stands again (-> 33), then her height there.
hang() {
    awk '
        /^Player state: / {
            if ($3 == "push") { if (open) chain = chain " +" $4; next }
            if ($3 == "pop") next
            from = $3; to = $5
            if (from == 1 && to == 54) { open = 1; chain = "54"; next }
            if (!open) next
            chain = chain " " to
            if (to == 33) {
                z = $0; sub(/.* at \([^,]*, [^,]*, /, "", z); sub(/\).*/, "", z)
                print chain " z " z
                exit
            }
        }' "$work/play.log"
}
passed() {
    local line
    line=$(hang)
    [ "${line% z *}" = "54 +69 +67 +68 +67 +74 33" ] || return 1
    awk -v z="${line##* z }" 'BEGIN { exit !(z >= 235 && z <= 245) }'
}
play_until "$work/play.log" passed env HALCYRA_INPUT=hang.input "$game"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
passed || { echo "FAIL: her hang: $(hang)"; grep -E "^Player (state|at)" "$work/play.log"; exit 1; }
echo "hang: $(hang)"
