#!/usr/bin/env bash
# koralsheet from a shell: no display means status 2 and a sentence, not a
# crash; bad usage means status 2; on the offscreen platform, against a
# running driver host, it draws every page of the sheet into a PNG file.
#   koralsheet_shell_test.sh KORALSHEET KORALHOST
set -u
sheet=$1
host_program=$2
dir=$(mktemp -d)
host=
cleanup() {
  [ -n "$host" ] && kill -TERM "$host" 2>/dev/null && wait "$host" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
export KORAL_REGISTRY=$dir/registry.db KORAL_IOC_SOCKET=$dir/ioc.sock KORAL_RUNTIME_DIR=$dir/run KORAL_WINDOWS=XP
mkdir -m 700 "$dir/xdg"
export XDG_RUNTIME_DIR=$dir/xdg XDG_CONFIG_HOME=$dir/config
. "${BASH_SOURCE%/*}/../../../platform/testing/shell_checks.sh"
exec </dev/null  # nothing here reads a terminal

nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
expect 2 '^koralsheet: no display: neither DISPLAY nor WAYLAND_DISPLAY is set' -- "${nodisplay[@]}" "$sheet"
expect 2 'QT_QPA_PLATFORM is xcb but DISPLAY is not set' -- "${nodisplay[@]}" QT_QPA_PLATFORM=xcb "$sheet"
expect 2 '^koralsheet: --page: FOO not in .*CONFIGURE' -- env QT_QPA_PLATFORM=offscreen "$sheet" --page FOO

# No host has installed an adapter yet: said at once, where nobody could
# answer a message box, and a failure.
expect 1 'adapter is installed' -- env QT_QPA_PLATFORM=offscreen timeout 30 "$sheet"

"$host_program" serve SSID=office >"$dir/host.log" 2>&1 &
host=$!
for _ in $(seq 300); do
  grep -q '^listening at' "$dir/host.log" && break
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^listening at' "$dir/host.log"; then
  echo "FAILED: koralhost serve did not start:"
  cat "$dir/host.log"
  exit 1
fi

pages='1-configuration.png
2-encryption.png
3-link-status.png
4-about.png
5-pc-card.png'
expect 0 'pc-card\.png' -- env QT_QPA_PLATFORM=offscreen "$sheet" --screenshots "$dir/shots"
if [ "$(ls "$dir/shots" 2>/dev/null)" != "$pages" ]; then
  echo "FAILED: the pictures written are:"
  ls "$dir/shots"
  failures=$((failures + 1))
fi
for f in "$dir"/shots/*.png; do
  # A PNG file begins with its signature.
  if [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "FAILED: $f is not a PNG file"
    failures=$((failures + 1))
  fi
done
# The sheet on a page the tray asks for.
expect 0 '3-link-status\.png' -- env QT_QPA_PLATFORM=offscreen "$sheet" --page STATUS --screenshots "$dir/again"

# An open sheet ends on SIGINT, as a shell user expects of Ctrl-C, even when
# started in the background (where the shell ignores SIGINT).
QT_QPA_PLATFORM=offscreen "$sheet" >"$dir/sheet.log" 2>&1 &
sheet_pid=$!
open=
for _ in $(seq 300); do
  for lock in "$dir"/run/mutex/*.lock; do
    [ -e "$lock" ] && ! flock -n "$lock" true && open=1
  done
  [ -n "$open" ] && break
  kill -0 "$sheet_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$open" ] || fail "the sheet did not open: $(cat "$dir/sheet.log")"
kill -INT "$sheet_pid"
for _ in $(seq 100); do kill -0 "$sheet_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$sheet_pid" 2>/dev/null; then
  fail "the sheet goes on after SIGINT"
  kill -KILL "$sheet_pid"
fi
wait "$sheet_pid"
status=$?
[ "$status" -eq 130 ] || fail "the interrupted sheet exited with $status: $(cat "$dir/sheet.log")"

# With the host gone its adapter's driver cannot be reached.
kill -TERM "$host" && wait "$host"
host=
expect 1 'driver cannot be reached' -- env QT_QPA_PLATFORM=offscreen timeout 30 "$sheet"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "koralsheet shell test: all passed"
