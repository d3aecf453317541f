#!/usr/bin/env bash
# halcyra_random_input.sh GAME DEMO_KIT RANDOM_INPUT [FRAMES [SEED...]]
#
# Plays the real program on seeded random input (RANDOM_INPUT writes the
# script of a seed: holds, taps, bursts, pause-menu walks, pad buttons and
# mouse moves, then 450 frames without input), each seed started once in the
# hall and once in the yard, headless on the recording device and the fixed
# frame clock, so that a seed plays the same on every machine. Each run must
# end as it was told to (exit 0), and its standard error must show:
#   - no warning (but the one of a first start in a fresh settings folder,
#     that it has no settings file yet), and no animation a character asks
#     for missing from its table;
#   - no number that is not a number ("nan", "inf");
#   - no position of hers outside the units (a coordinate beyond 20000, or
#     below the general data's kill height of -600);
#   - her state at the end, after the frames without input, one that lasts
#     without input: standing (33), in water (17, 18, 21), hanging from a
#     ledge, pole, ladder or rope (54, 55, 56, 59), holding a crate (60, 61)
#     or at a turret's controls (44); a use, a drop or a landing that never
#     ends leaves her elsewhere.
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: halcyra_random_input.sh GAME DEMO_KIT RANDOM_INPUT [FRAMES [SEED...]]"; exit 2; }
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
game="$(absolute "$1")"
demo="$(absolute "$2")"
random_input="$(absolute "$3")"
frames="${4:-1500}"
shift $(($# < 4 ? $# : 4))
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2)

failed=0
for seed in "${seeds[@]}"; do
    for unit in demo_hall demo_yard; do
        work="$(mktemp -d)"
        demo_options=(--start "$unit")
        source "$(dirname "$0")/smoke_setup.sh"
        "$random_input" "$seed" "$frames" >"$work/data/random.input" || { echo "FAIL: no script for seed $seed"; exit 1; }
        (cd "$work/data" && HALCYRA_GFX=record HALCYRA_FRAMES="$frames" HALCYRA_INPUT=random.input \
            timeout 900 "$game" 2>"$work/play.log")
        code=$?
        problems=()
        [ "$code" -eq 0 ] || problems+=("exited $code")
        warning=$(grep -iE "warn|not in its animation table" "$work/play.log" |
            grep -vE "^WARNING: no settings file .* yet; using the default settings$" | head -1)
        [ -z "$warning" ] || problems+=("a warning: $warning")
        nan=$(grep -m1 -iE "(^|[^a-z])-?(nan|inf)([^a-z]|$)" "$work/play.log")
        [ -z "$nan" ] || problems+=("not a number: $nan")
        outside=$(grep -E "^Player (state|at)[^(]*\((PlayerState[A-Za-z]*\) at \()?" "$work/play.log" |
            grep -oE "at \(-?[0-9.]+, -?[0-9.]+, -?[0-9.]+\)" |
            awk -F'[(), ]+' '{ if ($2 > 20000 || $2 < -20000 || $3 > 20000 || $3 < -20000 || $4 > 20000 || $4 < -600) { print; exit } }')
        [ -z "$outside" ] || problems+=("she leaves the units: $outside")
        last=$(grep -E "^Player state: -?[0-9]+ -> [0-9]+ " "$work/play.log" | tail -1)
        state=$(sed -E 's/^Player state: -?[0-9]+ -> ([0-9]+) .*/\1/' <<<"$last")
        case " 33 17 18 21 44 54 55 56 59 60 61 " in
            *" $state "*) ;;
            *) problems+=("she ends in a state that never ends: $last") ;;
        esac
        if [ ${#problems[@]} -eq 0 ]; then
            echo "seed $seed, $unit: ok ($last)"
        else
            failed=1
            for p in "${problems[@]}"; do echo "FAIL: seed $seed, $unit: $p"; done
            [ -n "${HALCYRA_KEEP_RUNS:-}" ] && cp "$work/play.log" "$HALCYRA_KEEP_RUNS/seed$seed-$unit.log" && cp "$work/data/random.input" "$HALCYRA_KEEP_RUNS/seed$seed-$unit.input"
        fi
        rm -rf "$work"
    done
done
exit $failed
