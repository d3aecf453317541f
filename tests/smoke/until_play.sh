# Sourced by the smoke scripts: `until_play LOG COMMAND...` runs the command
# (the game) in the background with its standard error in LOG until LOG
# shows play (main state 1), lets it play two seconds more and asks it to
# quit; its exit code is the game's. Loading takes longer as the demo grows,
# so no fixed count of frames is waited for: HALCYRA_FRAMES, 3000 unless the
# caller sets it, and a bound of five minutes only end a run that never
# plays.
until_play() {
    local log="$1"
    shift
    HALCYRA_FRAMES="${HALCYRA_FRAMES:-3000}" "$@" 2>"$log" &
    local pid=$!
    for _ in $(seq 3000); do
        grep -q "Main loop: state 1" "$log" && { sleep 2; break; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
}

# `play_until LOG CHECK COMMAND...` runs the command (the game) in the
# background with its standard error in LOG until the shell function CHECK
# succeeds, for at most two minutes, then asks it to quit; its exit code is
# the game's.
play_until() {
    local log="$1" check="$2"
    shift 2
    "$@" 2>"$log" &
    local pid=$!
    for _ in $(seq 240); do
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || break
        "$check" && break
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
}
