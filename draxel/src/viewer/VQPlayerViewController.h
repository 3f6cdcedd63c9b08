#pragma once
// The viewer pane as the document sees it, until the player lands: it keeps
// the library it evaluates against, its frame size and what it was told to
// show.

#include "kit/VQViewController.h"

#include <QSize>
#include <QVariantMap>

#include <memory>

class VQObject;
class VQDocumentProtocol;

class VQPlayerViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQPlayerViewController(QObject *parent = nullptr);

  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *delegate) { docDelegate_ = delegate; }

  void setCatalog(const std::shared_ptr<VQObject> &library);
  std::shared_ptr<VQObject> catalog() const { return catalog_; }
  int catalogUpdates() const { return catalogUpdates_; }
  void setViewerFormat(const QSize &size) { viewerFormat_ = size; }
  QSize viewerFormat() const { return viewerFormat_; }
  void timeChanged(const QVariantMap &info) { lastTimeInfo_ = info; }
  QVariantMap lastTimeInfo() const { return lastTimeInfo_; }

private:
  VQDocumentProtocol *docDelegate_ = nullptr;
  std::shared_ptr<VQObject> catalog_;
  int catalogUpdates_ = 0;
  QSize viewerFormat_;
  QVariantMap lastTimeInfo_;
};
