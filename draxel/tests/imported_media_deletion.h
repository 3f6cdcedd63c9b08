#pragma once
// Every media asset under the library's root deleted as one change, as the
// library's Delete does; header only, so the benchmarks use it too.

#include "document/VQDocument.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

inline void deleteImportedMedia(VQDocument &doc) {
  const auto library = doc.story()->library();
  QList<VQStoryNodePtr> media;
  for (const VQStoryNodePtr &child : library->rootNode()->children())
    if (child->asset()) media << child;
  QVariantList changed;
  for (const auto &object : library->removeNodes(media)) changed << VQVariantFromObject(object);
  doc.updateAssets({{"AssetList", changed}, {"title", "Delete"}});
}
