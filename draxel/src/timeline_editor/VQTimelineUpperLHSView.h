#pragma once
// The controls at the upper left of a timeline tab: back and forward through
// the tab's history, the frame-rate button (a click switches to the next rate
// of the table; the arrow beside it, or a right click, opens the menu of
// every rate, shown without a nested event loop) and zoom to fit.

#include <QList>
#include <QWidget>

class QMenu;
class QToolButton;

class VQTimelineUpperLHSView : public QWidget {
  Q_OBJECT
public:
  explicit VQTimelineUpperLHSView(QWidget *parent = nullptr);

  QToolButton *previousButton() const { return previous_; }
  QToolButton *nextButton() const { return next_; }
  QToolButton *frameRateButton() const { return frameRate_; }
  QToolButton *frameRateMenuButton() const { return frameRateMenu_; }
  QMenu *frameRateMenu() const { return rates_; }
  QToolButton *zoomToFitButton() const { return fit_; }
  // The rates the menu offers, ascending, with the one in force checked.
  void setFrameRates(const QList<double> &rates, double current);
  static QString rateTitle(double rate);

signals:
  void frameRateChosen(double rate);
  // The menu is about to show: the rates are to be set now.
  void frameRateMenuAboutToShow();

private:
  void showFrameRates(const QPoint &globalPosition);
  QToolButton *previous_, *next_, *frameRate_, *frameRateMenu_, *fit_;
  QMenu *rates_;
};
