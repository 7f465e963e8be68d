#!/usr/bin/env bash
# Runs the reference package again and compares its answer with the
# committed fixture. Never downloads: without node or without the package
# in .cache/ (see run.sh --fetch) it exits 77, which the test runner
# reports as skipped.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
package="$root/.cache/colour-oracle/node_modules/@material/material-color-utilities"

if ! command -v node >/dev/null 2>&1; then
  echo "colour-oracle: node is not installed; skipped"
  exit 77
fi
if [ ! -f "$package/package.json" ]; then
  echo "colour-oracle: the reference package is not in .cache/ (tools/colour-oracle/run.sh --fetch); skipped"
  exit 77
fi
if ! grep -q '"version": "0.4.0"' "$package/package.json"; then
  echo "colour-oracle: .cache/ holds another version of the reference package; skipped"
  exit 77
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
node "$here/oracle.mjs" "$package" "$out"
if ! cmp -s "$out" "$root/tests/fixtures/colour/schemes.json"; then
  echo "colour-oracle: the committed fixture differs from what the reference package gives:" >&2
  diff "$root/tests/fixtures/colour/schemes.json" "$out" | head -20 >&2
  exit 1
fi
echo "colour-oracle: fixture matches the reference package"
