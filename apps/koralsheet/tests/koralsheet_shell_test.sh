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
expect 2 "unknown or incomplete option '--bogus'" -- "$sheet" --bogus
expect 0 '^usage: koralsheet' -- "$sheet" --help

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

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "koralsheet shell test: all passed"
