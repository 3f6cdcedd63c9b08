#pragma once
// The clip box of one segment in a track lane: a plain box with the clip's
// title, placed by its begin and width numbers. Clicks go to its delegate,
// which decides what they select.

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class VQSegmentView;

class VQSegmentViewDelegate {
public:
  virtual ~VQSegmentViewDelegate() = default;
  virtual bool shouldSelect(VQSegmentView *) { return true; }
  virtual bool shouldUnselect(VQSegmentView *) { return true; }
  virtual void segmentViewDidSelect(VQSegmentView *) {}
  virtual void segmentViewDidUnselect(VQSegmentView *) {}
  // A press the clip does not use (a drag, a double-click) goes on here.
  virtual void segmentViewPassesPress(VQSegmentView *, QMouseEvent *) {}
};

class VQSegmentView : public QWidget {
  Q_OBJECT
public:
  explicit VQSegmentView(QWidget *parent = nullptr);

  // x of the begin and width in the lane, as the controller sets them.
  double bgnConstraint = 0;
  double durationConstraint = 0;

  bool isSelected() const { return selected_; }
  void setSelected(bool on);
  bool isLocked() const { return locked_; }
  void setLocked(bool on);
  double bgnOffset() const { return bgnOffset_; }
  void setBgnOffset(double points);
  bool showAnimation() const { return showAnimation_; }
  void setShowAnimation(bool on);
  double thumbnailAspectRatio() const { return 16.0 / 9.0; }
  void hideEdgeView() {}
  QString title() const { return title_; }
  void setTitle(const QString &title);
  void setKind(bool transition, bool disabled);
  VQSegmentViewDelegate *delegate() const { return delegate_; }
  void setDelegate(VQSegmentViewDelegate *delegate) { delegate_ = delegate; }

  // Presses handed on by the selection overlay above the box.
  void pressAt(QMouseEvent *event);
  void releaseAt(QMouseEvent *event);

signals:
  void showAnimationChanged(bool on);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override { pressAt(event); }
  void mouseReleaseEvent(QMouseEvent *event) override { releaseAt(event); }
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  VQSegmentViewDelegate *delegate_ = nullptr;
  QString title_;
  bool selected_ = false, locked_ = false, showAnimation_ = false;
  bool transition_ = false, disabled_ = false;
  bool pressed_ = false, wasSelectedAtPress_ = false;
  double bgnOffset_ = 0;
};
