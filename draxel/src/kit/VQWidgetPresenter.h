/*
 * Implements VQPresenter with widgets and has no fields of its own; the last folder used is kept
 * in VQDefaults, so separate presenters share it.
 */
#pragma once
// The presenter that asks the user: QMessageBox, QFileDialog, QDesktopServices.

#include "kit/VQPresenter.h"

class VQWidgetPresenter : public VQPresenter {
public:
  VQAlertResponse runAlert(const VQAlert &alert, QWidget *parent = nullptr) override;
  QStringList runOpenPanel(const VQOpenPanel &panel, QWidget *parent = nullptr) override;
  QString runSavePanel(const VQSavePanel &panel, QWidget *parent = nullptr) override;
  bool runPrintPanel(QPrinter &printer, QWidget *parent = nullptr) override;
  bool openUrl(const QUrl &url) override;
};
