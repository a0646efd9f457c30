#!/usr/bin/env bash
# The applet library driven as the Control Panel and a setup program drive
# it: the install entry points on 98 and on XP with a file name holding
# blanks, Configure refusing actions 0 and 4, "REMOVE" stopping the tray
# without a search, a silent "INSTALL" starting it without a sheet, and a
# second double-click bringing the first sheet forward.
#   koralcpl_shell_test.sh KORALCPL KORALHOST KORALREG OTHER_LIBRARY
set -u
cpl=$1
host=$2
reg=$3
other_library=$4  # a library without the setup functions
dir=$(mktemp -d)
chmod 700 "$dir"
export KORAL_REGISTRY=$dir/registry.db KORAL_IOC_SOCKET=$dir/ioc.sock KORAL_RUNTIME_DIR=$dir/run
export XDG_CONFIG_HOME=$dir/config KORAL_CFG_CONSOLE=1 KORAL_TRAY_PROGRAM=$dir/tray KORAL_WINDOWS=XP
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
. "${BASH_SOURCE%/*}/../../../platform/testing/shell_checks.sh"
# Waits up to 30 s for PATTERN in FILE.
wait_for() {
  for _ in $(seq 300); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The tray program's stand-in: it notes every command word it is started with.
printf '#!/bin/sh\necho "$@" >> %s/tray.log\n' "$dir" >"$dir/tray"
chmod +x "$dir/tray"

out=$(KORAL_WINDOWS=98 "$cpl" install "oemsetup.inf KORALNDS")
grep -q 'returned 1151$' <<<"$out" || fail "install on 98: $out"
out=$(KORAL_WINDOWS=98 "$cpl" remove KORALNDS)
grep -q 'returned 1151$' <<<"$out" || fail "remove on 98: $out"

out=$("$cpl" install "A:\\setup files\\oem setup.inf KORALNDS")
grep -q 'returned 0$' <<<"$out" || fail "install on XP: $out"
out=$("$reg" read 'HKLM\SOFTWARE\Koral\NetSetup\Components\KORALNDS' InfFile)
[ "$out" = 'A:\setup files\oem setup.inf' ] || fail "the INF file is split at the last blank: '$out'"
out=$("$reg" read 'HKLM\SOFTWARE\Koral\NetSetup' BindingReviews)
[ "$out" = 1 ] || fail "bindings reviewed after the install: '$out'"
out=$("$cpl" remove KORALNDS)
grep -q 'returned 0$' <<<"$out" || fail "remove on XP: $out"
"$reg" read 'HKLM\SOFTWARE\Koral\NetSetup\Components\KORALNDS' InfFile >/dev/null 2>&1 && fail "the component stayed"
out=$("$cpl" install "KORALNDS")
grep -q 'returned 87$' <<<"$out" || fail "a text without a blank: $out"
out=$(KORAL_NETCFG=$dir/none.so "$cpl" install "oemsetup.inf KORALNDS")
grep -q 'returned 1157$' <<<"$out" || fail "no setup library: $out"
out=$(KORAL_NETCFG=$other_library "$cpl" remove KORALNDS)
grep -q 'returned 1154$' <<<"$out" || fail "a library without the functions: $out"
out=$("$cpl" install "oemsetup.inf $(printf 'K%.0s' $(seq 260))")
grep -q 'returned 87$' <<<"$out" || fail "an option longer than its buffer: $out"

for action in 0 4; do
  out=$("$cpl" configure $action "" "" "")
  status=$?
  [ $status -eq 1 ] && grep -q 'returned 0, STATUS_FAILED' <<<"$out" || fail "action $action: status $status, $out"
done

# No driver host runs yet: a search would fail and say so.
out=$("$cpl" configure 3 "" "" REMOVE 2>&1)
grep -q 'returned 1, STATUS_SUCCESSFUL' <<<"$out" || fail "REMOVE: $out"
grep -qi 'adapter\|driver' <<<"$out" && fail "REMOVE searched for the adapter: $out"
wait_for "$dir/tray.log" '^STOP$' || fail "REMOVE did not stop the tray"

# Before any host installed an adapter none is found: said, and a failure.
expect 1 'adapter is installed' -- "$cpl" open </dev/null
expect 1 'returned 1, STATUS_FAILED' -- "$cpl" configure 1 "" "" ""
# An environment the applet cannot work in is reported, never an abort.
expect 1 'KORAL_WINDOWS' -- env KORAL_WINDOWS=foo "$cpl" open </dev/null
expect 1 'returned 0, STATUS_FAILED' -- env KORAL_WINDOWS=foo "$cpl" configure 1
expect 1 'KORAL_WINDOWS' -- env KORAL_WINDOWS=foo "$cpl" install "oemsetup.inf KORALNDS"

"$host" serve >"$dir/host.log" 2>&1 &
pids+=($!)
wait_for "$dir/host.log" '^listening at' || fail "the host did not start: $(cat "$dir/host.log")"
"$reg" write 'HKLM\System\CurrentControlSet\Control\Class\{4d36e972-e325-11ce-bfc1-08002be10318}\0000' \
  SilentInstall dword 1
out=$("$cpl" configure 3 "" "" INSTALL </dev/null 2>&1)
grep -q 'returned 1, STATUS_SUCCESSFUL' <<<"$out" || fail "silent INSTALL: $out"
grep -q 'sheet open' <<<"$out" && fail "a silent INSTALL showed the sheet: $out"
wait_for "$dir/tray.log" '^START$' || fail "INSTALL did not start the tray"
out=$("$reg" read 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' KORALSTA.EXE)
[ "$out" = KORALSTA.EXE ] || fail "the Run value: '$out'"
[ -f "$dir/config/autostart/koralsta.desktop" ] || fail "no autostart entry"

# The first sheet stays open on a pipe; a second double-click brings it forward.
mkfifo "$dir/sheet.in"
"$cpl" open <"$dir/sheet.in" >"$dir/first.log" 2>&1 &
pids+=($!)
first=$!
exec 7>"$dir/sheet.in"
wait_for "$dir/first.log" '^sheet open' || fail "the first sheet did not open: $(cat "$dir/first.log")"
out=$("$cpl" open </dev/null 2>&1)
grep -q 'sheet open' <<<"$out" && fail "a second sheet opened: $out"
wait_for "$dir/first.log" 'sheet brought to the front' || fail "the first sheet was not brought forward"
echo cancel >&7
exec 7>&-
wait "$first" || fail "the first koralcpl failed: $(cat "$dir/first.log")"
grep -q 'sheet closed: Cancel' "$dir/first.log" || fail "the sheet did not close: $(cat "$dir/first.log")"

# A page the sheet does not have is named as such.
printf 'page 9\nok\n' >"$dir/commands"
out=$(timeout 30 "$cpl" open <"$dir/commands" 2>&1)
grep -q 'no page 9' <<<"$out" || fail "page 9 was taken silently: $out"

# Commands from a file: taken at once, the sheet closes at its end.
echo ok >"$dir/commands"
out=$(timeout 30 "$cpl" open <"$dir/commands" 2>&1)
grep -q 'sheet closed: OK' <<<"$out" || fail "a sheet on a file of commands: $out"
out=$(timeout 30 "$cpl" open </dev/null 2>&1)
grep -q 'sheet closed: Cancel' <<<"$out" || fail "a sheet on /dev/null: $out"

# With the host gone the installed adapter's driver cannot be reached.
for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
pids=()
expect 1 'driver cannot be reached' -- "$cpl" open </dev/null
expect 1 'returned 1, STATUS_FAILED' -- "$cpl" configure 3 "" "" STATUS

[ "$failures" -eq 0 ] && echo "koralcpl shell test: all passed"
exit $((failures > 0))
