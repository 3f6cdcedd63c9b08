#pragma once
// Every imported file deleted from the project as one change, as the
// library's Delete does in the Media bin (which takes each file's copies
// elsewhere in the story with it); header only, so the benchmarks use it too.

#include "document/VQDocument.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

inline void deleteImportedMedia(VQDocument &doc) {
  const auto library = doc.story()->library();
  QList<VQStoryNodePtr> media;
  for (const VQStoryNodePtr &child : library->rootNode()->children()) {
    if (!child->isMediaBin()) continue;
    for (const VQStoryNodePtr &file : child->children()) {
      if (!file->isMediaFolder()) media << file;
      else
        for (const VQStoryNodePtr &inFolder : file->children()) media << inFolder;
    }
  }
  if (media.isEmpty()) return;
  QVariantList changed;
  for (const auto &object : library->removeNodes(media)) changed << VQVariantFromObject(object);
  doc.updateAssets({{"AssetList", changed}, {"title", "Delete"}});
}
