#pragma once
// The circumstances of one import: the document that takes its updates, the
// view it came from and the metadata every imported asset gets. Both
// references are weak: an import outliving its window or document posts
// nothing.

#include "library/VQDocumentProtocol.h"

#include <QPointer>
#include <QVariantMap>

#include <optional>

class VQLoaderContext {
public:
  VQDocumentProtocol *doc() const { return doc_; }
  void setDoc(VQDocumentProtocol *doc) { doc_ = doc; }
  QObject *sender() const { return sender_; }
  void setSender(QObject *sender) { sender_ = sender; }
  const std::optional<QVariantMap> &metadata() const { return metadata_; }
  void setMetadata(std::optional<QVariantMap> metadata) { metadata_ = std::move(metadata); }

private:
  QPointer<VQDocumentProtocol> doc_;
  QPointer<QObject> sender_;
  std::optional<QVariantMap> metadata_;
};
