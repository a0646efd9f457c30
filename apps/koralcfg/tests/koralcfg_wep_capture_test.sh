#!/usr/bin/env bash
# WEP keys from a pass phrase, set with koralcfg on a served adapter, reach
# the driver: an adapter started from the keywords koralcfg wrote talks WEP
# with an access point keyed apart from our code (MD5 by openssl of the
# phrase stretched to 64 bytes), and a packet analyser opens its frames with
# that key and with no other.
#   koralcfg_wep_capture_test.sh KORALCFG KORALHOST KORALREG
set -u
cfg=$1
host=$2
reg=$3
for tool in tshark openssl; do
  command -v $tool >/dev/null || { echo "no $tool on this machine: skipped"; exit 0; }
done
dir=$(mktemp -d)
chmod 700 "$dir"
export KORAL_REGISTRY=$dir/registry.db KORAL_IOC_SOCKET=$dir/ioc.sock KORAL_WINDOWS=XP KORAL_RUNTIME_DIR=$dir/run
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
. "${BASH_SOURCE%/*}/../../../platform/testing/shell_checks.sh"

"$host" serve >"$dir/host.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  grep -q '^listening at' "$dir/host.log" && break
  sleep 0.1
done
phrase="open sesame"
out=$("$cfg" wep 128 "phrase=$phrase" 2>&1) || fail "koralcfg wep: $out"
key_path='HKLM\System\CurrentControlSet\Control\Class\{4d36e972-e325-11ce-bfc1-08002be10318}\0000'
blob=$("$reg" read "$key_path" EsarHpsSap)
[ -n "$blob" ] || fail "no pass phrase stored"
grep -q sesame <<<"$blob" && fail "the pass phrase is stored in the clear: $blob"
[ "$("$reg" read "$key_path" WepReq)" = 6 ] || fail "WepReq is not 6"
kill -TERM "$pid"
wait "$pid"
pid=

stretched=""
while [ ${#stretched} -lt 64 ]; do stretched="$stretched$phrase"; done
key=$(printf '%s' "${stretched:0:64}" | openssl md5 -r | cut -c1-26)

out=$("$host" SSID=lab WepReq=6 "EsarHpsSap=$blob" --ap-ssid lab --ap-key "$key" --pings 3 --seconds 5 \
  --capture "$dir/air.pcap" 2>&1)
grep -q '3 replies to 3 pings' <<<"$out" || fail "the adapter and the access point do not agree: $out"
opened=$(tshark -n -r "$dir/air.pcap" -o wlan.enable_decryption:TRUE -o "uat:80211_keys:\"wep\",\"$key\"" \
  -Y icmp 2>/dev/null | wc -l)
[ "$opened" -eq 6 ] || fail "tshark opened $opened ICMP frames with the derived key, not 6"
closed=$(tshark -n -r "$dir/air.pcap" -o wlan.enable_decryption:TRUE \
  -o "uat:80211_keys:\"wep\",\"0102030405060708090a0b0c0d\"" -Y icmp 2>/dev/null | wc -l)
[ "$closed" -eq 0 ] || fail "another key opened $closed frames"

[ "$failures" -eq 0 ] && echo "koralcfg WEP capture test: all passed"
exit $((failures > 0))
