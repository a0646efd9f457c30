#!/usr/bin/env bash
# koralhost serve from a shell: it installs its adapter, answers koralreq
# through KORALIOC by the adapter's name, refuses a second host on the same
# socket, and stops on SIGTERM with every adapter halted cleanly.
#   koralhost_serve_test.sh KORALHOST KORALREQ KORALREG
set -u
host=$1
req=$2
reg=$3
dir=$(mktemp -d)
chmod 700 "$dir"
export KORAL_REGISTRY=$dir/registry.db KORAL_IOC_SOCKET=$dir/ioc.sock KORAL_WINDOWS=NT4
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

"$host" serve --cards 2 SSID=yard >"$dir/host.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  grep -q '^listening at' "$dir/host.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "^listening at $dir/ioc.sock\$" "$dir/host.log" || fail "the host did not say where it listens: $(cat "$dir/host.log")"

out=$("$reg" read 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\NetworkCards\2' ServiceName)
[ "$out" = KORALNDS2 ] || fail "NetworkCards\\2 names service '$out'"
out=$("$reg" read 'HKLM\System\CurrentControlSet\Services\KORALNDS1\Parameters' KORALIOC)
[ "$out" = 1 ] || fail "the NT 4.0 marker reads '$out'"

out=$("$req" --adapter koralnds2 mib dot11DesiredSSID 2>&1)
grep -q '"yard"' <<<"$out" || fail "the SSID through KORALIOC: $out"
out=$("$req" --adapter KORALNDS9 query OID_PRIV_LINK_STATE 2>&1)
status=$?
[ "$status" -eq 1 ] && grep -q 'adapter KORALNDS9: no such adapter on the driver host (error 1168)' <<<"$out" || fail "an absent adapter: status $status, $out"

out=$("$host" serve 2>&1)
status=$?
[ "$status" -eq 3 ] && grep -q 'another driver host already serves' <<<"$out" || fail "a second host: status $status, $out"

kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the host exited with $status after SIGTERM"
[ "$(grep -c 'halted, everything given back' "$dir/host.log")" -eq 2 ] || fail "not both adapters halted cleanly: $(cat "$dir/host.log")"
[ ! -e "$dir/ioc.sock" ] || fail "the socket was left behind"
out=$("$req" --adapter KORALNDS1 query OID_PRIV_LINK_STATE 2>&1)
grep -q 'no driver host is running' <<<"$out" || fail "with no host: $out"

[ "$failures" -eq 0 ] && echo "koralhost serve shell test: all passed"
exit $((failures > 0))
