#!/usr/bin/env bash
# moc-own-file.sh MOC SOURCE OUT PREDEFINES [DEFINITION...] -- [INCLUDE...]
# Runs moc on a test's own file without its include paths: following every header the
# file includes costs moc seconds, and it needs them only to resolve a type that a
# signal, slot or property names. When the output names such a type unresolved, moc
# runs again with the headers, so that the output is what it would be with them.
set -euo pipefail
moc=$1 source=$2 out=$3 predefines=$4
shift 4
definitions=()
while [[ $1 != -- ]]; do
  definitions+=("$1")
  shift
done
shift
"$moc" "${definitions[@]}" "$source" -o "$out"
if grep -q '0x80000000 |' "$out"; then
  "$moc" --include "$predefines" "${definitions[@]}" "$@" "$source" -o "$out"
fi
