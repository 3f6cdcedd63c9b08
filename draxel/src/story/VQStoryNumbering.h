#pragma once
// Scenes, acts and the like are numbered by their place among the nodes of
// the same level in a pre-order walk of their show or episode. Numbering a
// whole outline row by row would walk the show once per row, so the ranks of
// a show are made in one walk and kept until any story node changes.

#include <QtGlobal>

class VQStoryNode;

namespace VQStoryNumbering {

// Any change to a story node's links or data: every kept numbering is stale.
void invalidate();

// The 1-based rank of target among the nodes of its level below root, in
// pre-order (a node listed twice counts at its first place). When target is
// not below root, *found is false and the answer is how many nodes of that
// level are below root.
qint64 rankBelow(const VQStoryNode &root, const VQStoryNode &target, bool *found);

} // namespace VQStoryNumbering
