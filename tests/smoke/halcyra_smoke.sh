#!/usr/bin/env bash
# Runs the real program on the demo data: a headless run of a few frames shuts
# down in order, and a second start while one runs exits 1 and leaves the
# first one running until it is told to quit.
set -uo pipefail
game="$1"
demo="$2"
work="$(mktemp -d)"
trap 'kill "$first" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/config" "$work/run"
"$demo" "$work/data" || { echo "FAIL: demo data"; exit 1; }
export HALCYRA_HEADLESS=1 XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
cd "$work/data"
fail=0

HALCYRA_FRAMES=3 "$game" 2>"$work/first.log"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: headless run exited $code"; fail=1; }
# The shell's steps appear in this order.
expected="start|archive open|SKU: PC-W|device manager created|window and device up|main loop|main loop ended|shut down"
order=$(grep -oE "Shell: (start|archive open|device manager created|window and device up|main loop ended|main loop|shut down)|SKU: PC-W" "$work/first.log" \
        | sed 's/^Shell: //' | paste -sd'|')
[ "$order" = "$expected" ] || { echo "FAIL: start-up order: $order"; cat "$work/first.log"; fail=1; }
[ -f "$work/config/Ostrevane/Orvanta Halcyra/settings.ini" ] || { echo "FAIL: no settings written"; fail=1; }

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

[ "$fail" -eq 0 ] && echo "halcyra smoke: passed"
exit "$fail"
