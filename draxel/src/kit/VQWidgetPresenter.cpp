/*
 * Shows the presenter's alerts and file panels as modal Qt dialogs and turns the user's answers
 * into plain values. Both file panels start in the folder kept under one VQDefaults key and store
 * the new folder there after a successful choice. What the dialog returns is checked or completed
 * before it reaches the caller, and a cancelled panel gives an empty result. Printing is passed on
 * to the shared print panel, and web addresses to the desktop.
 */
#include "kit/VQWidgetPresenter.h"

#include "kit/VQDefaults.h"
#include "kit/VQPrintPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// A value outside the three styles falls through the switch and shows no icon.
QMessageBox::Icon iconFor(VQAlert::Style style) {
  switch (style) {
  case VQAlert::Style::Warning: return QMessageBox::Warning;
  case VQAlert::Style::Informational: return QMessageBox::Information;
  case VQAlert::Style::Critical: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

const QString kLastFolderKey = QStringLiteral("lastPanelFolder");

// Types come without a dot: {"mov", "mp4"} becomes "*.mov *.mp4". An empty list gives an empty
// text, which callers take as no filter.
QString nameFilter(const QStringList &types) {
  if (types.isEmpty())
    return {};
  QStringList patterns;
  for (const QString &t : types)
    patterns << QStringLiteral("*.") + t;
  patterns.removeDuplicates();
  return patterns.join(QLatin1Char(' '));
}

// Where a panel starts: the folder last used, else the one it asks for, else
// ~/Documents, else home; never the process's working folder.
QString startFolder(const QString &asked) {
  // Each candidate must still exist as a folder, so a remembered one that was deleted or unmounted
  // is passed over.
  for (const QString &candidate :
       {VQDefaults::standard().stringForKey(kLastFolderKey), asked, QDir::home().filePath(QStringLiteral("Documents"))})
    if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
      return candidate;
  return QDir::homePath();
}

// Stores the parent of the chosen path, for a package as well: "/a/b.pkg" stores "/a", so the next
// panel shows the package and not its contents.
void rememberFolderOf(const QString &chosen) {
  VQDefaults::standard().setString(kLastFolderKey, QFileInfo(chosen).absolutePath());
}

// Only the part after the last dot counts, in any case: "clip.MOV" matches "mov", and "a.tar.gz"
// matches "gz" but not "tar.gz". An empty list matches nothing.
bool hasType(const QString &path, const QStringList &types) {
  const QString suffix = QFileInfo(path).suffix();
  for (const QString &t : types)
    if (suffix.compare(t, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}
} // namespace

// Builds the box, waits for it and reads the answer from its widgets. The editor and the check box
// are children of the box, so their values must be read before this function returns.
VQAlertResponse VQWidgetPresenter::runAlert(const VQAlert &alert, QWidget *parent) {
  QMessageBox box(parent);
  box.setIcon(iconFor(alert.style));
  box.setWindowTitle(alert.windowTitle);
  box.setText(alert.message);
  box.setInformativeText(alert.informativeText);
  // At least one button is needed: first() and last() below would fail on an empty list.
  const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
  QList<QAbstractButton *> buttons;
  for (int i = 0; i < titles.size(); ++i) {
    // Roles only order the buttons; the answer is the index of the one pressed.
    auto *b = box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    buttons << b;
  }
  box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
  // Escape acts as the last button, the same answer a closed box gives below, so callers should
  // list their cancel button last.
  if (titles.size() > 1)
    box.setEscapeButton(buttons.last());

  if (alert.showsSuppressionButton) {
    auto *check = new QCheckBox(alert.suppressionTitle.isEmpty() ? QStringLiteral("Do not show this message again")
                                                                 : alert.suppressionTitle,
                                &box);
    check->setChecked(alert.suppressionChecked);
    box.setCheckBox(check);
  }
  QLineEdit *line = nullptr;
  QPlainTextEdit *text = nullptr;
  if (alert.hasAccessoryText) {
    QWidget *editor = nullptr;
    if (alert.accessoryMultiLine) {
      text = new QPlainTextEdit(alert.accessoryText, &box);
      editor = text;
    } else {
      line = new QLineEdit(alert.accessoryText, &box);
      if (alert.accessoryMaxLength > 0)
        line->setMaxLength(alert.accessoryMaxLength);
      editor = line;
    }
    editor->setObjectName(QStringLiteral("accessory"));
    // A size without a positive width and height leaves the editor's size to the layout.
    if (!alert.accessorySize.isEmpty())
      editor->setFixedSize(alert.accessorySize);
    // The box lays itself out in a grid; the accessory goes below the texts
    // and above the buttons, which move down a row to make room.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
      auto *buttonBox = box.findChild<QDialogButtonBox *>();
      const int at = buttonBox ? grid->indexOf(buttonBox) : -1;
      // Without a button box in the grid, the editor goes into a new row after the last one.
      int row = grid->rowCount(), column = 0, rows = 1, columns = grid->columnCount();
      if (at >= 0) {
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        grid->removeWidget(buttonBox);
      }
      // Column 0 stays free for the icon. If the buttons were in row 2, the editor takes row 2 and
      // the buttons return in row 3 with their old column and spans.
      grid->addWidget(editor, row, 1, 1, grid->columnCount() - 1);
      if (at >= 0) grid->addWidget(buttonBox, row + 1, column, rows, columns);
    }
  }

  box.exec();
  VQAlertResponse response;
  const int index = int(buttons.indexOf(box.clickedButton()));
  response.button = index >= 0 ? index : int(buttons.size()) - 1; // closed: the last (cancel) button
  // Stays false when the alert showed no check box.
  response.suppressionChecked = box.checkBox() && box.checkBox()->isChecked();
  if (line)
    response.accessoryText = line->text();
  else if (text)
    response.accessoryText = text->toPlainText();
  else
    response.accessoryText = alert.accessoryText;
  // QPlainTextEdit has no length limit of its own, unlike QLineEdit, so longer text is cut here:
  // with a limit of 10, 14 characters become 10.
  if (text && alert.accessoryMaxLength > 0)
    response.accessoryText.truncate(alert.accessoryMaxLength);
  return response;
}

QStringList VQWidgetPresenter::runOpenPanel(const VQOpenPanel &panel, QWidget *parent) {
  QFileDialog dialog(parent, panel.title.isEmpty() ? panel.message : panel.title, startFolder(panel.directory));
  // Set before the other properties, as Qt asks. The labels and entry filters below are things a
  // native dialog may ignore.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setLabelText(QFileDialog::LookIn, panel.message.isEmpty() ? QStringLiteral("Look in:") : panel.message);
  const bool packages = !panel.packageTypes.isEmpty();
  if (panel.canChooseDirectories || packages)
    dialog.setFileMode(QFileDialog::Directory);
  if (packages && !panel.canChooseDirectories) {
    // Packages are documents to the user, not folders.
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Name:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
  }
  else
    dialog.setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  // ReadOnly takes away the New Folder button, and with it renaming and deleting inside the
  // dialog.
  if (!panel.canCreateDirectories)
    dialog.setOption(QFileDialog::ReadOnly);
  // AllDirs exempts folders from the name filter, so the user can still browse through folders
  // whose names match no type.
  QDir::Filters filters = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot;
  if (panel.showsHiddenFiles)
    filters |= QDir::Hidden;
  dialog.setFilter(filters);
  const QString filter = nameFilter(panel.fileTypes + panel.packageTypes);
  if (!filter.isEmpty())
    dialog.setNameFilter(filter);
  // A package is chosen like a file: opening it (a double-click) takes it
  // instead of entering the folder.
  QString package;
  // The lambda holds references to locals of this function, which is sound because it is connected
  // to the dialog and runs while exec() blocks here. Only the first matching folder is taken.
  QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&](const QString &entered) {
    if (package.isEmpty() && hasType(entered, panel.packageTypes)) {
      package = entered;
      static_cast<QDialog &>(dialog).done(QDialog::Accepted); // accept() is protected
    }
  });
  if (dialog.exec() != QDialog::Accepted)
    return {};
  // The type was already checked on entering, so this path skips the loop below.
  if (!package.isEmpty()) {
    rememberFolderOf(package);
    return {package};
  }
  QStringList chosen;
  // The dialog's filter only limits what is listed, and a typed name can get past it, so each path
  // is tested again. With file types {"mov"}, "a.MOV" stays and "a.txt" is dropped. An empty list
  // of file types allows every file, while an empty list of package types allows no package.
  for (const QString &path : dialog.selectedFiles()) {
    const QFileInfo info(path);
    // A plain folder is chosen only when folders may be; a package only by its type.
    if (info.isDir() && !panel.canChooseDirectories && !hasType(path, panel.packageTypes))
      continue;
    if (info.isFile() && (!panel.canChooseFiles || (!panel.fileTypes.isEmpty() && !hasType(path, panel.fileTypes))))
      continue;
    chosen << path;
    // Stops at the first path that passed the checks, which need not be the first one selected.
    if (!panel.allowsMultipleSelection)
      break;
  }
  // When every path was dropped, the caller gets an empty list, as after a cancel, and the
  // remembered folder stays as it was.
  if (!chosen.isEmpty())
    rememberFolderOf(chosen.first());
  return chosen;
}

