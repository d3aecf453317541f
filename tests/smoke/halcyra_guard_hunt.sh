#!/usr/bin/env bash
# Runs the real program on the demo data, headless, with the heroine held
# still where she is born: guard_01 sees her on its rounds, plans a path to
# her ("Enemy guard_01 path: ..."), walks it, strikes at her (state 18) and
# lands a blow ("Enemy guard_01 strikes player", then her health line). A
# script of no keys plays the hall on the fixed frame clock, so the hunt
# comes at the same frame on every machine (the blow some 610 frames in),
# well before the hall's level code takes the guard on.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
export HALCYRA_GFX=record
printf '# She stands where she is born.\n' >"$work/still.input"
export HALCYRA_INPUT="$work/still.input"
# Her health line after the first strike; other lines (warnings) may come
# between the two.
struck() {
    grep -E "^(Enemy guard_01 strikes player|Player health: )" "$work/play.log" |
        grep -m1 -A1 "^Enemy guard_01 strikes player$" | grep -m1 -E "Player health: [0-9.]+ -> [0-9.]+"
}
cd "$work/data"
HALCYRA_FRAMES=700 "$game" 2>"$work/play.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
fail() { echo "FAIL: $1"; grep -E "^(Enemy guard_01|Player health)" "$work/play.log"; exit 1; }
# The hunt: after it sees her, a path toward her and the melee.
hunt=$(sed -n '/^Enemy guard_01 sees player at /,$p' "$work/play.log")
grep -qE "^Enemy guard_01 path: [0-9]+ points, [0-9]+ links, length [0-9]+$" <<<"$hunt" || fail "no path line"
grep -qE "^Enemy guard_01 state: [0-9]+ -> 18 \(AttackMelee\)$" <<<"$hunt" || fail "no state 18"
strike=$(struck)
[ -n "$strike" ] || fail "no strike followed by her health line"
echo "guard_01 hunt: $(grep -m1 '^Enemy guard_01 path: ' <<<"$hunt") | strike | $strike"
