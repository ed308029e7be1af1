# Sourced by scripts/test-desktop and scripts/test-demo: bounded waits, quillby's tray icon, and stopping the
# processes a test started.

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

# The id of quillby's icon window inside trayer's panel, or nothing.
tray_icon_window() {
    xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {inside = 1; next}
        inside && /^     0x/ {inside = 0}
        inside && /"Quillby": \("quillby"/ {print $1; exit}'
}

# Whether the tray holds quillby's icon: a "Quillby" window inside trayer's panel.
tray_holds_icon() {
    [ -n "$(tray_icon_window)" ]
}

# Asks each given process to end; what has not ended within ten seconds of being asked is killed, so a test
# never hangs in its cleanup.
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
