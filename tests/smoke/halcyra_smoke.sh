#!/usr/bin/env bash
# Runs the real program on the demo data: a headless run of a few frames shuts
# down in order and keeps the user's settings, a longer one loads the start
# unit and plays before it quits, a second start while one runs
# exits 1 and leaves the first one running until it is told to quit, an
# archive part that is not a regular file ends start-up with a message, and
# saves and profiles of the data kit named on the command line are taken
# over while other files are refused, the data kit makes the folder it writes
# into, and a bad script of input is reported and not played.
set -uo pipefail
game="$1"
demo="$2"
savekit="$3"
work="$(mktemp -d)"
first=""
takeover=""
trap 'kill $first $takeover 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
source "$(dirname "$0")/until_play.sh"
# OpenGL (headless through EGL) unless a run names the recording device.
unset HALCYRA_GFX
cd "$work/data"
fail=0

HALCYRA_FRAMES=3 "$game" 2>"$work/first.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: headless run exited $code"; fail=1; }
# The shell's steps appear in this order.
expected="start|archive open|SKU: PC-W|device manager created|window and device up|main loop|main loop ended|shut down"
# The first start has no settings: the setup dialog (headless) accepts what
# it shows, and the device is made for the window.
grep -q "Setup dialog: no display; the settings it shows are accepted" "$work/first.log" || { echo "FAIL: no setup dialog on the first start"; cat "$work/first.log"; fail=1; }
grep -qE '^Device: adapter "Offscreen display", mode 1024x768 at 60 Hz, full screen, renderer ".+"$' "$work/first.log" \
    || { echo "FAIL: no device line"; cat "$work/first.log"; fail=1; }
order=$(grep -oE "Shell: (start|archive open|device manager created|window and device up|main loop ended|main loop|shut down)|SKU: PC-W" "$work/first.log" \
        | sed 's/^Shell: //' | paste -sd'|')
[ "$order" = "$expected" ] || { echo "FAIL: start-up order: $order"; cat "$work/first.log"; fail=1; }
settings="$work/config/Ostrevane/Orvanta Halcyra/settings.ini"
[ -f "$settings" ] || { echo "FAIL: no settings written"; fail=1; }

# The settings the dialog accepted are used at the next start, without it.
HALCYRA_FRAMES=2 "$game" 2>"$work/second-start.log" || { echo "FAIL: second start exited $?"; fail=1; }
grep -q "Setup dialog" "$work/second-start.log" && { echo "FAIL: the dialog ran again"; cat "$work/second-start.log"; fail=1; }
grep -q "Shell: settings loaded" "$work/second-start.log" || { echo "FAIL: settings not usable"; cat "$work/second-start.log"; fail=1; }

# The recording device runs the same program without OpenGL; its adapter is
# another, so the dialog runs once more.
HALCYRA_GFX=record until_play "$work/record.log" "$game"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: run on the recording device exited $code"; cat "$work/record.log"; fail=1; }
grep -q '^Device: adapter "Recording display"' "$work/record.log" || { echo "FAIL: no recording device"; cat "$work/record.log"; fail=1; }
grep -q "Main loop: state 1" "$work/record.log" || { echo "FAIL: no play on the recording device"; cat "$work/record.log"; fail=1; }

# The argument file starts the hall without the front end: the level loads
# (main state 2), play runs (main state 1), and the run ends in order.
until_play "$work/play.log" "$game"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; fail=1; }
states=$(grep -oE "Main loop: state [0-9]+" "$work/play.log" | sed 's/Main loop: state //' | paste -sd' ')
[ "$states" = "2 1" ] || { echo "FAIL: main states \"$states\", expected \"2 1\""; cat "$work/play.log"; fail=1; }
grep -q 'Argument file: start unit "demo_hall"' "$work/play.log" || { echo "FAIL: no start unit"; fail=1; }
tail -n 1 "$work/play.log" | grep -q "Shell: shut down" || { echo "FAIL: play run did not shut down last"; cat "$work/play.log"; fail=1; }
# A normal start reads the demo's force-feedback library.
grep -q "padshocklib" "$work/play.log" && { echo "FAIL: the force-feedback library was not read"; cat "$work/play.log"; fail=1; }
# The units' textures go into texture slots.
grep -qE '^Unit textures: demo_hall, [0-9]+ texture slots in use$' "$work/play.log" \
    || { echo "FAIL: no texture slots for the hall"; cat "$work/play.log"; fail=1; }

