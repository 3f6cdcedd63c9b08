#pragma once
// The viewer pane as the document sees it, until the player lands: it keeps
// the library it evaluates against, its frame size, what it was told to show
// and the source icon and label above its picture.

#include "kit/VQViewController.h"

#include <QColor>
#include <QSize>
#include <QVariantList>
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

  // What to show: several frames, or one.
  void setFramesInfo(const QVariantList &infos);
  void setFrameInfo(const QVariantMap &info);
  QVariantList framesInfo() const { return framesInfo_; }
  QVariantMap frameInfo() const { return frameInfo_; }
  int framesInfoCalls() const { return framesInfoCalls_; }
  // The clip the on-screen controls work on.
  void setSelection(const std::shared_ptr<VQObject> &clip) { selection_ = clip; }
  std::shared_ptr<VQObject> selection() const { return selection_; }
  // The current evaluation context: the catalog at the viewer's time.
  std::shared_ptr<VQObject> context() const;
  void setContextTime(double seconds) { contextTime_ = seconds; }
  void togglePlayback(QObject *) { ++playbackToggles; }

  // The source icon (an image name and its tint) and label.
  void setSourceIcon(const QString &imageName, const QColor &tint) {
    sourceIconName = imageName;
    sourceIconTint = tint;
  }
  void setSourceLabel(const QString &text) { sourceLabel = text; }
  QString sourceIconName;
  QColor sourceIconTint;
  QString sourceLabel;
  int playbackToggles = 0;

private:
  VQDocumentProtocol *docDelegate_ = nullptr;
  std::shared_ptr<VQObject> catalog_;
  int catalogUpdates_ = 0;
  QSize viewerFormat_;
  QVariantMap lastTimeInfo_;
  QVariantList framesInfo_;
  QVariantMap frameInfo_;
  int framesInfoCalls_ = 0;
  std::shared_ptr<VQObject> selection_;
  double contextTime_ = 0;
};
