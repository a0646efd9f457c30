#!/usr/bin/env bash
# The long-running koralhost modes and an interrupt, the way a script starts
# them: in the background, where the shell has SIGINT ignored. The one-shot
# run stops at once, says when, and exits with 130; the service stops cleanly
# on SIGINT as on SIGTERM.
#   koralhost_interrupt_test.sh KORALHOST
set -u
host=$1
dir=$(mktemp -d)
chmod 700 "$dir"
export KORAL_REGISTRY=$dir/registry.db KORAL_IOC_SOCKET=$dir/ioc.sock
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
. "${BASH_SOURCE%/*}/../../../platform/testing/shell_checks.sh"

# Waits until the log holds PATTERN (or the program ended); false if not.
wait_for() {
  for _ in $(seq 300); do
    grep -qE "$1" "$2" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

"$host" -s 30 SSID=office >"$dir/run.log" 2>&1 &
pid=$!
wait_for '^running for 30 s' "$dir/run.log" || fail "the run did not start: $(cat "$dir/run.log")"
start=$SECONDS
kill -INT "$pid"
wait "$pid"
status=$?
pid=
[ "$status" -eq 130 ] || fail "an interrupted run exited with $status, not 130"
[ $((SECONDS - start)) -lt 10 ] || fail "the run went on for $((SECONDS - start)) s after SIGINT"
grep -qE '^interrupted \(SIGINT\) after [0-9.]+ s of 30 s' "$dir/run.log" || fail "no word of the interrupt: $(cat "$dir/run.log")"
grep -q 'after 30 s' "$dir/run.log" && fail "an interrupted run claims to have run 30 s"
grep -q 'everything given back' "$dir/run.log" || fail "the adapter was not halted: $(cat "$dir/run.log")"

"$host" serve SSID=office >"$dir/serve.log" 2>&1 &
pid=$!
wait_for '^listening at' "$dir/serve.log" || fail "the host did not start: $(cat "$dir/serve.log")"
kill -INT "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  fail "the host goes on after SIGINT"
else
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "the host exited with $status after SIGINT"
  grep -q 'stopping on SIGINT' "$dir/serve.log" || fail "the host did not say why it stopped: $(cat "$dir/serve.log")"
fi
pid=

[ "$failures" -eq 0 ] && echo "koralhost interrupt test: all passed"
exit $((failures > 0))
