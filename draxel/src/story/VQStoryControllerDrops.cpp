// The outline's edits that go through the library's node and tag edits.

#include "story/VQStoryController.h"

#include "library/VQTagNode.h"

QList<std::shared_ptr<VQObject>> VQStoryController::retaggedAssets(const std::shared_ptr<VQTagNode> &) { return {}; }

bool VQStoryController::acceptNodeDrop(const VQDragInfo &, const VQStoryNodePtr &, qint64) { return false; }

bool VQStoryController::acceptTagDrop(const VQDragInfo &, const VQStoryNodePtr &) { return false; }
