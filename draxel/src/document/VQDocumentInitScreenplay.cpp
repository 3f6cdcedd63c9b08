// A new project whose story comes from a screenplay file: the library starts
// as the bare project level and the import supplies shows, scenes and shots.

#include "document/VQDocument.h"
#include "kit/VQUndoManager.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story/VQStoryStructure.h"

void VQDocument::initScreenplay(const QUrl &url) {
  const VQStoryStructurePtr projectOnly = VQStoryStructure::structureWithString(QStringLiteral("Project"));
  story_->setLibrary(VQLibrary::libraryWithStructure(*projectOnly, projectSettings_->dict(), story_));
  importScreenplay(url);
  if (const VQStoryNodePtr start = _startNode())
    selectNodes({start}, nullptr, true, QStringLiteral("selected.storyNode"));
  // A fresh project opens clean, as one made from the default structure does.
  forgetChanges();
}
