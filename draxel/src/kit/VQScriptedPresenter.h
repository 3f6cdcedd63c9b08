#pragma once
// A presenter that answers from a script instead of asking, for tests of
// code that shows alerts and panels. It records every request and never
// blocks; with no scripted answer it answers as the user who cancels.

#include "kit/VQPresenter.h"

#include <QList>

class VQScriptedPresenter : public VQPresenter {
public:
  void answerAlert(VQAlertResponse response) { alertAnswers_.append(response); }
  void answerAlertButton(int button) { answerAlert(VQAlertResponse{button, false, {}}); }
  void answerOpenPanel(QStringList paths) { openAnswers_.append(paths); }
  void answerSavePanel(QString path) { saveAnswers_.append(path); }
  // The print panel answers with a PDF written to path; unscripted it is cancelled.
  void answerPrintPanel(QString pdfPath) { printAnswers_.append(pdfPath); }
  void setOpenUrlResult(bool result) { openUrlResult_ = result; }

  VQAlertResponse runAlert(const VQAlert &alert, QWidget *parent = nullptr) override;
  QStringList runOpenPanel(const VQOpenPanel &panel, QWidget *parent = nullptr) override;
  QString runSavePanel(const VQSavePanel &panel, QWidget *parent = nullptr) override;
  bool runPrintPanel(QPrinter &printer, QWidget *parent = nullptr) override;
  bool openUrl(const QUrl &url) override;

  QList<VQAlert> alerts;
  QList<VQOpenPanel> openPanels;
  QList<VQSavePanel> savePanels;
  QList<QUrl> openedUrls;
  int printPanels = 0;

private:
  QList<VQAlertResponse> alertAnswers_;
  QList<QStringList> openAnswers_;
  QList<QString> saveAnswers_;
  QList<QString> printAnswers_;
  bool openUrlResult_ = true;
};
