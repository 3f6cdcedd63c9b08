#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then
# one clang build of the engine with AddressSanitizer and
# UndefinedBehaviorSanitizer that runs the engine tests and fuzzes every fuzz
# target for a short fixed budget.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/env.sh"
cd "$root"
# The program's includes keep to README's layers; checked first, as it needs
# no build.
./scripts/check-layers.sh
./scripts/install-deps.sh

# Each phase prints its wall time when it ends.
phase_started=$SECONDS
phase() {
  if [[ -n ${phase_name:-} ]]; then
    echo "== $phase_name: $(((SECONDS - phase_started) / 60)) min $(((SECONDS - phase_started) % 60)) s"
  fi
  phase_name=$1; phase_started=$SECONDS
  [[ -n $phase_name ]] && echo "== $phase_name"
  return 0
}

phase "build"
# run.sh may have switched tests and benchmarks off in the same build folder.
configure_and_build build -DVQ_TESTS=ON -DVQ_BENCH=ON
phase "tests"
ctest --test-dir build --output-on-failure -j "$jobs"

phase "sanitizer build (engine tests and fuzz targets)"
CC=clang CXX=clang++ configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVQ_SANITIZE=ON -DVQ_FUZZ=ON -DVQ_ENGINE_ONLY=ON -DVQ_TESTS=ON -DVQ_BENCH=OFF
phase "engine tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Instrumented frames are several times larger: the deepest graph evaluations
# need more than the default 8 MB stack.
(ulimit -s 65536 && ctest --test-dir build-sanitize --output-on-failure -j "$jobs")
phase "fuzz targets"
./scripts/run-fuzzers.sh build-sanitize/fuzzers "${FUZZ_SECONDS:-15}"
phase ""
echo "== all: $((SECONDS / 60)) min $((SECONDS % 60)) s"