# The last picture of play is written as a PNG.
HALCYRA_SCREENSHOT="$work/shot.png" until_play "$work/shot.log" "$game" \
    || { echo "FAIL: screenshot run exited $?"; cat "$work/shot.log"; fail=1; }
grep -qF "Screenshot: 1024x768 written to $work/shot.png" "$work/shot.log" \
    || { echo "FAIL: no screenshot line"; cat "$work/shot.log"; fail=1; }
[ "$(head -c 8 "$work/shot.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
    || { echo "FAIL: the screenshot is no PNG"; fail=1; }

# The user's choices, none of them a default, survive a run.
choices="MouseSensitivity = 17|MusicVolume = 40|SfxVolume = 50|VoVolume = 60|Hints = 0|Vibration = 1|Widescreen = 1|\
CombatMode = 1|CameraXInverted = -1|CameraYInverted = 1|AimXInverted = -1|AimYInverted = 1|Language = 3|SubtitleLanguage = 2"
IFS='|' read -ra choice_lines <<<"$choices"
for line in "${choice_lines[@]}"; do
    name="${line%% = *}"
    sed -i "/^$name = /d" "$settings"
    sed -i "s/^\[CurrentUser\]\$/[CurrentUser]\n$line/" "$settings"
done
check_choices() {
    for line in "${choice_lines[@]}"; do
        grep -qx "$line" "$settings" || { echo "FAIL: after $1 the settings lost \"$line\""; cat "$settings"; fail=1; return; }
    done
}
HALCYRA_FRAMES=3 "$game" 2>"$work/choices.log" || { echo "FAIL: run with the user's choices exited $?"; cat "$work/choices.log"; fail=1; }
check_choices "a normal run"

"$game" 2>"$work/running.log" &
first=$!
for _ in $(seq 100); do
    grep -q "Shell: main loop" "$work/running.log" && break
    sleep 0.1
done
"$game" 2>"$work/second.log"
code=$?
[ "$code" -eq 1 ] || { echo "FAIL: second instance exited $code"; cat "$work/second.log"; fail=1; }
kill -0 "$first" 2>/dev/null || { echo "FAIL: the first instance ended"; fail=1; }
kill -TERM "$first"
wait "$first"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: first instance exited $code after the quit request"; fail=1; }
grep -q "Shell: shut down" "$work/running.log" || { echo "FAIL: no orderly shut-down"; cat "$work/running.log"; fail=1; }
check_choices "a quit request"

# A part that is a pipe is refused at once instead of waiting for a writer.
mv BIGFILE.000 BIGFILE.000.kept
mkfifo BIGFILE.000
timeout 20 "$game" 2>"$work/pipe.log"
code=$?
[ "$code" -eq 3 ] || { echo "FAIL: start on a pipe for an archive part exited $code"; cat "$work/pipe.log"; fail=1; }
grep -qzF $'Unable to open bigfile BIGFILE.DAT!\nBIGFILE.000: not a regular file' "$work/pipe.log" \
    || { echo "FAIL: no message for a pipe for an archive part"; cat "$work/pipe.log"; fail=1; }
rm BIGFILE.000
mv BIGFILE.000.kept BIGFILE.000

# Saves and profiles named on the command line, in the documents folder of
# this run: a file that is not a whole save of ours, or that lies outside a
# profile's folder, ends the start with code 4; a profile of ours is taken.
profile="$work/documents/Pelloran/Orvanta - Halcyra/Tester"
"$savekit" profile "$profile" && "$savekit" save "$profile/Slot 1.ZOVSave" || { echo "FAIL: the save kit"; fail=1; }
head -c 100864 /dev/zero >"$profile/Foreign.ZOVSave"
cp "$profile/Slot 1.ZOVSave" "$work/Loose.ZOVSave"
for refused in "-SAVEGAME|$profile/Foreign.ZOVSave" "-SAVEGAME|$work/Loose.ZOVSave" "-PROFILE|$profile/Slot 1.ZOVSave"; do
    HALCYRA_FRAMES=3 "$game" "${refused%%|*}" "${refused#*|}" 2>"$work/refused.log"
    code=$?
    [ "$code" -eq 4 ] || { echo "FAIL: $refused exited $code"; cat "$work/refused.log"; fail=1; }
done
HALCYRA_FRAMES=45 "$game" -PROFILE "$profile/Profile.ZOVProfile" 2>"$work/profile.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: a profile of ours exited $code"; cat "$work/profile.log"; fail=1; }
grep -q 'Save manager: the command line names the profile "Tester"' "$work/profile.log" \
    || { echo "FAIL: the profile was not taken"; cat "$work/profile.log"; fail=1; }

