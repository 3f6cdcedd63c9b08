#pragma once
// The bars around the viewer: the upper bar with the source and frame-rate
// labels, the lower bar with the left icon group (display mode, tools, zoom),
// the transport and the right icon group (audio, sync, loop, full screen).
// In sparse-view mode each group shows only its essential control until the
// pointer enters it.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstdint>

class QComboBox;

enum VQTransportFlag : uint64_t {
  VQisSmall = 0x1,
  VQisPlaying = 0x2,
  VQisLooped = 0x4,
  VQuseBG = 0x400,
  VQskipX = 0x100000,
  VQisStartOfTrack = 0x40000000,
  VQisEndOfTrack = 0x80000000,
};

// A group that hides its secondary controls in sparse-view mode and shows
// them while the pointer is inside it.
class VQViewerIconGroup : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  virtual void hideIcons(bool hide) = 0;

public slots:
  void sparseViewAction(QObject *) { hideIcons(isSparse()); }

public:
protected:
  static bool isSparse();
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
};

class VQTransportView : public VQViewerIconGroup {
  Q_OBJECT
public:
  // The bar's transport registers itself and follows the sparse-view switch;
  // the full-screen panel's does neither.
  explicit VQTransportView(QWidget *parent = nullptr, bool registered = true);
  // The seven buttons, left to right, with the move each makes.
  QList<QPair<QPushButton *, QString>> buttonMoves() const;
  uint64_t transportFlags() const { return flags_; }
  void setFlag(uint64_t mask, bool state) { flags_ = state ? flags_ | mask : flags_ & ~mask; }
  bool flagIsSet(uint64_t mask) const { return flags_ & mask; }
  bool isPlaying() const { return flagIsSet(VQisPlaying); }
  void updateIcons();
  void setupIconImages();
  void hideIcons(bool hide) override;
  // "transportFlags: '0x…' ( names )"
  QString printFlags() const;

  QPushButton *gotoStartButton, *gotoPrevPOIButton, *stepBackwardButton, *playButton, *stepForwardButton,
      *gotoNextPOIButton, *gotoEndButton;
  QLabel *smallBG, *largeBG;

private:
  uint64_t flags_ = 0;
  bool registered_ = true;
};

class VQViewerLowerLHSIconsView : public VQViewerIconGroup {
  Q_OBJECT
public:
  explicit VQViewerLowerLHSIconsView(QWidget *parent = nullptr);
  void hideIcons(bool hide) override;
  QComboBox *displayModePopUp, *toolsPopUp, *zoomPopUp;
};

class VQViewerLowerRHSIconsView : public VQViewerIconGroup {
  Q_OBJECT
public:
  explicit VQViewerLowerRHSIconsView(QWidget *parent = nullptr);
  void hideIcons(bool hide) override;
  QPushButton *audioButton, *syncButton, *loopButton, *fullScreenButton;
};

// Hides the frame-rate label when the source label reaches into it.
class VQViewerUpperBar : public QWidget {
  Q_OBJECT
public:
  explicit VQViewerUpperBar(QWidget *parent = nullptr);
  QLabel *sourceLabel, *fpsLabel;
  void layoutLabels();

protected:
  void resizeEvent(QResizeEvent *event) override;
};

// Keeps the groups from overlapping when the bar is narrow.
class VQViewerLowerBar : public QWidget {
  Q_OBJECT
public:
  explicit VQViewerLowerBar(QWidget *parent = nullptr);
  VQViewerLowerLHSIconsView *lhs;
  VQTransportView *transport;
  VQViewerLowerRHSIconsView *rhs;
  void layoutGroups();

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
};
