#!/usr/bin/env bash
# Runs the real program on the demo data in the environments a careless user
# gives it: standard error closed early, few file handles, a display that
# does not answer, a home folder that does not exist, a settings file far
# larger than any the game writes, switch-like and case-twin folder names
# in the paths of saved games, an argument file in the working folder, and
# saves of units the data does and does not hold. Each run ends cleanly.
set -uo pipefail
game="$1"
demo="$2"
savekit="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/front" "$work/config" "$work/run" "$work/documents"
"$demo" "$work/data" >/dev/null || { echo "FAIL: demo data"; exit 1; }
"$demo" --front-end "$work/front" >/dev/null || { echo "FAIL: demo data with the front end"; exit 1; }
source "$(dirname "$0")/until_play.sh"
export HALCYRA_HEADLESS=1 HALCYRA_GFX=record XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
    XDG_DOCUMENTS_DIR="$work/documents"
cd "$work/data"
fail=0
check() {  # what, log file, expected code, code, pattern (may be empty)
    if [ "$4" -ne "$3" ] || { [ -n "$5" ] && ! grep -qE -- "$5" "$2"; }; then
        echo "FAIL: $1: exited $4 (expected $3)"; cat "$2"; fail=1
    fi
}

# Standard error read by a program that stops after the first line.
HALCYRA_FRAMES=3 "$game" 2>&1 | head -1 >/dev/null
code=${PIPESTATUS[0]}
[ "$code" -eq 0 ] || { echo "FAIL: with standard error closed early the game exited $code"; fail=1; }

# Fewer file handles than the game needs, with only the standard streams
# open, as from a shell.
for limit in 5 8; do
    (for fd in $(ls "/proc/$BASHPID/fd"); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
     ulimit -n "$limit"; HALCYRA_FRAMES=3 exec "$game") 2>"$work/limit.log"
    check "a limit of $limit open files" "$work/limit.log" 3 $? "only $limit files"
done

# A display that nobody answers, without the headless switch.
display=4747
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
(unset HALCYRA_HEADLESS HALCYRA_GFX WAYLAND_DISPLAY; DISPLAY=":$display" HALCYRA_FRAMES=3 exec timeout 60 "$game") \
    2>"$work/display.log"
check "an unreachable display" "$work/display.log" 5 $? "DISPLAY=:$display"

# A home folder that does not exist: one warning, and play without saves.
(unset XDG_DOCUMENTS_DIR; HOME=/nonexistent until_play "$work/home.log" "$game")
check "a home folder that does not exist" "$work/home.log" 0 $? "Main loop: state 1"
[ "$(grep -c "saved-games folder" "$work/home.log")" -eq 1 ] || { echo "FAIL: not one warning of the saved-games folder"; cat "$work/home.log"; fail=1; }

# A settings file of 1 GB, mostly NUL bytes after a valid head: not read, not
# written over.
settings="$work/big/Ostrevane/Orvanta Halcyra/settings.ini"
mkdir -p "$(dirname "$settings")"
printf '[CurrentUser]\nHints = 0\n' >"$settings"
truncate -s 1G "$settings"
before=$(md5sum <"$settings" | head -c 32)
XDG_CONFIG_HOME="$work/big" HALCYRA_FRAMES=45 "$game" 2>"$work/big.log"
check "a settings file of 1 GB" "$work/big.log" 0 $? "is not read"
[ "$(md5sum <"$settings" | head -c 32)" = "$before" ] || { echo "FAIL: the large settings file was written over"; fail=1; }

# Chapters from the command line outside every chapter table.
HALCYRA_FRAMES=10 "$game" -nomainmenu -chapter -2147483648 2>"$work/chapter.log"
check "-chapter -2147483648" "$work/chapter.log" 0 $? "takes a whole number"

