#pragma once
// The shots mode's column of shot marks beside the read-only screenplay. It
// draws a bracket per shot, lets the user draw, resize, select and delete
// marks, and only reports those gestures: its delegate changes the story and
// hands the column a fresh list. y grows downwards and matches the text
// view's document coordinates.

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class VQScreenplayBreakdownView;
class VQScreenplayShotInfoPopover;
class VQScreenplayShotSegmentView;

extern const QString VQScreenplayBreakdownViewSelectionDidChange;

// One shot mark: its extent in the column and the shot record it shows.
class VQScreenplaySegment {
public:
  static std::shared_ptr<VQScreenplaySegment> screenplaySegmentWithStart(double start, double length,
                                                                         const QVariantMap &info = {});
  void updateWithStart(double start, double length, const QVariantMap &info);

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  VQScreenplayShotSegmentView *view() const { return view_; }
  // Takes the view and points it back at this segment.
  void setView(VQScreenplayShotSegmentView *view);

  double start = 0, length = 0;
  QVariantMap info;
  QString title, framing, movement, lens, placement, desc;
  QVariant intensity; // none until a caller sets it

private:
  bool selected_ = false;
  QPointer<VQScreenplayShotSegmentView> view_;
};
using VQScreenplaySegmentPtr = std::shared_ptr<VQScreenplaySegment>;

// The view drawing one mark: a label box on top of a bracket.
class VQScreenplayShotSegmentView : public QWidget {
  Q_OBJECT
public:
  explicit VQScreenplayShotSegmentView(const QRect &frame, QWidget *parent);
  static QSize titleSize() { return {30, 15}; }
  // The frame holding a content rectangle: the label band above it, 30 wide at least.
  static QRect frameForContentRect(const QRectF &content);
  void setFrame(const QRect &frame);
  bool hasZeroFrame() const { return zeroFrame_; }

  QRect titleRect() const { return {0, 0, titleSize().width(), titleSize().height()}; }
  QRect contentRect() const { return {0, titleSize().height(), titleSize().width(), height() - titleSize().height()}; }
  // In the column's coordinates.
  QRect contentFrame() const { return contentRect().translated(pos()); }
  QRect topHandleRect() const;
  QRect bottomHandleRect() const;

  std::weak_ptr<VQScreenplaySegment> segment;
  bool selected = false;
  QColor color = Qt::red;
  static constexpr double markWidth = 15, lineWidth = 3;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool zeroFrame_ = false;
};

class VQScreenplayBreakdownViewDelegate {
public:
  virtual ~VQScreenplayBreakdownViewDelegate() = default;
  // A drawn shot: its extent, no info, not in the column's list.
  virtual void breakdownViewDidAddSegment(VQScreenplayBreakdownView *view, const VQScreenplaySegmentPtr &segment) = 0;
  // A moved end: a new segment with the new extent and the edited one's info.
  virtual void breakdownViewDidEditSegment(VQScreenplayBreakdownView *view, const VQScreenplaySegmentPtr &segment) = 0;
  virtual void breakdownViewDidRemoveSegments(VQScreenplayBreakdownView *view,
                                              const QList<VQScreenplaySegmentPtr> &segments) = 0;
  // Sent just before the column closes the info popover, so it may close.
  virtual void breakdownViewWantsToHideShotInfoPopover(VQScreenplayBreakdownView *) {}
};

class VQScreenplayBreakdownView : public QWidget {
  Q_OBJECT
public:
  explicit VQScreenplayBreakdownView(QWidget *parent = nullptr);

  const QList<VQScreenplaySegmentPtr> &segments() const { return segments_; }
  // Replaces the list; marks of shots that stay (same "handle") keep their place.
  void setSegments(const QList<VQScreenplaySegmentPtr> &segments);
  void reloadSegmentViews();
  void selectSegment(const VQScreenplaySegmentPtr &segment);
  void selectSegments(const QList<VQScreenplaySegmentPtr> &segments, bool extendingSelection);
  VQScreenplaySegmentPtr selectedSegment() const;
  void showInfo(const VQScreenplaySegmentPtr &segment);
  void removeSegment(const VQScreenplaySegmentPtr &segment);
  // Places the marks not placed yet; runs before every repaint request.
  void layoutSegments();

  VQScreenplayBreakdownViewDelegate *delegate = nullptr;
  QPointer<VQScreenplayShotInfoPopover> shotInfoPopover;
  double leftSpacing = 75, intersegmentSpacing = 30, segmentWidth = 15;
  QRectF tmpSegmentRect() const { return tmpSegmentRect_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool event(QEvent *event) override;

private:
  bool popoverShown() const;
  void hideShotInfoPopover();
  void toggle(const VQScreenplaySegmentPtr &segment);
  void resetGesture();
  void hideSpareViews();

  QList<VQScreenplaySegmentPtr> segments_;
  bool isCreatingShot_ = false, isEditingShot_ = false;
  QPointF segmentOrigin_;
  QRectF tmpSegmentRect_;
  VQScreenplaySegmentPtr tmpSegment_;
  QList<VQScreenplayShotSegmentView *> spareViews_; // children of the column, showing nothing
  bool hidingSpares_ = false;
};
