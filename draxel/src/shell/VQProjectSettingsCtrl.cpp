/*
 * Builds a modal dialog once, fills it from an optional settings map and, after OK, hands a merged
 * map to the document. The constructor makes the widgets and then lets fillWindow() put values
 * into them. openModalForDocument() runs the dialog, reads the widgets back through dict() and
 * passes the outcome to handleResponse(), the one place here that changes the document. The
 * screenplay path has no widget, so it travels as an empty entry that the merge replaces with the
 * document's own path.
 */
#include "shell/VQProjectSettingsCtrl.h"

#include "document/VQProjectSettings.h"
#include "ui/VQTextFields.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Clearing first keeps a refill from appending to the old titles. A selected text that is not
// among the titles makes findText() return -1, which leaves the pop-up blank, and dict() then
// reads an empty string.
void fillPopUp(QComboBox *popUp, const QStringList &titles, const QString &selected) {
  popUp->clear();
  popUp->addItems(titles);
  popUp->setCurrentIndex(popUp->findText(selected));
}

// "Project/Show/Scene/Shot" -> "Show • Scene • Shot".
QString displayStructure(QString structure) {
  // Only a leading "Project/" goes, and 8 is its length. Text already in display form has no slash
  // and passes unchanged, which matters because dict() returns the pop-up's text and not the
  // slashed form.
  if (structure.startsWith(QStringLiteral("Project/")))
    structure.remove(0, 8);
  return structure.replace(QLatin1Char('/'), QStringLiteral(" \u2022 "));
}
} // namespace

VQProjectSettingsCtrl::VQProjectSettingsCtrl(const std::optional<QVariantMap> &settings, QObject *parent)
    : QObject(parent), settings_(settings) {
  // The controller is no widget and cannot be the dialog's parent, so the destructor deletes the
  // dialog.
  auto *window = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window_ = window;
  window->setObjectName(QStringLiteral("VQProjectSettings"));
  window->setWindowTitle(tr("Project Settings"));
  window->setWindowModality(Qt::ApplicationModal);
  auto *root = new QVBoxLayout(window);
  auto *form = new QFormLayout;
  root->addLayout(form);
  settingsNewProjectName_ = new VQDarkTextField(window);
  settingsDescription_ = new VQDarkTextField(window);
  settingsDescription_->setReadOnly(true);
  // Only a placeholder that keeps the row in the form; fillWindow() swaps it for the format
  // controller's view.
  videoFormatChooser_ = new QWidget(window);
  settingsFrameRatePopUp_ = new QComboBox(window);
  settingsAudioPopUp_ = new QComboBox(window);
  settingsStoryStructurePopUp_ = new QComboBox(window);
  form->addRow(tr("Name"), settingsNewProjectName_);
  form->addRow(tr("Description"), settingsDescription_);
  form->addRow(tr("Resolution"), videoFormatChooser_);
  form->addRow(tr("Frame rate"), settingsFrameRatePopUp_);
  form->addRow(tr("Audio"), settingsAudioPopUp_);
  form->addRow(tr("Story structure"), settingsStoryStructurePopUp_);
  auto *buttons = new QHBoxLayout;
  settingsCancelButton_ = new QPushButton(tr("Cancel"), window);
  settingsOKButton_ = new QPushButton(tr("OK"), window);
  settingsOKButton_->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(settingsCancelButton_);
  buttons->addWidget(settingsOKButton_);
  root->addLayout(buttons);
  connect(settingsOKButton_, &QPushButton::clicked, this, &VQProjectSettingsCtrl::settingsOKClicked);
  connect(settingsCancelButton_, &QPushButton::clicked, this, &VQProjectSettingsCtrl::settingsCancelClicked);
  // The title bar's close button and Escape end the run as Cancel does.
  connect(window, &QDialog::rejected, this, [this] {
    if (window_ && window_->result() != OKResponse)
      window_->setResult(CancelResponse);
  });
  // Comes last because it writes into the widgets made above.
  fillWindow();
}

// This body runs before the members are destroyed, so the dialog and its child widgets go before
// videoFormatCtrl_. The QPointer is null if the dialog is already gone, and deleting null does
// nothing.
VQProjectSettingsCtrl::~VQProjectSettingsCtrl() { delete window_; }

