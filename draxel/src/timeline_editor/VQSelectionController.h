#pragma once
// The selection of one timeline tab: the selected segment models, one
// outline per selected segment that has a clip box, and which edit handles
// each outline carries (the tab's handle map; ripple handles for a lone arc
// clip; transition handles for a lone transition).

#include "timeline_model/VQTimelineModel.h"

#include <QHash>
#include <QList>
#include "timeline_editor/VQTimeToScreenConverter.h"

#include <QObject>
#include <QPointer>

class QEvent;
class VQDelayedCalls;
class VQSegmentView;
class VQSelectionView;

class VQSelectionControllerDelegate {
public:
  virtual ~VQSelectionControllerDelegate() = default;
  virtual VQSegmentView *viewForSegmentModel(const VQSegmentModelPtr &segment) = 0;
  // Where the drag read-out floats.
  virtual QWidget *infoContainer() = 0;
  // Keys and presses the outlines do not use.
  virtual void selectionPassesEvent(QEvent *) {}
};

class VQSelectionController : public QObject {
  Q_OBJECT
public:
  explicit VQSelectionController(QObject *parent = nullptr);
  ~VQSelectionController() override;

  // Operation name to handle position.
  QHash<QString, int> handlesPosition;
  bool arcMode() const { return arcMode_; }
  VQSelectionControllerDelegate *delegate = nullptr;
  VQTimeToScreenConverter *converter() const { return converter_; }
  void setConverter(VQTimeToScreenConverter *converter) { converter_ = converter; }
  VQTimelineModelPtr timelineModel() const { return model_; }
  void setTimelineModel(const VQTimelineModelPtr &model);
  VQDelayedCalls &clock() const { return *clock_; }
  void setClock(VQDelayedCalls *clock) { clock_ = clock; }

  const VQSegmentList &selectedSegments() const { return selected_; }
  // Keeps only segments of the model; an equal selection only refreshes.
  void setSelectedSegments(const VQSegmentList &segments);
  // The live outlines (a lane going away takes its outlines with it).
  QList<VQSelectionView *> selectionViews() const;
  QList<VQSelectionView *> selectionViewsForSegments(const VQSegmentList &segments);
  void setSelectionViews(const QList<VQSelectionView *> &views);
  void refreshSelectionViewsIfNeeded();
  void updateSelectionViewForSegments(const VQSegmentList &segments);
  void updateHandlesForSegment(const VQSegmentModelPtr &segment);
  static bool transitionOnlyInSegments(const VQSegmentList &segments);
  // The first outline's selected handle, if any, and whether it is dragged.
  VQSelectionView *viewWithSelectedHandle() const;
  bool isEditingHandle() const;

signals:
  void selectedSegmentsChanged();

private:
  void addTransitionHandles(VQSelectionView *view, const VQSegmentModelPtr &segment, int type);

  bool arcMode_ = false;
  QPointer<VQTimeToScreenConverter> converter_;
  VQTimelineModelPtr model_;
  VQSegmentList selected_;
  QList<QPointer<VQSelectionView>> views_;
  VQDelayedCalls *clock_;
};
