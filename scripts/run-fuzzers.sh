#!/usr/bin/env bash
# Runs every fuzz target in a folder for a fixed time, starting from its seed
# corpus, as many at once as there are cores (FUZZ_JOBS to change): each target
# keeps its whole budget, and the phase takes its share of the cores' time.
set -euo pipefail
dir=$1; seconds=${2:-15}
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs=${FUZZ_JOBS:-$(nproc)}
shopt -s nullglob
# Program targets run on Qt, whose lazily filled caches are not leaks of ours.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-qt.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Crashing and slow inputs are kept beside the build, not in the working folder.
artifacts="$(cd "$dir/.." && pwd)/fuzz-artifacts/"
mkdir -p "$artifacts"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

fuzz_one() { # target: runs it; its log and status go to $logs/<name>.{log,status}
  local target=$1 name work seeds=()
  name=$(basename "$target"); name=${name#*_fuzz_}
  work=$(mktemp -d)
  for seed in "$root"/*/fuzz/corpus/"$name"; do
    [[ -d "$seed" ]] && seeds+=("$seed")
  done
  # Every real profile installed from Debian's icc-profiles-free and colord-data.
  if [[ $name == icc && -d /usr/share/color/icc ]]; then seeds+=(/usr/share/color/icc); fi
  # close_fd_mask=2 drops the targets' own diagnostics (the archive dump) but
  # keeps the fuzzer's and the sanitizers' reports.
  local status=0
  "$target" -max_total_time="$seconds" -close_fd_mask=2 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=0 \
    -artifact_prefix="$artifacts" "$work" "${seeds[@]}" >"$logs/$name.log" 2>&1 || status=$?
  echo "$status" >"$logs/$name.status"
  rm -rf "$work"
}

targets=()
for target in "$dir"/*; do [[ -x "$target" ]] && targets+=("$target"); done
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  name=$(basename "$target"); echo "-- ${name#*_fuzz_} (${seconds}s)"
  fuzz_one "$target" &
done
wait

failed=0; ran=0
for status_file in "$logs"/*.status; do
  name=$(basename "$status_file" .status)
  if [[ $(<"$status_file") == 0 ]]; then
    ran=$((ran + 1))
  else
    echo "-- $name failed:"; tail -n 60 "$logs/$name.log"; echo "inputs kept in $artifacts"; failed=$((failed + 1))
  fi
done
echo "fuzz: $ran passed, $failed failed"
[[ $failed -eq 0 && $ran -eq ${#targets[@]} ]]
