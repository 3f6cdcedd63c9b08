#pragma once
// Checks of a library's story tree after edits: the mirror against the tree
// a fresh story reads from the installed value, the engine tree's parent ids,
// and the installation of an edit's result as the document does it.

#include "library/VQLibrary.h"
#include "recording_document.h"
#include "story/VQStoryNode.h"

#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class VQStory;

// A story with its library over a built engine library, and the document
// that installs edits into it.
struct TreeProject {
  std::shared_ptr<VQStory> story;
  std::shared_ptr<VQLibrary> library;
  std::unique_ptr<RecordingDocument> document;

  explicit TreeProject(const vq_sptr<zi_library> &value);
  // Over a story whose library is already made.
  explicit TreeProject(const std::shared_ptr<VQStory> &made);
  VQStoryNodePtr node(const QString &path) const { return library->nodeAtPath(path); }
  // Installs the result as one "clickEvent" update.
  void install(const VQObjectList &result, const QString &title = QStringLiteral("Edit"));
};

QVariantList assetListOf(const VQObjectList &result);

// Empty when the mirror (child order, parents, engine node ids, asset
// handles, names) equals the tree a fresh story reads from the library value;
// otherwise the first difference.
std::string mirrorDifference(const VQLibrary &library);
// Empty when every node reachable from the root names its parent by id and
// no id is reached twice; otherwise the first fault.
std::string engineTreeDifference(const vq_sptr<zi_library> &library);
// The mirror's names, children indented: "Root\n  Child\n".
QString mirrorText(const VQStoryNodePtr &node, int depth = 0);
// The engine node of an entry of an edit's result, or null.
vq_sptr<zi_storynode> engineNodeOf(const std::shared_ptr<VQObject> &entry);
vq_sptr<zi_asset> engineAssetOf(const std::shared_ptr<VQObject> &entry);
// The names of the children of an engine node, read through the library.
QStringList childNames(const vq_sptr<zi_library> &library, const vq_sptr<zi_storynode> &node);

// The names of a mirror node's children, in order.
inline QStringList namesOf(const VQStoryNodePtr &node) {
  QStringList names;
  for (const auto &child : node->children()) names.append(child->name());
  return names;
}

// The mirror and the engine tree are both sound.
inline void expectConsistent(const TreeProject &p) {
  EXPECT_EQ(mirrorDifference(*p.library), "");
  EXPECT_EQ(engineTreeDifference(p.library->library()), "");
}
