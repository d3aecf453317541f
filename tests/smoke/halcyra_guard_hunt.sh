#!/usr/bin/env bash
# Runs the real program on the demo data, headless, with the heroine held
# still where she is born: guard_01 sees her on its rounds, plans a path to
# her ("Enemy guard_01 path: ..."), walks it, strikes at her (state 18) and
# lands a blow ("Enemy guard_01 strikes player", then her health line). A
# quit request ends the run, which exits 0.
#
# On the wall clock the hunt races the hall's level code, whose blows kill
# guard_01 from about 36 s on; when its rounds bring it to her late, it can
# die before it strikes. Such a run says nothing of the hunt, so it is played
# once more; a second one fails. (The frame-clock run of the hall in the
# platform tests checks the hunt without the race.)
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/smoke_setup.sh"
export HALCYRA_GFX=record
unset HALCYRA_FRAMES
printf '# She stands where she is born.\n' >"$work/still.input"
export HALCYRA_INPUT="$work/still.input"
# Her health line after the first strike; other lines (warnings) may come
# between the two.
struck() {
    grep -E "^(Enemy guard_01 strikes player|Player health: )" "$work/play.log" |
        grep -m1 -A1 "^Enemy guard_01 strikes player$" | grep -m1 -E "Player health: [0-9.]+ -> [0-9.]+"
}
cd "$work/data"
for attempt in 1 2; do
    "$game" 2>"$work/play.log" &
    pid=$!
    for _ in $(seq 1 180); do
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || break
        [ -n "$(struck)" ] && break
        grep -q "^Enemy guard_01 dies" "$work/play.log" && break
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    code=$?
    pid=""
    [ "$code" -eq 0 ] || { echo "FAIL: play run exited $code"; cat "$work/play.log"; exit 1; }
    [ -n "$(struck)" ] && break
    grep -q "^Enemy guard_01 dies" "$work/play.log" || break
    echo "run $attempt: guard_01 fell to the level code's blows before it struck"
done
fail() { echo "FAIL: $1"; grep -E "^(Enemy guard_01|Player health)" "$work/play.log"; exit 1; }
# The hunt: after it sees her, a path toward her and the melee.
hunt=$(sed -n '/^Enemy guard_01 sees player at /,$p' "$work/play.log")
grep -qE "^Enemy guard_01 path: [0-9]+ points, [0-9]+ links, length [0-9]+$" <<<"$hunt" || fail "no path line"
grep -qE "^Enemy guard_01 state: [0-9]+ -> 18 \(AttackMelee\)$" <<<"$hunt" || fail "no state 18"
strike=$(struck)
[ -n "$strike" ] || fail "no strike followed by her health line"
echo "guard_01 hunt: $(grep -m1 '^Enemy guard_01 path: ' <<<"$hunt") | strike | $strike"
