#pragma once
// Split views of the dark theme. VQSplitView draws a plain divider in the
// style sheet's divider colour and thickness. VQTitledSplitView (panes stacked
// top and bottom) turns divider 0 into a header: background image, title, a
// three-state status button reported to its delegate, and a control that
// closes the lower pane and opens it again where it was. Divider geometry is
// y-down, in the handle's own coordinates.

#include "kit/VQHoverTracker.h"
#include "theme/VQImage.h"

#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>

class VQSplitView : public QSplitter {
  Q_OBJECT
public:
  explicit VQSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

  double dividerSize() const { return dividerSize_; }
  // 0 takes the style sheet's "dividerSize".
  void setDividerSize(double size);
  double dividerThickness() const;

  virtual void drawDividerInRect(QPainter &painter, const QRectF &rect, int index);

protected:
  QSplitterHandle *createHandle() override;

private:
  double dividerSize_ = 0;
};

class VQTitledSplitView;

class VQTitledSplitViewDelegate {
public:
  virtual ~VQTitledSplitViewDelegate() = default;
  // The status button changed: 1 on, 0 off.
  virtual void splitView(VQTitledSplitView *splitView, qint32 status) {}
};

extern const QString VQSplitViewDisclosureHandle;
extern const QString VQSplitViewStatusHandle;

class VQTitledSplitView : public VQSplitView {
  Q_OBJECT
public:
  explicit VQTitledSplitView(QWidget *parent = nullptr);
  // Fills the status images that are still unset.
  void awakeFromNib();

  qint32 status() const { return status_; }
  void setStatus(qint32 status);
  const QString &dividerTitle() const { return dividerTitle_; }
  void setDividerTitle(const QString &title);
  const VQImage &statusImageOn() const { return statusImageOn_; }
  void setStatusImageOn(const VQImage &image) { statusImageOn_ = image; }
  const VQImage &statusImageOff() const { return statusImageOff_; }
  void setStatusImageOff(const VQImage &image) { statusImageOff_ = image; }
  const VQImage &statusImageMixed() const { return statusImageMixed_; }
  void setStatusImageMixed(const VQImage &image) { statusImageMixed_ = image; }
  const VQImage &paneOpen() const { return paneOpen_; }
  void setPaneOpen(const VQImage &image) { paneOpen_ = image; }
  const VQImage &paneClosed() const { return paneClosed_; }
  void setPaneClosed(const VQImage &image) { paneClosed_ = image; }
  VQTitledSplitViewDelegate *delegate() const { return delegate_; }
  void setDelegate(VQTitledSplitViewDelegate *delegate) { delegate_ = delegate; }

  const QRectF &disclosureRect() const { return disclosureRect_; }
  const QRectF &statusRect() const { return statusRect_; }
  const QString &handleId() const { return handleId_; }
  bool isPressed() const { return pressed_; }
  bool isHovered() const { return hovered_; }
  double previousHeight() const { return previousHeight_; }
  // The hover areas now in place.
  std::vector<VQTrackingArea> trackingAreas() const { return tracker_.areas(); }

  void drawDividerInRect(QPainter &painter, const QRectF &rect, int index) override;
  void drawPaneOpenCloseInRect(QPainter &painter, const QRectF &rect);
  void drawDisclosureTriangleInRect(QPainter &painter, const QRectF &rect, bool paneClosed);
  void drawStatusButtonInRect(QPainter &painter, const QRectF &rect);
  void drawTrianglePoint(QPainter &painter, const QPointF &p1, const QPointF &p2, const QPointF &p3);
  void updateTrackingAreas();

  // Pointer events of the header (divider 0), in its coordinates. The press
  // and release answer false when the divider's own handling should run.
  void mouseMoved(const QPointF &position) { tracker_.mouseMoved(position); }
  void mouseLeft() { tracker_.mouseLeft(); }
  bool mouseDown();
  bool mouseUp();

  bool lowerPaneClosed() const;

protected:
  QSplitterHandle *createHandle() override;

private:
  void mouseEntered(const VQTrackingArea &area);
  void mouseExited(const VQTrackingArea &area);
  void setDividerCursor(bool arrow);
  void takeRect(QRectF &slot, const QRectF &rect);

  QRectF disclosureRect_;
  QRectF statusRect_;
  QString handleId_;
  bool pressed_ = false;
  bool hovered_ = false;
  double previousHeight_ = 120.0;
  qint32 status_ = 1;
  QString dividerTitle_;
  VQImage statusImageOn_, statusImageOff_, statusImageMixed_;
  VQImage paneOpen_, paneClosed_;
  VQTitledSplitViewDelegate *delegate_ = nullptr;
  VQHoverTracker tracker_;
};
