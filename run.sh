#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmora.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/env.sh"
cd "$root"
./scripts/install-deps.sh
configure_and_build build -DVQ_BENCH=OFF -DVQ_TESTS=OFF
program="$root/build/draxel/velmora"
if [[ ! -x "$program" ]]; then
  echo "velmora was not built: see the build output above." >&2
  exit 1
fi
exec "$program" "$@"