# With the front end, the save named is offered when the front end starts
# and play starts from it; the demo carries the movies its splash chain
# plays. The data kit makes the folder it writes into.
"$demo" --front-end "$work/front" || { echo "FAIL: demo data with the front end"; fail=1; }
(cd "$work/front" && exec env HALCYRA_GFX=record "$game" -SAVEGAME "$profile/Slot 1.ZOVSave") 2>"$work/takeover.log" &
takeover=$!
for _ in $(seq 600); do
    grep -q "Main loop: state 1" "$work/takeover.log" && break
    kill -0 "$takeover" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$takeover" 2>/dev/null
wait "$takeover"
code=$?
takeover=""
[ "$code" -eq 0 ] || { echo "FAIL: the run on a save exited $code"; cat "$work/takeover.log"; fail=1; }
sequence=$(grep -oE 'Save manager: (the command line names the save "Slot 1"|profile "Tester"|play starts at unit "demo_hall")|Main loop: state [12]' \
           "$work/takeover.log" | paste -sd'|')
expected='Save manager: the command line names the save "Slot 1"|Save manager: profile "Tester"|Save manager: play starts at unit "demo_hall"|Main loop: state 2|Main loop: state 1'
[ "$sequence" = "$expected" ] || { echo "FAIL: the save was not taken over: $sequence"; cat "$work/takeover.log"; fail=1; }
grep -q "cannot be played" "$work/takeover.log" && { echo "FAIL: a movie of the front end is missing"; cat "$work/takeover.log"; fail=1; }
# A folder the kit cannot make is refused with the reason.
touch "$work/plain"
"$demo" "$work/plain/data" 2>"$work/demo-refused.log" && { echo "FAIL: demo data under a plain file"; fail=1; }
grep -q "halcyra-demo-data: cannot create the folder $work/plain/data: " "$work/demo-refused.log" \
    || { echo "FAIL: no reason for a folder that cannot be made"; cat "$work/demo-refused.log"; fail=1; }

# A script of input that cannot be read, or has a bad line, is not played:
# standard error says why, naming each bad line, and the run goes on.
printf '3 key-down Escape\n4 press Escape\n5 key-up Escape\n6 mouse-move 10\n' >"$work/input.txt"
HALCYRA_GFX=record HALCYRA_INPUT="$work/input.txt" HALCYRA_FRAMES=5 "$game" 2>"$work/input.log" \
    || { echo "FAIL: the run with a bad input script exited $?"; cat "$work/input.log"; fail=1; }
grep -qF "HALCYRA_INPUT: $work/input.txt is not played:" "$work/input.log" \
    && grep -q "^line 2: unknown verb" "$work/input.log" && grep -q "^line 4: mouse-move needs two whole numbers" "$work/input.log" \
    || { echo "FAIL: the bad input script was not reported"; cat "$work/input.log"; fail=1; }
HALCYRA_GFX=record HALCYRA_INPUT="$work/no-such-script" HALCYRA_FRAMES=5 "$game" 2>"$work/no-input.log" \
    || { echo "FAIL: the run with a missing input script exited $?"; cat "$work/no-input.log"; fail=1; }
grep -qF "HALCYRA_INPUT: cannot read $work/no-such-script: No such file or directory" "$work/no-input.log" \
    || { echo "FAIL: the missing input script was not reported"; cat "$work/no-input.log"; fail=1; }

[ "$fail" -eq 0 ] && echo "halcyra smoke: passed"
exit "$fail"
