#pragma once
// The About panel: build version, a notice with the current year, and a text
// that scrolls up by itself, first the credits, then (after More) the font
// licences. Built once and kept for the run.
#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

#include <memory>

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPushButton;
class QTextEdit;
class QTimer;

class VQFancyPanelController {
public:
  virtual ~VQFancyPanelController() = default;
  virtual bool handlesKeyDown(QKeyEvent *event, QWidget *window) = 0;
  virtual bool handlesMouseDown(QMouseEvent *event, QWidget *window) = 0;
};

// A borderless panel that offers key and mouse presses to its controller first.
class VQFancyPanel : public QWidget {
  Q_OBJECT
public:
  explicit VQFancyPanel(QWidget *parent = nullptr);
  VQFancyPanelController *controller = nullptr; // not owned
  bool event(QEvent *event) override;

signals:
  void resignedActive();

protected:
  void paintEvent(QPaintEvent *event) override;
};

class VQAboutPanelController : public QObject, public VQFancyPanelController {
  Q_OBJECT
public:
  static constexpr quint64 kShowsCredits = 1;
  static constexpr quint64 kShowsLicenses = 2;
  static constexpr quint64 kTextMask = 3;
  static constexpr quint64 kCreditsRunning = quint64(1) << 63;

  static VQAboutPanelController &sharedInstance();

  void showPanel();
  void hidePanel();
  void closeButtonAction();
  void moreButtonAction();
  bool handlesKeyDown(QKeyEvent *event, QWidget *window) override;
  bool handlesMouseDown(QMouseEvent *event, QWidget *window) override;

  void startScrollingAnimation();
  void stopScrollingAnimation();
  void scrollOneUnit();
  void setupScrollAmount(float y);
  bool isScrolling() const;

  // Styles a text for scrolling: eight trailing newlines, the font (Courier at
  // 20 without kerning when the family is neither installed nor
  // substituted), the scrolling colour and absolute letter spacing.
  static void loadTextToScroll(QTextDocument &text, const QString &fontName, double kernSize, float fontSize);
  // The height the text takes with no width limit.
  static float drawnHeight(const QTextDocument &text);

  VQFancyPanel *panel() const { return panelToDisplay_; }
  QPushButton *moreButton() const { return moreButton_; }
  QPushButton *closeButton() const { return closeButton_; }
  QLabel *buildInfo() const { return buildInfo_; }
  QLabel *copyright() const { return copyright_; }
  QTextEdit *textView() const { return textView_; }
  quint64 pFlags() const { return pFlags_; }
  int scrollHoldCounter() const { return scrollHoldCounter_; }
  float creditsDistanceToScroll() const { return creditsDistanceToScroll_; }
  float licenseDistanceToScroll() const { return licenseDistanceToScroll_; }
  float scrollPosition() const;
  // Resource names of the two texts, for tests that load others.
  static QString creditsResource();
  static QString licensesResource();

private:
  VQAboutPanelController();
  void createPanelToDisplay();
  void setupVersionInfo();
  void setupFilesToScroll();
  void setupTextView();
  void updateButtonsAndText();
  void watchForNotificationsWhichShouldHidePanel();
  static QString loadFileToScroll(const QString &name);

  QPointer<VQFancyPanel> panelToDisplay_;
  QTextEdit *textView_ = nullptr;
  QLabel *buildTitle_ = nullptr;
  QLabel *buildInfo_ = nullptr;
  QLabel *copyright_ = nullptr;
  QPushButton *closeButton_ = nullptr;
  QPushButton *moreButton_ = nullptr;
  QTextDocument theCreditsText_;
  QTextDocument theLicenseText_;
  QTimer *scrollingTimer_ = nullptr;
  qint32 scrollHoldCounter_ = 0;
  qint32 scrollHoldRelease_ = 50;
  float creditsDistanceToScroll_ = 0;
  float licenseDistanceToScroll_ = 0;
  quint64 pFlags_ = 0;
  float lastScrollPosition_ = -1.0f;
};
