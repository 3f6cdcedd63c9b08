/*
 * Supplies the parts of the presenter that need no dialog of their own. The alert helpers fill in
 * a VQAlert and pass it to the virtual runAlert, so a presenter installed with setShared receives
 * them too.
 */
#include "kit/VQPresenter.h"

#include "kit/VQWidgetPresenter.h"

#include <QFileInfo>

namespace {
VQPresenter *gShared = nullptr;
} // namespace

VQPresenter::~VQPresenter() = default;

QString VQSavePanel::pathWithFileType(const QString &path) const {
  if (fileTypes.isEmpty()) return path;
  const QString suffix = QFileInfo(path).suffix();
  // With fileTypes {"pdf"}, "a.txt" stays as it is when other types are allowed and becomes
  // "a.txt.pdf" when they are not; "a" becomes "a.pdf" either way.
  if (allowsOtherFileTypes && !suffix.isEmpty()) return path;
  for (const QString &type : fileTypes)
    if (suffix.compare(type, Qt::CaseInsensitive) == 0) return path;
  return path + QLatin1Char('.') + fileTypes.first();
}

void VQPresenter::displayAlert(const QString &message, const QString &info, const QString &title, QWidget *parent) {
  VQAlert alert;
  alert.windowTitle = title;
  alert.message = message;
  alert.informativeText = info;
  runAlert(alert, parent);
}

void VQPresenter::displayError(const QString &message, const QString &info, QWidget *parent) {
  displayAlert(message, info, QStringLiteral("Error"), parent);
}

bool VQPresenter::displayQuestion(const QString &title, const QString &message, const QString &info,
                                  QWidget *parent) {
  VQAlert alert;
  alert.windowTitle = title;
  alert.message = message;
  alert.informativeText = info;
  alert.buttons = {QStringLiteral("Continue"), QStringLiteral("Cancel")};
  return runAlert(alert, parent).button == VQAlertResponse::FirstButton;
}

VQPresenter &VQPresenter::shared() {
  if (gShared)
    return *gShared;
  // Made on the first call that finds no replacement, and kept to the end of the program, so
  // switching back after a replacement gives the same object.
  static auto *widgets = new VQWidgetPresenter;
  return *widgets;
}

void VQPresenter::setShared(VQPresenter *presenter) { gShared = presenter; }
