#!/usr/bin/env bash
# Runs the real program on the demo data, headless on OpenGL, and asks it to
# quit: SIGTERM and SIGINT in the hall's play and SIGTERM in the yard while
# the swim script dives end it within 5 s with code 0 after its orderly
# shut-down; a frame that never ends (HALCYRA_HANG_FRAME, a present that
# never returns) does not hold it either: it ends within 5 s with code 0,
# saying the game did not come back, and leaves the settings as they were,
# with no temporary of a half-written file beside them.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
pid=""
trap 'kill -KILL $pid 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
unset HALCYRA_GFX HALCYRA_FRAMES
cd "$work/data"
fail=0
settings_folder="$work/config/Ostrevane/Orvanta Halcyra"

# A first start writes the settings.
HALCYRA_FRAMES=3 "$game" 2>"$work/first.log" || { echo "FAIL: first start exited $?"; cat "$work/first.log"; exit 1; }

# `quit_when NAME SIGNAL PATTERN [ENV...]`: starts the game with the
# environment given, waits (five minutes at most) until its log shows the
# pattern, sends the signal and expects it gone within 5 s with code 0.
quit_when() {
    local name="$1" signal="$2" pattern="$3"
    shift 3
    local log="$work/$name.log"
    env "$@" "$game" 2>"$log" &
    pid=$!
    for _ in $(seq 3000); do
        grep -q -- "$pattern" "$log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q -- "$pattern" "$log" || { echo "FAIL: $name: never showed \"$pattern\""; tail -n 20 "$log"; fail=1; }
    local start
    start=$(date +%s%N)
    kill "-$signal" "$pid" 2>/dev/null
    local ended=0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    if [ "$ended" -eq 0 ]; then
        echo "FAIL: $name: still running 5 s after SIG$signal"
        tail -n 20 "$log"
        kill -KILL "$pid"
        wait "$pid"
        fail=1
        return
    fi
    wait "$pid"
    local code=$?
    pid=""
    echo "$name: SIG$signal ended the run in $((($(date +%s%N) - start) / 1000000)) ms"
    [ "$code" -eq 0 ] || { echo "FAIL: $name: exited $code"; tail -n 20 "$log"; fail=1; }
}

quit_when hall-term TERM "Main loop: state 1"
tail -n 1 "$work/hall-term.log" | grep -q "Shell: shut down" \
    || { echo "FAIL: the hall's SIGTERM did not shut down in order"; tail -n 5 "$work/hall-term.log"; fail=1; }
quit_when hall-int INT "Main loop: state 1"
tail -n 1 "$work/hall-int.log" | grep -q "Shell: shut down" \
    || { echo "FAIL: the hall's SIGINT did not shut down in order"; tail -n 5 "$work/hall-int.log"; fail=1; }

# The yard, where her dive was followed by frames that never ended.
mkdir -p ZOVE/game/pc
printf 'demo_yard -NOMAINMENU\r\n' >ZOVE/game/pc/ZOVE.arg
quit_when yard-dive TERM "Player state: 17 -> 18" HALCYRA_INPUT=swim.input
tail -n 1 "$work/yard-dive.log" | grep -q "Shell: shut down" \
    || { echo "FAIL: the yard's SIGTERM did not shut down in order"; tail -n 5 "$work/yard-dive.log"; fail=1; }

# A present that never returns.
settings_before="$(md5sum <"$settings_folder/settings.ini")"
quit_when stuck TERM "never returns (HALCYRA_HANG_FRAME)" HALCYRA_HANG_FRAME=150
grep -q "Shell: the game did not come back within 4 s of the request to quit; it ends now" "$work/stuck.log" \
    || { echo "FAIL: the stuck run did not say why it ended"; tail -n 5 "$work/stuck.log"; fail=1; }
grep -q "Shell: shut down" "$work/stuck.log" && { echo "FAIL: the stuck run shut down after all"; fail=1; }
[ "$(md5sum <"$settings_folder/settings.ini")" = "$settings_before" ] || { echo "FAIL: the settings changed"; fail=1; }
# Files are written whole under a temporary name and renamed: none is left.
leftovers=$(find "$work/config" "$work/documents" -type f \( -name 'settings.ini.*' -o -name '.*' \))
[ -z "$leftovers" ] || { echo "FAIL: temporaries left: $leftovers"; fail=1; }

[ "$fail" -eq 0 ] && echo "halcyra quit: passed"
exit "$fail"
