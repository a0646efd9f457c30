#!/usr/bin/env bash
# airmast from a shell: its help, a wrong option, and no display.
set -u
airmast=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$airmast" --help) || fail "--help exits with $?"
grep -q "Usage: airmast" <<<"$out" || fail "--help prints no usage"
grep -q "AIRMAST_HOME" <<<"$out" || fail "--help does not say where the settings live"

err=$("$airmast" --bogus 2>&1 >/dev/null)
[ $? -eq 2 ] || fail "an unknown option does not exit with 2"
[ "$(wc -l <<<"$err")" -eq 1 ] && grep -q "^airmast: .*--bogus" <<<"$err" || fail "an unknown option is not one line: '$err'"
grep -q "^airmast [0-9]" <<<"$("$airmast" --version)" || fail "--version prints no version"
"$airmast" --own-address 300.1.2.3 >/dev/null 2>&1
[ $? -eq 2 ] || fail "a malformed own address does not exit with 2"

err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$airmast" 2>&1 >/dev/null)
status=$?
[ $status -eq 2 ] || fail "without a display the exit status is $status, not 2"
grep -q "^airmast: " <<<"$err" || fail "without a display nothing is said: '$err'"
echo ok
