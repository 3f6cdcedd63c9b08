#!/usr/bin/env bash
# Checks the program's includes against the layering table in README.md (the
# only copy of the rules): every `#include "folder/..."` in draxel/src/*/ must
# name the file's own folder, a layer its row may include, or one of the row's
# exceptions. Prints each forbidden include and a count per broken rule.
# Usage: check-layers.sh [tree]   (the checkout by default)
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

folders=$(find draxel/src -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort | tr '\n' ' ')
mapfile -t sources < <(find draxel/src -mindepth 2 -maxdepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

awk -v folders="$folders" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
BEGIN { nf = split(folders, list, " "); for (i = 1; i <= nf; i++) program[list[i]] = 1 }

# The table: | Layer | Folders | May include | Exceptions |
FILENAME == "README.md" {
  if ($0 ~ /^\| *Layer *\| *Folders *\| *May include *\| *Exceptions *\|/) { table = 1; next }
  if (!table) next
  if ($0 !~ /^\|/) { table = 0; next }
  if ($0 ~ /^\| *-/) next
  split($0, cell, "|")
  layer = trim(cell[2]); layers[layer] = 1
  n = split(cell[3], names, /[`, ]+/)
  for (i = 1; i <= n; i++) if (names[i] != "") layerOf[names[i]] = layer
  n = split(cell[4], names, ",")
  for (i = 1; i <= n; i++) {
    name = trim(names[i])
    if (name != "" && name != "—") { mayInclude[layer, name] = 1; mentioned[name] = layer }
  }
  n = split(cell[5], names, ";")
  for (i = 1; i <= n; i++) {
    entry = trim(names[i]); if (entry == "") continue
    header = entry; sub(/:.*/, "", header); gsub(/`/, "", header)
    exception[layer, trim(header)] = 1
  }
  next
}

FNR == 1 {
  if (!read) {
    read = 1
    for (name in mentioned) if (!(name in layers)) {
      printf "README.md: layer %s (may be included by %s) has no row\n", name, mentioned[name]; broken++
    }
    for (name in program) if (!(name in layerOf)) {
      printf "README.md: folder draxel/src/%s has no row in the layering table\n", name; broken++
    }
  }
  split(FILENAME, part, "/"); from = part[3]
}

/^[ \t]*#[ \t]*include[ \t]*"/ {
  header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
  to = header; if (!sub(/\/.*/, "", to) || !(to in program) || to == from) next
  if ((layerOf[from], layerOf[to]) in mayInclude || (layerOf[from], header) in exception) next
  printf "%s:%d: includes %s (%s may not include %s)\n", FILENAME, FNR, header, from, to
  count[from " -> " to]++; forbidden++
}

END {
  if (!broken && !forbidden) { printf "check-layers: %d files, every include within the layers\n", files; exit 0 }
  if (forbidden) {
    printf "check-layers: %d forbidden include%s\n", forbidden, forbidden == 1 ? "" : "s"
    for (rule in count) printf "%5d  %s\n", count[rule], rule | "sort -k2"
    close("sort -k2")
  }
  exit 1
}
' README.md "${sources[@]}" files="${#sources[@]}"
