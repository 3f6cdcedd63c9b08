#pragma once
// What differs between two values of one library: the assets and story nodes
// of the newer value that are not the very objects of the older one. Values
// made from each other by edits share every object they did not change, so
// the comparison is by identity and costs one pass over each list.

#include "vqbase/vq_library.h"

#include <optional>
#include <vector>

struct VQLibraryDifference {
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
};

// Nothing when the two do not hold the same assets (by handle) and nodes (by
// id) under the same root: an asset or node added or removed, or a new root.
std::optional<VQLibraryDifference> VQDifferenceOfLibraries(const zi_library &from, const zi_library &to);
