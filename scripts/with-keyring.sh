#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked, empty
# gnome-keyring, so credential-store tests never touch the user's keyring and
# never block on a prompt. Falls back to running the command plainly.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then exec "$@"; fi
keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/.local/share" \
  dbus-run-session -- sh -c 'echo -n zelk-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
