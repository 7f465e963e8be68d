#!/usr/bin/env bash
# Checks proxy entries made from share links, and whole configurations, against the community
# JSON schema of the core's configuration.
#   tools/config-schema/check.sh LINK_ENTRIES_PROGRAM LINKS_FILE [CONFIG.yaml ...]
# Exits 77 (skipped) when there is no Node.js; the schema and its validator come from
# scripts/setup, which fetches and checks them.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
cache="${VANTREL_CACHE_DIR:-$root/.cache}/config-schema"

if ! command -v node >/dev/null 2>&1; then
  echo "config-schema: skipped, there is no node to run the validator"
  exit 77
fi
if [ ! -f "$cache/.verified" ]; then
  echo "config-schema: $cache is missing; run scripts/setup to fetch the schema and its validator" >&2
  exit 1
fi

program=$1
shift
document=$(mktemp)
trap 'rm -f "$document"' EXIT
"$program" "$@" >"$document"
node "$here/check.js" "$cache/meta-json-schema" "$cache/node_modules/ajv" "$document"
