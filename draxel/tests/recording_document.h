#pragma once
// A document for library tests: takes updates as the project document does
// (the assets and story nodes of "VQObject" or "AssetList" installed through
// the library; an update with neither does nothing; the media bin rebuilt
// when asked) and records them.

#include "document/VQDocumentProtocol.h"
#include "library/VQLibrary.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class RecordingDocument : public VQDocumentProtocol {
public:
  explicit RecordingDocument(const std::shared_ptr<VQLibrary> &library) : library_(library) {}

  void updateAssets(const QVariantMap &change) override;
  // As the document does: the tag tree to engine tags and back, so every tag
  // node holds a value with its current name and state.
  void tagsChanged() override;
  VQStory *story() override;

  QList<QVariantMap> changes; // the updates that installed something
  QStringList titles;
  int mediaUpdates = 0; // updates that rebuilt the media bin ("updateMedia" YES)
  int tagChanges = 0;

private:
  std::shared_ptr<VQLibrary> library_;
};
