#pragma once
// The outline over a selected clip box, 5 points larger on every side, with
// up to eight edit handles. Dragging a handle or nudging it with the arrow
// keys runs one editing operation of the timeline model; the overlay is the
// operation the model reads (through its record).

#include "timeline/VQDragInfoView.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_model/VQSegmentModel.h"

#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class VQSegmentView;
class VQSelectionController;
class VQTimelineEditingInfo;

class VQSelectionView : public QWidget {
  Q_OBJECT
public:
  struct Handle {
    VQSegmentModelPtr obj;
    int position = 0;
    QString name;
  };
  static constexpr double kMargin = 5;
  static constexpr double kHandleSize = 10;

  VQSelectionView(VQSegmentView *segmentView, VQTimeToScreenConverter *converter, VQSelectionController *ctrl);
  ~VQSelectionView() override;

  void addHandle(int position, const VQSegmentModelPtr &segment, const QString &name);
  void removeHandle(int position);
  void removeAllHandles();
  const QMap<int, Handle> &handles() const { return handles_; }
  bool hideHandles() const { return hideHandles_; }
  void setHideHandles(bool on);
  bool segmentLocked() const;
  bool isTransition = false;
  double cutTime = 0;
  bool isEditing() const { return editing_; }
  const std::optional<Handle> &selectedHandle() const { return selected_; }
  const std::optional<Handle> &hoverHandle() const { return hover_; }
  VQSegmentView *segmentView() const { return segmentView_; }
  VQSegmentModelPtr segment() const { return selected_ ? selected_->obj : nullptr; }
  VQDragInfoView *infoView() const { return infoView_; }

  // The record the model is handed: name, segment, value, this view, count.
  QString editingOperationName() const { return selected_ ? selected_->name : QString(); }
  double editingOperationValue() const;
  qint32 editingOperationCount() const { return opCount_; }
  const std::shared_ptr<VQTimelineEditingInfo> &editingInfo() const { return record_; }
  // "RippleOut Clip: <title>".
  QString loggingInfo() const;

  // The handle square of a position in this view's coordinates.
  QRectF trackingRectForHandle(int position) const;
  QRectF infoRectForHandle(int position) const;
  QString nameOfSelectedHandle() const;
  double handleValue() const;
  void displayInfo();
  void hideInfo();

  // Keeps the outline over its box.
  void followSegmentView();

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  // Arrows nudge a selected handle before any window shortcut takes them.
  bool event(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void leaveEvent(QEvent *) override;

private:
  std::optional<Handle> handleAtLocation(const QPointF &point) const;
  QSizeF clipSize() const;
  void passToOwner(QEvent *event);

  QPointer<VQSegmentView> segmentView_;
  QPointer<VQTimeToScreenConverter> converter_;
  QPointer<VQSelectionController> ctrl_;
  QMap<int, Handle> handles_;
  std::optional<Handle> selected_, hover_;
  QPointF lastHandlePoint_, editStartingPoint_;
  bool keyPressed_ = false;
  bool hideHandles_ = false;
  bool editing_ = false;
  qint32 opCount_ = 0;
  double initialValue_ = 0;
  int pendingConclusion_ = 0;
  QPointer<VQDragInfoView> infoView_;
  std::shared_ptr<VQTimelineEditingInfo> record_;
};
