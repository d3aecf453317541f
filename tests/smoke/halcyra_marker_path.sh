#!/usr/bin/env bash
# Runs the real program on the demo data, headless, until the hall's level
# code has ridden its camera path (four seconds of game time): the camera's
# mode lines show the follow camera (mode 0), the
# path camera (mode 4) entered at the start, and the follow camera again once
# the path is done, the eye then at the path's far end (the hall's
# cinematic scene follows at once); the run ends in order.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
export HALCYRA_GFX=record
cd "$work/data"
# A script of no keys plays the hall on the fixed frame clock: the path's
# four seconds end some 175 frames in.
printf '# She stands where she is born.\n' >"$work/still.input"
HALCYRA_FRAMES=250 HALCYRA_INPUT="$work/still.input" "$game" 2>"$work/play.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
# Repeated lines of one mode (each level start enters the follow camera)
# count once.
modes=$(grep -oE "^camera mode [0-9]+" "$work/play.log" | sed 's/^camera mode //' | uniq | paste -sd' ')
[[ "$modes" == "0 4 0"* ]] || { echo "FAIL: camera modes \"$modes\", expected 0, 4, 0 first"; cat "$work/play.log"; exit 1; }
# The path runs 600 units along x, in the hall's place from x -150 to 450:
# the eye ends there when the follow camera takes over again.
leave_x=$(grep "^camera mode " "$work/play.log" | awk '/^camera mode 4 /{p=1; next} p && /^camera mode 0 /{print; exit}' \
    | sed -E 's/.*eye \(([-0-9.]+) .*/\1/')
awk -v a="$leave_x" 'BEGIN { exit !(a > 440 && a < 460) }' \
    || { echo "FAIL: the eye left the path at x $leave_x, not at its end"; grep "^camera mode" "$work/play.log"; exit 1; }
echo "camera modes $modes; the eye left the path at x $leave_x"
