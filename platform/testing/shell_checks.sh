# Checks shared by the shell tests; source it with
#   . "${BASH_SOURCE%/*}/<path to>/platform/testing/shell_checks.sh"
# A test counts its failures and ends with [ "$failures" -eq 0 ].
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# expect STATUS PATTERN -- COMMAND...
# Runs COMMAND on the test's own input; a failure unless it exits with
# STATUS and its output (standard output and error together) has a line
# matching the extended regular expression PATTERN.
expect() {
  local want=$1 pattern=$2
  shift 3
  local out status
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    fail "$* -> status $status (want $want), output:"
    sed 's/^/  | /' <<<"$out"
    echo "  (wanted /$pattern/)"
  fi
}
