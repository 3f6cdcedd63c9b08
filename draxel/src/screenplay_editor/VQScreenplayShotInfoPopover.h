#pragma once
// The shot info popover: a frameless child frame beside a shot's label with
// its camera fields, description and intensity. Each control writes the
// represented segment and then asks the target to store it. It closes only
// when its gate allows (the column opens and closes it).

#include "screenplay_editor/VQScreenplayBreakdownView.h"

#include <QFrame>
#include <QPointer>

#include <functional>

class QComboBox;
class QLineEdit;
class QSlider;

class VQScreenplayShotInfoPopover : public QFrame {
  Q_OBJECT
public:
  explicit VQScreenplayShotInfoPopover(QWidget *parent = nullptr);

  VQScreenplaySegmentPtr representedSegment() const { return segment_; }
  void setRepresentedSegment(const VQScreenplaySegmentPtr &segment);
  // Shows the popover at the right edge of rect, given in view's coordinates,
  // and keeps it there (reposition) while that view moves.
  void showRelativeToRect(const QRect &rect, QWidget *view);
  void reposition();
  // Closes when the gate answers yes (or there is none).
  void performClose();
  bool isShown() const { return isVisible(); }
  // Between the anchor's right edge and the popover.
  static constexpr int kLabelGap = 4;

  std::function<bool()> shouldClose;
  std::function<void()> willShow, didShow;
  // The target's action, after a control changed the segment.
  std::function<void()> updateScreenplayShotInfo;

  QComboBox *framingField = nullptr, *movementField = nullptr, *placementField = nullptr, *lensField = nullptr;
  QLineEdit *descriptionField = nullptr;
  QSlider *intensityField = nullptr;

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void controlChanged();
  VQScreenplaySegmentPtr segment_;
  QPointer<QWidget> anchorView_;
  QRect anchorRect_;
  bool loading_ = false;
};
