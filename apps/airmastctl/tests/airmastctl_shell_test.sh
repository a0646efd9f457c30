#!/usr/bin/env bash
# airmastctl from a shell against emulated devices: search, connect and log
# in, reset, a refused password and a usage error, the configuration read,
# changed, saved and applied again, each with its exit status.
#   airmastctl_shell_test.sh APSIM AIRMASTCTL
set -u
apsim=$1
ctl=$2
# Our own pair of /24s, taken from the process id, so that runs from
# several checkouts at once do not answer each other's searches.
second=$(( $$ % 200 + 20 ))
net=127.$second.78
other=127.$second.79
home=$(mktemp -d)
out=$(mktemp)
saved=$(mktemp)
cleanup() {
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  rm -rf "$home" "$out" "$saved"
}
"$apsim" --quiet --duration 600 \
  --device "$net.2 type=ap ssid=lobby channel=6 password=password" \
  --device "$net.3 type=master ssid=yard channel=11 password=password" \
  --device "$other.9 type=ap ssid=stray channel=3 password=password segment=$net.0" \
  --device "$net.5 type=ap ssid=hall channel=1 password=password" &
sim=$!
trap cleanup EXIT
sleep 0.5
export AIRMAST_HOME=$home KORAL_OWN_ADDRESS=$net.1
unset AIRMAST_PASSWORD AIRMAST_NEW_PASSWORD
failures=0

expect() {  # expect STATUS TEXT COMMAND...
  local want=$1 text=$2
  shift 2
  "$ctl" "$@" >"$out" 2>&1 </dev/null
  local got=$?
  if [ "$got" -ne "$want" ] || ! grep -qF -- "$text" "$out"; then
    echo "FAIL: airmastctl $* exited $got (wanted $want), output lacks '$text':"
    sed 's/^/  | /' "$out"
    failures=$((failures + 1))
  else
    echo "ok: airmastctl $*"
  fi
}

expect 0 "lobby" search
for listed in "$net.2 +lobby" "$net.3 +yard"; do
  grep -qE "^${listed//./\\.}" "$out" || { echo "FAIL: search did not list '$listed'"; failures=$((failures + 1)); }
done
expect 0 "connected: $net.2 SSID \"lobby\"" connect "$net.2" --password password
expect 0 "Airmast: Succeed Reset Access Point" reset "$net.2" --password password --yes
expect 1 "Airmast: Invalid Password" connect "$net.3" --password not-the-password
expect 1 "not confirmed" reset "$net.3" --password password
expect 2 "no password" connect "$net.3"
expect 0 "Rarodu Diziziv: Succeed Change Password" passwd "$net.3" --password password --new password2
expect 0 "connected: $net.3 SSID \"yard\"" connect "$net.3" --password password2
expect 1 "Invalid NEW PASSWORD length" passwd "$net.3" --password password2 --new short
# (.3 is a bridge: its texts carry the bridge wording.)
# A device set up for another network but plugged into ours is given an
# address here first.
expect 2 "give its new address with --ip" local $other.9 --password password
expect 0 "Airmast: succeed New Configuration Changes" local $other.9 --password password --ip "$net.40"
expect 0 "connected: $net.40 SSID \"stray\"" connect "$net.40" --password password
grep -q "^IP1=$net.40" "$home/airmast.INI" || { echo "FAIL: $net.40 not remembered first"; failures=$((failures + 1)); }
# The configuration: read, saved, applied back unchanged, changed by field.
expect 0 "Default Channel        1" config "$net.5" --password password
"$ctl" config "$net.5" --password password --json >"$saved" 2>/dev/null
grep -qF '"SSID": "hall"' "$saved" || { echo "FAIL: config --json lacks the SSID"; failures=$((failures + 1)); }
expect 0 "Airmast: Succeed Apply Changes" apply "$net.5" "$saved" --password password --wait-restart
"$ctl" config "$net.5" --password password --json 2>/dev/null | diff -u "$saved" - ||
  { echo "FAIL: config changed by its own apply"; failures=$((failures + 1)); }
expect 0 "connected: $net.50 SSID \"garden\"" set "$net.5" "IP Address=$net.50" SSID=garden "Default Channel=11" \
  --password password --wait-restart
expect 0 '"Default Channel": 11' config "$net.50" --password password --json
expect 0 "$net.101" stations "$net.50" --password password
expect 2 "Default Channel: 14 is not between 1 and 13" set "$net.50" "Default Channel=14" --password password
expect 2 "unknown field 'Colour'" set "$net.50" Colour=blue --password password
echo '[1]' >"$saved"
expect 2 "must be a JSON object" apply "$net.50" "$saved" --password password
expect 2 "not an IPv4 address" reset 10.0.0
expect 0 "usage: airmastctl" --help

[ "$failures" -eq 0 ]
