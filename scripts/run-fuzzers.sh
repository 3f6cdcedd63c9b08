#!/usr/bin/env bash
# Runs every fuzz target in a folder for a fixed time, starting from its seed corpus.
set -euo pipefail
dir=$1; seconds=${2:-15}
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
shopt -s nullglob
# Program targets run on Qt, whose lazily filled caches are not leaks of ours.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-qt.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Crashing and slow inputs are kept beside the build, not in the working folder.
artifacts="$(cd "$dir/.." && pwd)/fuzz-artifacts/"
mkdir -p "$artifacts"
failed=0; ran=0
for target in "$dir"/*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target"); name=${name#*_fuzz_}
  work=$(mktemp -d)
  seeds=()
  for seed in "$root"/*/fuzz/corpus/"$name" "$root"/timeline_engine/fuzz/corpus/"$name"; do
    [[ -d "$seed" ]] && seeds+=("$seed")
  done
  # Every real profile installed from Debian's icc-profiles-free and colord-data.
  if [[ $name == icc && -d /usr/share/color/icc ]]; then seeds+=(/usr/share/color/icc); fi
  echo "-- $name (${seconds}s)"
  # close_fd_mask=2 drops the targets' own diagnostics (the archive dump) but
  # keeps the fuzzer's and the sanitizers' reports.
  if "$target" -max_total_time="$seconds" -close_fd_mask=2 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=0 -artifact_prefix="$artifacts" "$work" "${seeds[@]}" >"$work.log" 2>&1; then
    ran=$((ran + 1))
  else
    tail -n 60 "$work.log"; echo "inputs kept in $artifacts"; failed=$((failed + 1))
  fi
  rm -rf "$work" "$work.log"
done
echo "fuzz: $ran passed, $failed failed"
[[ $failed -eq 0 ]]