# The argument file on disk is read from the working folder before the
# archive's.
mkdir -p "$work/here/ZOVE/game/pc"
cp "$work/data/BIGFILE."* "$work/here/"
printf 'demo_yard -NOMAINMENU\r\n' >"$work/here/ZOVE/game/pc/ZOVE.arg"
(cd "$work/here" && HALCYRA_FRAMES=10 exec "$game") 2>"$work/argfile.log"
check "an argument file in the working folder" "$work/argfile.log" 0 $? 'Argument file: start unit "demo_yard"'

# Saved games: profile folders named like switches or differing only in
# case, a save named like a switch, a save of a unit the data lacks and one
# of the demo's second unit.
games="$work/documents/Pelloran/Orvanta - Halcyra"
for profile in "x-setup" "a-PROFILE-b" "Tester" "tester"; do
    "$savekit" profile "$games/$profile" && "$savekit" save "$games/$profile/Slot 1.ZOVSave" \
        || { echo "FAIL: the save kit"; fail=1; }
done
"$savekit" save "$games/tester/-setup.ZOVSave" && "$savekit" save "$games/tester/Lost.ZOVSave" nosuchunit \
    && "$savekit" save "$games/tester/Yard.ZOVSave" demo_yard || { echo "FAIL: the save kit"; fail=1; }
for named in "x-setup/Slot 1" "a-PROFILE-b/Slot 1" "tester/-setup"; do
    HALCYRA_FRAMES=3 "$game" -SAVEGAME "$games/$named.ZOVSave" 2>"$work/named.log"
    check "-SAVEGAME $named" "$work/named.log" 0 $? "Shell: main loop"
done
HALCYRA_FRAMES=3 "$game" -SAVEGAME "$games/Tester/Slot 1.ZOVSave" 2>"$work/case.log"
check "-SAVEGAME of one of two case twins" "$work/case.log" 0 $? 'the save "Slot 1" of profile "Tester"'
HALCYRA_FRAMES=3 "$game" -SAVEGAME "$games/TESTER/Slot 1.ZOVSave" 2>"$work/ambiguous.log"
check "-SAVEGAME matching two folders when case is ignored" "$work/ambiguous.log" 4 $? "several files match"

"$savekit" save "$games/tester/autosave.ZOVSave" || { echo "FAIL: the save kit"; fail=1; }
autosave=$(md5sum <"$games/tester/autosave.ZOVSave" | head -c 32)
HALCYRA_FRAMES=45 "$game" -SAVEGAME "$games/tester/Lost.ZOVSave" 2>"$work/lost.log"
check "a save of a unit the data lacks" "$work/lost.log" 4 $? '"nosuchunit", which the data does not hold'
[ "$(md5sum <"$games/tester/autosave.ZOVSave" | head -c 32)" = "$autosave" ] || { echo "FAIL: the autosave changed"; fail=1; }
until_play "$work/after.log" "$game"
check "a plain start after the refused save" "$work/after.log" 0 $? "Main loop: state 1"

# The front end takes the named save's profile and asks whether to load it
# over the profile's autosave; Return answers yes and play starts in the
# yard. The frames run as fast as the machine allows, so the question comes
# at no fixed frame: Return is pressed every tenth frame, which does nothing
# before the question.
for frame in $(seq 10 10 100000); do printf '%d key-down Return\n%d key-up Return\n' "$frame" $((frame + 1)); done \
    >"$work/returns.txt"
(cd "$work/front" && HALCYRA_INPUT="$work/returns.txt" exec "$game" -SAVEGAME "$games/tester/Yard.ZOVSave") \
    2>"$work/yard.log" &
yard=$!
for _ in $(seq 1200); do
    grep -q "Main loop: state 1" "$work/yard.log" && break
    kill -0 "$yard" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$yard" 2>/dev/null
wait "$yard"
check "a save of the demo's second unit" "$work/yard.log" 0 $? 'play starts at unit "demo_yard"'
grep -q "Main loop: state 1" "$work/yard.log" || { echo "FAIL: the yard's save did not start play"; cat "$work/yard.log"; fail=1; }

[ "$fail" -eq 0 ] && echo "halcyra odd environments: passed"
exit "$fail"
