#pragma once
// The keyframe widget of an animatable row: a 20-point square whose
// background shows whether the parameter is animated, widening to 40 points
// with the arrow buttons while the pointer is over it. A click on its centre
// button adds a keyframe or toggles linear/smooth, holding it opens the
// interpolation menu. It reports through three handlers set by its control.

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class VQClickHoldButton;
class VQImageView;
class VQMenu;
class VQPlatformButton;

// Interpolation values of keyframes.
enum VQInterpolation : int { VQNoAnimation = -99, VQNoKeyFrame = 0, VQLinearKeyFrame = 1, VQSmoothKeyFrame = 2 };

class VQKeyFrameView : public QWidget {
  Q_OBJECT
public:
  explicit VQKeyFrameView(QWidget *parent = nullptr);

  // Puts the widget into a row in place of the placeholder.
  void addToView(QWidget *placeholder);
  void initGeometry();
  void highlightBG(bool animated);
  void setCtrlSize(unsigned size);
  unsigned ctrlSize() const { return ctrlSize_; }
  bool expand();
  bool shrink();
  void mouseEntered();
  void mouseExited();

  int interpolation() const { return interpolationMode_; }
  void setInterpolation(int mode);
  VQMenu *keyframeTypeMenu();
  static QString stringForCurveType(int type); // null outside 0..3
  QString interpolationStr() const;
  QString toolTipForInterpolation(int mode) const;

  VQPlatformButton *prevArrowButton() const { return prevArrowButton_; }
  VQPlatformButton *nextArrowButton() const { return nextArrowButton_; }
  VQClickHoldButton *keyFramePopUp() const { return keyFramePopUp_; }
  QWidget *expandedView() const { return expandedView_; }
  QRect trackingRect() const { return trackingRect_; }
  bool isAnimatedBackground() const { return animatedBG_; }
  double expandedAlpha() const { return expandedAlpha_; }

  std::function<void()> keyFrameHandler;
  std::function<void()> previousKeyHandler;
  std::function<void()> nextKeyHandler;

public slots:
  void keyFrameChanged(QObject *sender);
  void previousKeyPressed(QObject *sender);
  void nextKeyPressed(QObject *sender);
  void interpolationChanged(QObject *sender);

protected:
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void setExpandedAlpha(double alpha);
  void centrePopUp(const QRect &frame);

  VQPlatformButton *prevArrowButton_ = nullptr;
  VQPlatformButton *nextArrowButton_ = nullptr;
  VQClickHoldButton *keyFramePopUp_ = nullptr;
  VQMenu *menu_ = nullptr;
  QWidget *expandedView_ = nullptr;
  unsigned ctrlSize_ = 1;
  int interpolationMode_ = 0;
  std::optional<std::pair<int, bool>> shownMode_; // mode and enabled state last drawn
  bool animatedBG_ = false;
  double expandedAlpha_ = 0;
  QRect restFrame_; // the placeholder's frame while collapsed
  QRect smallFrame_;
  QRect largeFrame_;
  QRect trackingRect_;
};
