#!/usr/bin/env bash
# halcyra_script.sh GAME DEMO_KIT GUIDE NAME
#
# Runs the real program on one of the data kit's scripts of input, as the
# guide (docs/demo.md) tells a person to: a fresh demo folder written by the
# kit (started in the script's unit), fresh folders for settings, run files
# and documents, headless on the recording device, HALCYRA_INPUT=NAME.input
# and the guide's HALCYRA_FRAMES. A scripted run plays on the fixed 30 Hz
# frame clock, so the run is the same on every machine. Then it checks the
# lines the guide promises for the script, from its block
#
#   ```checks NAME.input UNIT FRAMES [expected-to-fail]
#   Player state: 33 -> 37 (PlayerStateJumpTakeoff) at (200.0, -50.0, 0.0) heading *
#   !Player at: (*, *, [-100000..-5])
#   ```
#
# Each line is a whole line of standard error, and they must come in this
# order (other lines may come between). In a line, * stands for any text and
# [LO..HI] for a number from LO to HI; a line starting with ! must not come
# at all. A block marked expected-to-fail shows a fault that is being mended
# elsewhere: its failure is reported and passes, and once it passes the run
# fails, asking for the mark to go.
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: halcyra_script.sh GAME DEMO_KIT GUIDE NAME"; exit 2; }
# The run happens in a folder of its own: the paths are taken whole first.
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
game="$(absolute "$1")"
demo="$(absolute "$2")"
guide="$3"
name="$4"

# The script's block of the guide: its header words, then its lines.
header=""
checks=()
in_block=0
while IFS= read -r line; do
    if [ "$in_block" -eq 1 ]; then
        [ "$line" = '```' ] && break
        checks+=("$line")
    elif [[ "$line" == '```checks '"$name.input "* ]]; then
        header="${line#'```checks '}"
        in_block=1
    fi
done <"$guide"
[ -n "$header" ] || { echo "FAIL: $guide has no checks block for $name.input"; exit 1; }
read -r _ unit frames mark <<<"$header"
expected_to_fail=0
[ "${mark:-}" = "expected-to-fail" ] && expected_to_fail=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
demo_options=(--start "$unit")
source "$(dirname "$0")/smoke_setup.sh"
cd "$work/data"
export HALCYRA_GFX=record
unset HALCYRA_WALL_CLOCK
# A run that never ends is a fault of its own; the bound is far beyond any
# script's frames on a loaded machine.
HALCYRA_FRAMES="$frames" HALCYRA_INPUT="$name.input" timeout 600 "$game" 2>"$work/play.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: $name.input: the run exited $code"; tail -40 "$work/play.log"; exit 1; }
mapfile -t log <"$work/play.log"

# A check line as an anchored extended regular expression; the numbers that
# [LO..HI] take are its groups, their bounds in ranges.
ranges=()
to_regex() {
    local rest="$1" out="" token before
    ranges=()
    while [[ $rest =~ \[(-?[0-9]+(\.[0-9]+)?)\.\.(-?[0-9]+(\.[0-9]+)?)\] ]]; do
        token="${BASH_REMATCH[0]}"
        ranges+=("${BASH_REMATCH[1]} ${BASH_REMATCH[3]}")
        before="${rest%%"$token"*}"
        out+="$(literal "$before")(-?[0-9]+(\.[0-9]+)?)"
        rest="${rest#*"$token"}"
    done
    regex="^$out$(literal "$rest")\$"
}
literal() {
    printf '%s' "$1" | sed -e 's/[][\.^$+?(){}|/]/\\&/g' -e 's/\*/.*/g'
}
# Whether a log line matches the regex and its numbers lie in their ranges.
matches() {
    [[ $1 =~ $regex ]] || return 1
    [ ${#ranges[@]} -eq 0 ] && return 0
    local values=() i group=1
    for ((i = 0; i < ${#ranges[@]}; ++i)); do
        values+=("${BASH_REMATCH[$group]} ${ranges[$i]}")
        group=$((group + 2))
    done
    printf '%s\n' "${values[@]}" | awk '{ if ($1 < $2 || $1 > $3) bad = 1 } END { exit bad }'
}
# The lines of the log that begin as the check does, to show what came.
nearby() {
    local prefix="${1#!}"
    prefix="${prefix%%:*}"
    grep -F -- "$prefix" "$work/play.log" | head -40
}

fault=""
at=0
for check in "${checks[@]}"; do
    [ -z "$check" ] && continue
    if [[ "$check" == '!'* ]]; then
        to_regex "${check#!}"
        for line in "${log[@]}"; do
            if matches "$line"; then
                fault="a line that must not come: \"$line\" (${check})"
                break
            fi
        done
    else
        to_regex "$check"
        found=0
        while [ "$at" -lt "${#log[@]}" ]; do
            line="${log[$at]}"
            at=$((at + 1))
            if matches "$line"; then
                found=1
                break
            fi
        done
        [ "$found" -eq 1 ] || fault="no line \"$check\" in turn"
    fi
    if [ -n "$fault" ]; then
        break
    fi
done

if [ -z "$fault" ]; then
    if [ "$expected_to_fail" -eq 1 ]; then
        echo "FAIL: $name.input now shows every promised line: remove expected-to-fail from its checks in the guide"
        exit 1
    fi
    echo "$name.input: ${#checks[@]} lines as promised"
    exit 0
fi
if [ "$expected_to_fail" -eq 1 ]; then
    echo "expected to fail: $name.input: $fault"
    exit 0
fi
echo "FAIL: $name.input: $fault"
nearby "$check"
exit 1
