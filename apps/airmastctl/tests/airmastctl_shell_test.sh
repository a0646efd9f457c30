#!/usr/bin/env bash
# airmastctl as a shell meets it, against apsim in another process: exit
# statuses, standard output that carries JSON alone with --json, the
# environment's password, own address and settings folder, a configuration
# saved to a file and applied back from it, usage errors. Every command and
# flow is tested on the virtual clock in ctl_session_test.cpp; this test keeps
# what needs the real programs.
#   with_loopback_nets 1 airmastctl_shell_test.sh APSIM AIRMASTCTL
set -u
apsim=$1
ctl=$2
# Our own /24, which no concurrent run shares (see platform/testing).
net=${KORAL_TEST_NETS:?run under with_loopback_nets}
net=${net%% *}
home=$(mktemp -d)
out=$(mktemp)
saved=$(mktemp)
devices=$(mktemp)
sim=
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$home" "$out" "$saved" "$devices"
}
trap cleanup EXIT
"$apsim" --quiet --duration 120 --restart-seconds 1 \
  --device "$net.2 type=ap ssid=lobby channel=6 password=password" \
  --device "$net.5 type=ap ssid=hall channel=1 password=password" >"$devices" &
sim=$!
# apsim prints a line for each device once its address is bound.
for _ in $(seq 200); do
  [ "$(wc -l <"$devices")" -ge 2 ] && break
  kill -0 "$sim" 2>/dev/null || { echo "FAIL: apsim ended"; exit 1; }
  sleep 0.05
done
[ "$(wc -l <"$devices")" -ge 2 ] || { echo "FAIL: apsim did not bind its devices"; exit 1; }
export AIRMAST_HOME=$home KORAL_OWN_ADDRESS=$net.1
unset AIRMAST_PASSWORD AIRMAST_NEW_PASSWORD
. "${BASH_SOURCE%/*}/../../../platform/testing/shell_checks.sh"
exec </dev/null  # a password is never typed here

expect 0 "connected: $net.2 SSID \"lobby\"" -- "$ctl" connect "$net.2" --password password
grep -q "^IP1=$net.2" "$home/airmast.INI" || fail "$net.2 not remembered in \$AIRMAST_HOME"
# Standard output is the JSON alone; the password comes from the environment.
AIRMAST_PASSWORD=password "$ctl" config "$net.5" --json >"$saved" 2>"$out" </dev/null || fail "config --json exited $?"
grep -qF '"SSID": "hall"' "$saved" || fail "config --json lacks the SSID"
grep -qF "connected: $net.5" "$saved" && fail "config --json mixed its progress into the JSON"
expect 0 "Airmast: Succeed Apply Changes" -- "$ctl" apply "$net.5" "$saved" --password password
expect 2 "not an IPv4 address" -- "$ctl" reset 10.0.0
expect 0 "^Usage: airmastctl" -- "$ctl" --help

[ "$failures" -eq 0 ]
