#!/usr/bin/env bash
# koralreg from a shell: each command, its output and its exit status, and
# the messages for a damaged registry and for bad usage.
#   koralreg_shell_test.sh KORALREG
set -u
reg=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export KORAL_REGISTRY=$dir/registry.db
. "${BASH_SOURCE%/*}/../../../platform/testing/shell_checks.sh"

k='HKLM\System\CurrentControlSet\Services\KORALNDS\Parameters'
expect 0 '^$' -- "$reg" write "$k" SSID sz office
expect 0 '^$' -- "$reg" write "$k" DSChannel dword 0x0b
expect 0 '^$' -- "$reg" write "$k" Keys multi_sz one two
expect 0 '^$' -- "$reg" write "$k" Blob binary 0102ff
expect 0 '^office$' -- "$reg" read 'hklm\system\currentcontrolset\services\koralnds\parameters' ssid
expect 0 '^11$' -- "$reg" read "$k" DSChannel
expect 0 '^01 02 ff$' -- "$reg" read "$k" Blob
expect 0 '^one$' -- "$reg" read "$k" Keys
expect 0 '^\[Parameters\]$' -- "$reg" list 'HKLM\System\CurrentControlSet\Services\KORALNDS'
expect 0 '"DSChannel"=dword:0000000b' -- "$reg" list "$k"
expect 1 'no value "Nothing"' -- "$reg" read "$k" Nothing
expect 1 'no key' -- "$reg" list 'HKLM\Missing'

"$reg" export 'HKLM\System' >"$dir/export.txt"
expect 0 '^$' -- "$reg" delete "$k" SSID
expect 1 'no value' -- "$reg" read "$k" SSID
expect 0 '^$' -- "$reg" delete 'HKLM\System'
expect 1 'no key' -- "$reg" list 'HKLM\System'
expect 0 '^$' -- "$reg" import "$dir/export.txt"
expect 0 '^office$' -- "$reg" read "$k" SSID
expect 0 '^$' -- "$reg" --file "$dir/other.db" import - <"$dir/export.txt"
if ! cmp -s <("$reg" export) <("$reg" --file "$dir/other.db" export); then
  echo "FAILED: an import into another file exports differently"
  failures=$((failures + 1))
fi

# Faulty input is refused with its reason; nothing is half imported.
printf '[HKLM\\New]\n"v"=dword:1\n"w"=dword:zz\n' >"$dir/bad.txt"
expect 2 'line 3: a dword value' -- "$reg" import "$dir/bad.txt"
expect 1 'no key' -- "$reg" list 'HKLM\New'
expect 2 "'4294967296' is not a 32-bit number" -- "$reg" write "$k" X dword 4294967296
expect 2 'a key name cannot hold a control character' -- "$reg" write "HKLM\\two
lines" X dword 1
expect 2 'does not begin with HKEY_LOCAL_MACHINE' -- "$reg" read 'System' X
expect 2 'a root key is never deleted' -- "$reg" delete HKLM

# A damaged file is reported and left alone, never taken for an empty registry.
head -c 4096 /dev/urandom >"$dir/broken.db"
cp "$dir/broken.db" "$dir/broken.copy"
expect 3 'broken.db is damaged or not a registry file' -- "$reg" --file "$dir/broken.db" list HKLM
cmp -s "$dir/broken.db" "$dir/broken.copy" || { echo "FAILED: the damaged file was changed"; failures=$((failures + 1)); }

# Reading a registry that is not there finds no key and creates nothing,
# neither the file nor its folders.
for cmd in "list HKLM" "read HKLM\\System X" "export" "delete HKLM\\System"; do
  # shellcheck disable=SC2086
  expect 1 'no key|no value' -- "$reg" --file "$dir/no/such/dir/r.db" $cmd
done
[ -e "$dir/no" ] && { echo "FAILED: reading a missing registry created $dir/no"; failures=$((failures + 1)); }
: >"$dir/empty.db"
expect 1 'no key' -- "$reg" --file "$dir/empty.db" list HKLM
[ -s "$dir/empty.db" ] && { echo "FAILED: listing an empty file wrote to it"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "koralreg shell test: all passed"
exit $((failures > 0))
