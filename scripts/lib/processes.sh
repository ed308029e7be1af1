# Sourced by scripts/run and the desktop tests: bounded waits, and stopping the processes a script started.

# Runs the command every 0.2 s until it succeeds, for at most the given seconds.
await() {
    local seconds=$1; shift
    local tries=$((seconds * 5))
    while [ "$tries" -gt 0 ]; do
        "$@" && return 0
        sleep 0.2
        tries=$((tries - 1))
    done
    return 1
}

# Asks each given process to end; what has not ended within ten seconds of being asked is killed, so a script
# never hangs as it stops.
stop_processes() {
    local pid waited=0
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "$@"; do
        while kill -0 "$pid" 2>/dev/null && [ $waited -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
