#!/usr/bin/env bash
# Writes the assembly's glTF and GLB with instances shared and separate,
# with and without the atlas as texture, and validates each with the Khronos
# glTF validator. Usage: run-validator.sh KORUNWRAP MODEL
# Exits 77 (skipped) without node or the validator (scripts/setup tests).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null || { echo "skipped: node is not installed"; exit 77; }
[ -f "$here/node_modules/gltf-validator/package.json" ] ||
  { echo "skipped: gltf-validator is not installed in $here (scripts/setup tests)"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for instances in share separate; do
  for format in gltf glb; do
    "$1" "$2" -q --instances "$instances" -o "$out/$instances.$format"
    node "$here/validate.js" "$out/$instances.$format"
    "$1" "$2" -q --instances "$instances" -o "$out/textured-$instances.$format" --atlas "$out/atlas-$instances.png"
    node "$here/validate.js" "$out/textured-$instances.$format"
  done
done
