#pragma once
// The strip above a timeline that shows where the open timeline sits in its
// parent's: the node's own stretch between the parent in and out points
// (named, with its level pill) and the neighbouring segments of the parent
// track. It owns the parent in and out handles, the shades outside them, the
// edit blocker and the origin marker of the timeline view, and places them on
// every refresh; the drag editing belongs to the parent editor.

#include "story_view/VQParentBarView.h"
#include "timeline/VQTimelineEditorProtocols.h"

#include "library/VQObject.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QColor>
#include <QObject>
#include <QPointer>

class VQDocumentProtocol;
class VQHandleViewController;
class VQLabeledBarViewController;

class VQParentBarController : public QObject, public VQParentBarViewDelegate {
  Q_OBJECT
public:
  // The node's section colour, shared by every bar.
  static QColor parentSectionColor() { return QColor::fromRgbF(49 / 255.0, 60 / 255.0, 73 / 255.0, 1.0); }

  explicit VQParentBarController(VQParentBarDelegate *delegate, QObject *parent = nullptr);
  ~VQParentBarController() override;

  VQTimelineModelPtr representedObject() const { return model_; }
  void setRepresentedObject(const VQTimelineModelPtr &model);
  QPointer<VQDocumentProtocol> document;
  VQParentBarDelegate *delegate() const { return delegate_; }
  VQLabeledBarViewController *parentBarVC() const { return parentBarVC_; }
  VQHandleViewController *parentInHandleVC() const { return inVC_; }
  VQHandleViewController *parentOutHandleVC() const { return outVC_; }
  VQHandleViewController *editBlockerVC() const { return blockerVC_; }
  VQHandleViewController *timelineOriginMarkerVC() const { return originVC_; }

  double parentIn() const { return parentIn_; }
  double parentOut() const { return parentOut_; }
  QString leftSiblingName, rightSiblingName;
  bool editBlockerNeedsUpdate = true;

  void setParentIn(double in, double out);
  void refreshUI();
  void parentBarDidMove() override;
  void updateHandlePositions();
  void updateDemis(QWidget *parentBar, QWidget *inHandle, QWidget *outHandle);
  void updateForNode(const std::shared_ptr<VQObject> &node, const std::shared_ptr<VQObject> &parent,
                     const std::shared_ptr<VQObject> &library);
  void updateSiblingsForNodeWithHandle(const vq_sptr<zi_handle> &handle, const vq_sptr<zi_library> &library,
                                       const vq_sptr<zi_timeline> &parentTimeline);
  void updateBarSection(const QString &key, const vq_sptr<zi_segment> &segment, const vq_sptr<zi_asset> &asset,
                        double timeOffset);
  void updatePositionOfSection(const QString &key, const vq_sptr<zi_segment> &segment, double timeOffset);
  void updateNameOfSection(const QString &key, const vq_sptr<zi_asset> &asset);
  void updateEditBlockerPosition();
  void updateTimelineOriginMarkerPosition() {}

  bool hidden() const;
  void setHidden(bool hidden);
  void hideParentBar();
  void showParentBar();
  void hideParentHandles();
  void showParentHandles();
  void hideDemis();
  void showDemis();
  void hideParentEditBlocker();
  void showParentEditBlocker();
  void hideTimelineOriginMarker();
  void showTimelineOriginMarker();

  // An asset's "name", or "" when missing.
  static QString assetName(const vq_sptr<zi_asset> &asset);

private:
  VQParentEditing *editor() const;
  void emptySection(const QString &key);

  VQParentBarDelegate *delegate_;
  VQTimelineModelPtr model_;
  VQLabeledBarViewController *parentBarVC_;
  VQHandleViewController *inVC_, *outVC_, *blockerVC_, *originVC_;
  QPointer<VQDemiView> inDemi_, outDemi_;
  // Kept here: the delegate may be half destroyed when this goes.
  QPointer<VQParentBarView> parentBar_;
  double parentIn_ = 0, parentOut_ = 0;
};