QString VQWidgetPresenter::runSavePanel(const VQSavePanel &panel, QWidget *parent) {
  QFileDialog dialog(parent, panel.title.isEmpty() ? panel.message : panel.title, startFolder(panel.directory));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Lets the user name a file that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!panel.canCreateDirectories)
    dialog.setOption(QFileDialog::ReadOnly);
  const QString filter = nameFilter(panel.fileTypes);
  if (!filter.isEmpty())
    dialog.setNameFilter(filter);
  // The first type is the default: the dialog appends it to a name typed without a suffix.
  if (!panel.fileTypes.isEmpty())
    dialog.setDefaultSuffix(panel.fileTypes.first());
  if (!panel.fileName.isEmpty())
    dialog.selectFile(panel.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  // The path returned is the one from pathWithFileType, which may differ from the dialog's own, so
  // the folder is remembered from it.
  const QString path = panel.pathWithFileType(dialog.selectedFiles().first());
  rememberFolderOf(path);
  return path;
}

// Without a shared panel the answer is false, and the printer is left untouched.
bool VQWidgetPresenter::runPrintPanel(QPrinter &printer, QWidget *parent) {
  const VQPrintPanel *panel = VQPrintPanel::shared();
  return panel && panel->run(printer, parent);
}

// True means that the system took the request, not that a page was shown.
bool VQWidgetPresenter::openUrl(const QUrl &url) {
  if (QDesktopServices::openUrl(url))
    return true;
  // Nothing here opens web pages: the user gets the address to open elsewhere.
  displayAlert(QStringLiteral("No web browser could be opened."), url.toString(), QString());
  return false;
}
