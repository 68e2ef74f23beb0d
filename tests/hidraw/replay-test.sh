#!/usr/bin/env bash
# A user's recording replayed through the real backend: the card's sysfs tree
# (umockdev-record) and its node's reads and writes during one
# `lumenstra-cli read` are recorded from devsim's emulation, as a user records
# a real card; umockdev-run then replays both to the same command, which must
# print what it printed the first time.
# Usage: replay-test.sh BIN_FOLDER SCRATCH_FOLDER
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dist/scratch.sh" "$2"
command -v umockdev-record >/dev/null && command -v udevadm >/dev/null ||
    { echo "SKIP: umockdev-record or udevadm is missing (scripts/setup-deps installs them)"; exit 77; }
export TMPDIR="$scratch" LUMENSTRA_HID=hidapi

"$bin/devsim" hidraw --device "standard,name=Recorded,fw=1.2.3" --record "$scratch" -- sh -c \
    'umockdev-record /dev/hidraw100 > "$0/card.umockdev" && "$1/lumenstra-cli" read > "$0/recorded.out"' \
    "$scratch" "$bin"
expect_code 0 "the recording" $?
grep -q "^P: .*/hidraw/hidraw100$" "$scratch/card.umockdev" || fail "the tree misses the node: $(cat "$scratch/card.umockdev")"
[ -s "$scratch/hidraw100.script" ] || fail "no reads and writes were recorded"
grep -q 'Recorded' "$scratch/recorded.out" || fail "the recorded read printed: $(cat "$scratch/recorded.out")"

timeout 60 umockdev-run -d "$scratch/card.umockdev" -s /dev/hidraw100="$scratch/hidraw100.script" -- \
    "$bin/lumenstra-cli" read > "$scratch/replayed.out" 2> "$scratch/replayed.err"
expect_code 0 "the replay" $?
diff -u "$scratch/recorded.out" "$scratch/replayed.out" >&2 || fail "the replay printed something else: $(cat "$scratch/replayed.err")"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "a recording of the emulated card replays through the hidapi backend"
