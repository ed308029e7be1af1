#!/bin/sh
# Runs a test program with a Secret Service of its own: a private D-Bus session, a temporary home, no
# display (so no prompt can open), and gnome-keyring's secret store, unlocked with a throw-away password.
# A run of the LockedKeyring tests alone gets the store without the unlock. The program learns which by
# QUILLBY_TEST_KEYRING ("unlocked" or "locked"), and the store's process by QUILLBY_TEST_KEYRING_PID, so
# that a test can stop it to see a store that does not answer.
#   with-keyring.sh PROGRAM [ARGUMENTS...]
set -eu

if [ -z "${QUILLBY_KEYRING_SESSION:-}" ]; then
    home=$(mktemp -d "${TMPDIR:-/tmp}/quillby-keyring.XXXXXX")
    trap 'rm -rf "$home"' EXIT
    mkdir -m 700 "$home/runtime"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u GNOME_KEYRING_CONTROL -u SSH_AUTH_SOCK \
        HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" QUILLBY_KEYRING_SESSION=1 \
        dbus-run-session -- "$0" "$@" || status=$?
    exit $status
fi

mode=unlocked
for argument in "$@"; do
    case "$argument" in
    --gtest_filter=LockedKeyring.*) mode=locked ;;
    esac
done
# In the foreground, so that it is ended here rather than left behind when the bus goes.
if [ "$mode" = unlocked ]; then
    printf '%s' "quillby-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
else
    gnome-keyring-daemon --foreground --components=secrets >/dev/null &
fi
daemon=$!
trap 'kill $daemon 2>/dev/null; wait $daemon 2>/dev/null' EXIT

# A request made before the store is on the bus would start a second, locked one.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ]; then
        echo "with-keyring.sh: the secret store did not start" >&2
        exit 1
    fi
    sleep 0.1
done
status=0
QUILLBY_TEST_KEYRING=$mode QUILLBY_TEST_KEYRING_PID=$daemon "$@" || status=$?
exit $status
