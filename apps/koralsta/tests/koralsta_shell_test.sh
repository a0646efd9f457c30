#!/usr/bin/env bash
# koralsta from a shell, against a running driver host: "STOP" alone leaves
# at once; the console tray follows the link and switches the radio from its
# commands; a second start passes its word on and "STOP" ends the running
# tray; the access point leaving the adapter's reach and coming back shows in
# the icon; the host killed under the tray takes the icon away at the fourth
# missed poll and a new host brings it back.
#   koralsta_shell_test.sh KORALSTA KORALHOST
set -u
tray_program=$1
host_program=$2
dir=$(mktemp -d)
host=
tray=
cleanup() {
  [ -n "$tray" ] && kill -TERM "$tray" 2>/dev/null && wait "$tray" 2>/dev/null
  [ -n "$host" ] && kill -TERM "$host" 2>/dev/null && wait "$host" 2>/dev/null
  exec 3>&- 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
export KORAL_REGISTRY=$dir/registry.db KORAL_IOC_SOCKET=$dir/ioc.sock KORAL_RUNTIME_DIR=$dir/run KORAL_WINDOWS=XP
mkdir -m 700 "$dir/xdg"
export XDG_RUNTIME_DIR=$dir/xdg XDG_CONFIG_HOME=$dir/config KORAL_CFG_CONSOLE=1
. "${BASH_SOURCE%/*}/../../../platform/testing/shell_checks.sh"

expect 0 '' -- "$tray_program" STOP

start_host() {
  "$host_program" serve SSID=office >"$dir/host.log" 2>&1 &
  host=$!
  for _ in $(seq 300); do
    grep -q '^listening at' "$dir/host.log" && return 0
    kill -0 "$host" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAILED: koralhost serve did not start:"
  cat "$dir/host.log"
  exit 1
}
# Waits until the tray has written a line matching $1 (beyond line $2 of its output).
wait_for() {
  for _ in $(seq 200); do
    tail -n +"$(( ${2:-0} + 1 ))" "$dir/tray.out" | grep -q -- "$1" && return 0
    sleep 0.05
  done
  echo "FAILED: the tray never wrote '$1'; it wrote:"
  cat "$dir/tray.out"
  failures=$((failures + 1))
  return 1
}
lines() { wc -l <"$dir/tray.out"; }

start_host
mkfifo "$dir/tray.in"
"$tray_program" --console <"$dir/tray.in" >"$dir/tray.out" 2>&1 &
tray=$!
exec 3>"$dir/tray.in"
wait_for '^icon added 128 "Quillon Wireless LAN Settings"$'
wait_for '^radio on$'
wait_for '^icon 51[234] "Quillon Wireless LAN: '

# The radio from the tray's commands: the driver and the registry follow.
at=$(lines)
echo "radio off" >&3
wait_for '^icon 515 "Quillon Wireless LAN: radio off"$' "$at"
wait_for '^radio off$' "$at"
at=$(lines)
echo "radio on" >&3
wait_for '^radio on$' "$at"

# The access point out of reach and back: the link's icon follows.
at=$(lines)
kill -USR1 "$host"
wait_for '^icon 514 "Quillon Wireless LAN: no link (0%)"$' "$at"
at=$(lines)
kill -USR2 "$host"
wait_for '^icon 51[23] "Quillon Wireless LAN: ' "$at"

# A second tray gives its word to this one and leaves.
expect 0 '' -- "$tray_program" START
kill -0 "$tray" 2>/dev/null || { echo "FAILED: START ended the running tray"; failures=$((failures + 1)); }

# The host killed under the tray: the icon goes at the fourth missed poll,
# and comes back with a new host.
at=$(lines)
kill -TERM "$host"
wait "$host" 2>/dev/null
host=
wait_for '^icon removed$' "$at"
start_host
wait_for '^icon added' "$at"

at=$(lines)
expect 0 '' -- "$tray_program" STOP
wait_for '^ended$' "$at"
for _ in $(seq 100); do kill -0 "$tray" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$tray" 2>/dev/null; then
  echo "FAILED: STOP did not end the running tray"
  failures=$((failures + 1))
else
  wait "$tray"
  status=$?
  tray=
  [ "$status" -eq 0 ] || { echo "FAILED: the tray exited with status $status"; failures=$((failures + 1)); }
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "koralsta shell test: all passed"
