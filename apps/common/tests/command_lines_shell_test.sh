#!/usr/bin/env bash
# Every program's command line from a shell, alike: --help and --version on
# standard output with status 0, the one version of the package; an unknown
# option or a bad value refused with one line naming the program and
# status 2; a value after '=' or as the next word taken the same.
#   command_lines_shell_test.sh APSIM KORALHOST KORALREQ KORALREG KORALCFG KORALCPL KORALSHEET KORALSTA AIRMASTCTL AIRMAST
set -u
programs=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Nothing here may reach a registry, a driver host or a display of the machine.
export KORAL_REGISTRY=$dir/registry.db KORAL_IOC_SOCKET=$dir/ioc.sock KORAL_RUNTIME_DIR=$dir/run
export XDG_RUNTIME_DIR=$dir QT_QPA_PLATFORM=offscreen AIRMAST_HOME=$dir/airmast
exec </dev/null
. "${BASH_SOURCE%/*}/../../../platform/testing/shell_checks.sh"

# refused NAME COMMAND...: status 2 and exactly one line, on stderr, that
# begins with the program's name and points at its --help.
refused() {
  local name=$1
  shift
  local out err status
  out=$("$@" 2>"$dir/err")
  status=$?
  err=$(cat "$dir/err")
  if [ "$status" -ne 2 ] || [ -n "$out" ] || [ "$(wc -l <"$dir/err")" -ne 1 ] ||
    ! grep -qE "^$name: .+ \(see $name --help\)$" <<<"$err"; then
    fail "$* -> status $status (want 2), stdout '$out', stderr:"
    sed 's/^/  | /' <<<"$err"
  fi
}

versions=()
for program in "${programs[@]}"; do
  name=$(basename "$program")
  expect 0 "^Usage: $name" -- "$program" --help
  expect 0 "^Usage: $name" -- "$program" -h
  version=$("$program" --version 2>&1)
  grep -qE "^$name [0-9]+\.[0-9]+" <<<"$version" || fail "$name --version said '$version'"
  versions+=("${version#"$name "}")
  refused "$name" "$program" --no-such-option
  refused "$name" "$program" --no-such-option=1
done
[ "$(printf '%s\n' "${versions[@]}" | sort -u | wc -l)" -eq 1 ] ||
  fail "the programs give different versions: ${versions[*]}"

apsim=$1 koralhost=$2 koralreq=$3 koralreg=$4 koralcfg=$5 koralcpl=$6 koralsheet=$7 koralsta=$8 airmastctl=$9 airmast=${10}

# The service's own help and refusals, under its program's name.
expect 0 '^Usage: koralhost serve' -- "$koralhost" serve --help
refused koralhost "$koralhost" serve --seconds 3
refused koralhost "$koralhost" serve --cards 9

# A bad value of each program: one line, status 2.
refused apsim "$apsim" --duration -5 --device 127.0.0.2
refused apsim "$apsim" --device '127.0.0.2 channel=99'
refused koralhost "$koralhost" --bus pci
refused koralhost "$koralhost" --seconds=many
refused koralreq "$koralreq" query OID_NOTHING
refused koralreq "$koralreq" --bus=pci list
refused koralreg "$koralreg" read System X
refused koralreg "$koralreg" frob
refused koralcfg "$koralcfg" status --count x
refused koralcfg "$koralcfg" wep 96
refused koralcpl "$koralcpl" configure x
refused koralcpl "$koralcpl" install
refused koralsheet "$koralsheet" --page FOO
refused koralsta "$koralsta" --screenshots
refused airmastctl "$airmastctl"
refused airmastctl "$airmastctl" reset 10.0.0
refused airmastctl "$airmastctl" --timeout 0 search
refused airmastctl "$airmastctl" macfilter 10.0.0.2 purge
refused airmastctl "$airmastctl" backup 10.0.0.2,10.0.0.3
refused airmast "$airmast" --own-address 300.1.2.3

# A value after '=' is the value as the next word is.
"$koralreg" --file="$dir/a.db" write 'HKLM\Software' Name sz one
"$koralreg" --file "$dir/b.db" write 'HKLM\Software' Name sz one
cmp -s <("$koralreg" --file "$dir/a.db" export) <("$koralreg" --file="$dir/b.db" export) ||
  fail "koralreg --file=FILE and --file FILE wrote differently"
expect 0 'firmware 3\.1, image of 4096 bytes' -- "$apsim" --write-firmware "$dir/fw.elf" 3.1 4096
same=$("$koralreq" --bus=usb -k SSID=lab query OID_802_11_SSID 2>&1)
[ "$same" = "$("$koralreq" --bus usb --keyword=SSID=lab query OID_802_11_SSID 2>&1)" ] ||
  fail "koralreq --bus=usb and --bus usb answered differently"

same=$("$airmastctl" --own-address=10.0.0 search 2>&1)
[ "$same" = "$("$airmastctl" search --own-address 10.0.0 2>&1)" ] && grep -q 'not an IPv4 address: 10\.0\.0 ' <<<"$same" ||
  fail "airmastctl --own-address=A and --own-address A answered differently: $same"

[ "$failures" -eq 0 ] && echo "command lines shell test: all passed"
exit $((failures > 0))
