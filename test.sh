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

# CPU seconds, user and system, of every process this script has waited for
# (their children included): the second line of this shell's `times`, taken
# in this shell (a subshell counts only its own children) into cpu_user and
# cpu_system.
cpu_times=$(mktemp)
trap 'rm -f "$cpu_times"' EXIT
children_cpu() {
  times >"$cpu_times"
  read -r cpu_user cpu_system < <(awk 'NR == 2 {
    for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); printf "%.0f%s", t[1] * 60 + t[2], (i < 2 ? " " : "\n") }
  }' "$cpu_times")
}

# Each phase prints its wall time and the CPU time it took when it ends.
phase_started=$SECONDS
children_cpu; phase_user=$cpu_user; phase_system=$cpu_system
phase() {
  if [[ -n ${phase_name:-} ]]; then
    local wall=$((SECONDS - phase_started))
    children_cpu
    echo "== $phase_name: $((wall / 60)) min $((wall % 60)) s," \
      "CPU $((cpu_user - phase_user)) s user + $((cpu_system - phase_system)) s system"
  fi
  phase_name=$1; phase_started=$SECONDS; phase_user=$cpu_user; phase_system=$cpu_system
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
phase "the program's fuzz configuration (its movie codecs module)"
# The program's own fuzz build compiles the whole program again instrumented;
# its instrumented module, which links on its own, keeps that configuration
# from breaking unseen.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-pfuzz" -G Ninja -DVQ_FUZZ=ON >/dev/null
cmake --build "$root/build-pfuzz" -j "$jobs" --target vqmoviecodecs
phase ""
echo "== all: $((SECONDS / 60)) min $((SECONDS % 60)) s, CPU $cpu_user s user + $cpu_system s system"
