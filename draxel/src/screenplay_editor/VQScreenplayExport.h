#pragma once
// Fountain export: the text of a story subtree without its shots, joined as
// the editor joins it, written atomically in UTF-8.

#include "screenplay_editor/VQScreenplayNode.h"

#include <QString>

#include <functional>

// The editor's node of a story node (by handle), or null when it has none.
using VQScreenplayNodeLookup = std::function<VQScreenplayNodePtr(const vq_sptr<zi_storynode> &)>;

// Pre-order from node through the library's children: shots and what is below
// them give nothing; a node the lookup does not know gives only its children's text.
QString VQScreenplayExportText(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library,
                               const VQScreenplayNodeLookup &lookup);

// Writes text to path in UTF-8, replacing the file only once all is written; the reason on failure.
bool VQScreenplayWriteFountain(const QString &path, const QString &text, QString *error);
