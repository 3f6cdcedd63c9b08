#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmora.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/env.sh"
cd "$root"
./scripts/install-deps.sh
configure_and_build build -DVQ_BENCH=OFF -DVQ_TESTS=OFF
program="$root/build/draxel/velmora"
if [[ ! -x "$program" ]]; then
  echo "The engine libraries are built; the program velmora is not built yet."
  exit 0
fi
exec "$program" "$@"