// Each key is looked up on its own, so one that is absent leaves its widget empty. Without a map
// the method stops after the description, and the pop-ups stay without entries.
void VQProjectSettingsCtrl::fillWindow() {
  videoFormatCtrl_ = std::make_unique<VQVideoFormatCtrl>();
  videoFormatCtrl_->setDelegate(this);
  videoFormatCtrl_->replacePlaceholder(videoFormatChooser_);
  videoFormatChooser_ = videoFormatCtrl_->view();
  if (!settings_) {
    settingsDescription_->setText(descriptionStr_);
    return;
  }
  const QVariantMap &settings = *settings_;
  if (settings.contains(kVQProjectTitle))
    settingsNewProjectName_->setText(settings.value(kVQProjectTitle).toString());
  if (settings.contains(kVQProjectVideoFormat))
    videoFormatCtrl_->setFormat(settings.value(kVQProjectVideoFormat).toString());
  if (settings.contains(kVQProjectVideoFrameRate))
    fillPopUp(settingsFrameRatePopUp_, VQProjectSettings::videoFrameRateStrings(),
              settings.value(kVQProjectVideoFrameRate).toString());
  if (settings.contains(kVQProjectAudioFormat))
    fillPopUp(settingsAudioPopUp_, VQProjectSettings::audioFormatStrings(),
              settings.value(kVQProjectAudioFormat).toString());
  if (settings.contains(kVQProjectStructure))
    fillPopUp(settingsStoryStructurePopUp_, VQProjectSettings::storyStructureStrings(),
              displayStructure(settings.value(kVQProjectStructure).toString()));
  // Disabling blocks the user only: dict() still reads the current text, so the structure is
  // returned with the other values.
  settingsStoryStructurePopUp_->setEnabled(false);
  settingsDescription_->setText(descriptionStr_);
}

// Holds the same six keys at every call, whatever map the window was opened with.
QVariantMap VQProjectSettingsCtrl::dict() const {
  return {
      {kVQProjectTitle, settingsNewProjectName_->text()},
      {kVQProjectVideoFormat, videoFormatCtrl_->getFormat()},
      {kVQProjectVideoFrameRate, settingsFrameRatePopUp_->currentText()},
      {kVQProjectAudioFormat, settingsAudioPopUp_->currentText()},
      {kVQProjectStructure, settingsStoryStructurePopUp_->currentText()},
      {kVQProjectScreenplayPath, QString()},
  };
}

// Blocks in exec() until the dialog ends, so the document must outlive that call. The widgets
// still exist after the dialog hides, which lets dict() read them then. A result other than
// OKResponse is treated as Cancel.
void VQProjectSettingsCtrl::openModalForDocument(VQProjectSettingsDocument *document, const QString &description) {
  descriptionStr_ = description;
  settingsDescription_->setText(descriptionStr_);
  window_->setResult(CancelResponse);
  const int response = window_->exec();
  handleResponse(response == OKResponse ? OKResponse : CancelResponse, dict(), document);
}

// Static, so it works from its arguments alone. Without OK or without a document nothing changes.
void VQProjectSettingsCtrl::handleResponse(int response, const QVariantMap &result,
                                           VQProjectSettingsDocument *document) {
  if (response != OKResponse || !document)
    return;
  const QVariantMap current = document->projectSettingsDict();
  const QString title = result.value(kVQProjectTitle).toString();
  // The document is renamed only when its stored title is absent or differs.
  if (!current.contains(kVQProjectTitle) || current.value(kVQProjectTitle).toString() != title)
    document->setDisplayName(title);
  const QString currentPath = current.value(kVQProjectScreenplayPath).toString();
  const QString resultPath = result.value(kVQProjectScreenplayPath).toString();
  bool isFile = false;
  // A path counts only if it is given, differs from the current one and names an existing file.
  // With "/a/old" stored, an empty result keeps "/a/old" and imports nothing, while an existing
  // "/a/new" is stored and then imported.
  if (result.contains(kVQProjectScreenplayPath) && resultPath != currentPath && !resultPath.isEmpty())
    isFile = QFileInfo(QUrl::fromLocalFile(resultPath).toLocalFile()).isFile();
  QVariantMap merged = result;
  merged.insert(kVQProjectScreenplayPath, isFile ? resultPath : currentPath);
  document->updateProjectSettings(merged);
  // Runs after the update, so the document has the new path before the import starts.
  if (isFile)
    document->importScreenplay(QUrl::fromLocalFile(resultPath));
}

// done() makes exec() return the given code. As OKResponse is neither of QDialog's own codes, it
// emits finished() but not accepted() or rejected().
void VQProjectSettingsCtrl::settingsOKClicked() { window_->done(OKResponse); }
void VQProjectSettingsCtrl::settingsCancelClicked() { window_->done(CancelResponse); }
void VQProjectSettingsCtrl::closeSettingsSheet() { window_->done(CancelResponse); }
