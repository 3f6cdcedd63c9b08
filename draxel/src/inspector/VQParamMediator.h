#pragma once
// Stands between one selection (a library node or a timeline clip) and the
// inspector pane: builds the tabs' parameter lists and the summary header,
// says which library or clip changes concern the selection and moves it to
// a new document time. One mediator per selection, never reused.
//
// Used from the main thread and from the inspector's and the document's
// serial queues; a lock lets one thread at a time in.

#include "nodes/VQParam.h"
#include "story/VQStoryNode.h"

#include "vqtimeline/vq_clip.h"

#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class VQObject;
class VQParamCtrl;
class QWidget;

class VQParamMediator {
public:
  static std::shared_ptr<VQParamMediator> initWithAssets(const QVariantList &selection, const QVariantMap &context);
  static std::shared_ptr<VQParamMediator> initWithClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context);

  bool representsAsset(const QVariantList &changed) const;
  bool representsClip(const std::shared_ptr<VQObject> &object) const;
  bool representsProject() const;
  bool representsShow() const;

  QStringList tabNames() const;
  QVariantMap summary() const;
  QVariantList generalInfo() const;
  QVariantList tagInfo() const;
  QVariantList scriptInfo() const;
  QVariantList fxInfo() const;
  QVariantMap inspectorInfo() const;
  vq_sptr<zi_clip> clipFromContext() const;

  void setTime(double seconds);
  // Nothing when the selected clip can no longer be found.
  std::optional<QVariantMap> updatedAssetInfo();
  QVariantMap updatedClipInfo(const std::shared_ptr<VQObject> &object);

  virtual ~VQParamMediator() = default;
  // Edits: not applied yet; every change is refused.
  virtual bool valueChanged(const QVariantMap &, QWidget *) { return false; }
  virtual bool pinChanged(const QVariantMap &, QWidget *) { return false; }
  virtual void clipChanged(const QVariantMap &, QWidget *) {}
  virtual void tagsChanged(const QVariantMap &, QWidget *) {}
  virtual void effectChanged(const QVariantMap &, QWidget *) {}
  virtual void animationChanged(const QVariantMap &, QWidget *) {}
  virtual void arcChanged(const QVariantMap &, QWidget *) {}
  virtual void arcOrderChanged(const QVariantMap &, QWidget *) {}

  int32_t clipIndex() const;
  VQParamList params() const;
  VQParamList fx() const;
  QVariantMap context() const;
  void setContext(const QVariantMap &context);
  VQStoryNodePtr node() const { return node_.lock(); }
  vq_sptr<zi_clip> clip() const { return clipFromContext(); }
  vq_sptr<zi_handle> clipHandle() const;
  QThread *madeOn() const { return madeOn_; }

private:
  QVariantList styled(const VQParamList &params) const;
  std::shared_ptr<class VQAsset> selectedAsset() const;
  vq_sptr<zi_clip> clipFromContextLocked() const;
  QVariantMap inspectorInfoLocked() const;
  QStringList tabNamesLocked() const;
  QVariantMap summaryLocked() const;
  QVariantMap nodeSummary(const VQStoryNodePtr &node) const;
  QVariantMap clipSummary() const;

  mutable std::recursive_mutex lock_;
  int32_t clipIndex_ = 0;
  VQParamList params_;
  VQParamList fx_;
  QVariantMap context_;
  std::weak_ptr<VQStoryNode> node_;
  vq_sptr<zi_handle> clipHandle_;
  QThread *madeOn_ = nullptr;
};
