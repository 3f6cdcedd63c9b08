/*
 * Plays back queued answers in place of dialogs. Each request is recorded first, then takes the
 * oldest answer from the queue of its own kind, so answers must be queued before the code under
 * test asks.
 */
#include "kit/VQScriptedPresenter.h"

#include "kit/VQPrintPanel.h"

#include <algorithm>

VQAlertResponse VQScriptedPresenter::runAlert(const VQAlert &alert, QWidget *) {
  alerts.append(alert);
  if (!alertAnswers_.isEmpty()) {
    VQAlertResponse response = alertAnswers_.takeFirst();
    // Null and empty differ here: a null text keeps what the alert showed, while an empty,
    // non-null one stands for a user who cleared the field.
    if (alert.hasAccessoryText && response.accessoryText.isNull()) // left as shown
      response.accessoryText = alert.accessoryText;
    return response;
  }
  // Unscripted: the last button (cancel), check box and text untouched.
  const int buttons = int(std::max<qsizetype>(1, alert.buttons.size()));
  // Three buttons give index 2; an empty list counts as the one implied button and gives index 0.
  return VQAlertResponse{buttons - 1, alert.suppressionChecked, alert.accessoryText};
}

QStringList VQScriptedPresenter::runOpenPanel(const VQOpenPanel &panel, QWidget *) {
  openPanels.append(panel);
  return openAnswers_.isEmpty() ? QStringList() : openAnswers_.takeFirst();
}

QString VQScriptedPresenter::runSavePanel(const VQSavePanel &panel, QWidget *) {
  savePanels.append(panel);
  return saveAnswers_.isEmpty() ? QString() : saveAnswers_.takeFirst();
}

bool VQScriptedPresenter::runPrintPanel(QPrinter &printer, QWidget *) {
  ++printPanels;
  if (printAnswers_.isEmpty()) return false;
  // The answer is used up even when the print module then fails to load and the panel reports a
  // cancel.
  const QString pdf = printAnswers_.takeFirst();
  const VQPrintPanel *panel = VQPrintPanel::shared();
  if (!panel) return false;
  panel->printToPdf(printer, pdf);
  return true;
}

bool VQScriptedPresenter::openUrl(const QUrl &url) {
  openedUrls.append(url);
  return openUrlResult_;
}
