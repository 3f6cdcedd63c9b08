#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# engine again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz targets for a short fixed budget.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/env.sh"
cd "$root"
./scripts/install-deps.sh

echo "== build"
# run.sh may have switched tests and benchmarks off in the same build folder.
configure_and_build build -DVQ_TESTS=ON -DVQ_BENCH=ON
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== engine tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON -DVQ_ENGINE_ONLY=ON -DVQ_BENCH=OFF
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz targets"
CC=clang CXX=clang++ configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_FUZZ=ON -DVQ_ENGINE_ONLY=ON
./scripts/run-fuzzers.sh build-fuzz/fuzzers "${FUZZ_SECONDS:-15}"
