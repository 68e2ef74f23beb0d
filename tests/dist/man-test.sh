#!/usr/bin/env bash
# Installs only the man pages into a scratch prefix and checks them as a
# distribution's checker would: mandoc's lint and groff's warnings find
# nothing, and every path a page names is one of that prefix.
# Usage: man-test.sh BUILD_FOLDER SCRATCH_FOLDER MANDIR LIBDIR
set -uo pipefail
build=$1 mandir=$3 libdir=$4
. "$(dirname "$0")/scratch.sh" "$2"

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" --component man_pages >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; exit 1; }
pages=("$prefix/$mandir"/man1/*.1.gz)
[ "${#pages[@]}" -ge 6 ] || fail "only ${#pages[@]} man pages installed: ${pages[*]}"
for page in "${pages[@]}"; do
    name=$(basename "$page" .gz)
    zcat "$page" >"$scratch/$name"
    lint=$(mandoc -T lint "$scratch/$name" 2>&1)
    [ $? -eq 0 ] && [ -z "$lint" ] || fail "mandoc -T lint $name: $lint"
    warnings=$(groff -ww -z -man "$scratch/$name" 2>&1)
    [ -z "$warnings" ] || fail "groff -ww $name: $warnings"
    grep -n '<prefix>\|@LUMENSTRA_' "$scratch/$name" && fail "$name names a path that was not filled in"
done
# The paths named are those of the prefix installed to.
grep -q "^\\.I $prefix/$libdir/lumenstra/Nimbrel/Nimbrel2\$" "$scratch/lumenstra-cli.1" ||
    fail "lumenstra-cli.1 does not name $prefix/$libdir/lumenstra/Nimbrel/Nimbrel2: $(grep -n Nimbrel2 "$scratch/lumenstra-cli.1")"
exit $((failures > 0))
