#!/usr/bin/env bash
# Regenerates tests/fixtures/colour/schemes.json from the reference package.
#   tools/colour-oracle/run.sh           fetch the package if needed, write the fixture
#   tools/colour-oracle/run.sh --fetch   only fetch the package into .cache/
# The package is installed with `npm ci` from the committed lock file, so its
# published integrity is checked before anything from it runs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
cache="$root/.cache/colour-oracle"
package="$cache/node_modules/@material/material-color-utilities"

if [ ! -f "$package/package.json" ] || ! cmp -s "$here/package-lock.json" "$cache/package-lock.json"; then
  echo "colour-oracle: installing the reference package into $cache"
  mkdir -p "$cache"
  cp "$here/package.json" "$here/package-lock.json" "$cache/"
  (cd "$cache" && npm ci --ignore-scripts --no-audit --no-fund --silent)
fi
[ "${1:-}" = "--fetch" ] && exit 0

node "$here/oracle.mjs" "$package" "$root/tests/fixtures/colour/schemes.json"
