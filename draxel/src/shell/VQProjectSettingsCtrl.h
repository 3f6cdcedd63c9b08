#pragma once
// The project settings window: name, video format, frame rate and audio of an
// open project, and its story structure shown but fixed. It edits a copy;
// only OK hands the values to the document.
#include "export/VQVideoFormatCtrl.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class QComboBox;
#include <QDialog>
class QPushButton;
class VQDarkTextField;

// What the window asks of the project's document.
class VQProjectSettingsDocument {
public:
  virtual ~VQProjectSettingsDocument() = default;
  virtual QVariantMap projectSettingsDict() const = 0;
  virtual void setDisplayName(const QString &name) = 0;
  virtual void updateProjectSettings(const QVariantMap &settings) = 0;
  virtual void importScreenplay(const QUrl &url) = 0;
};

class VQProjectSettingsCtrl : public QObject, public VQVideoFormatChooserDelegate {
  Q_OBJECT
public:
  static constexpr int OKResponse = -1002;
  static constexpr int CancelResponse = 0;

  // A null map opens the window with only the description filled in.
  explicit VQProjectSettingsCtrl(const std::optional<QVariantMap> &settings, QObject *parent = nullptr);
  ~VQProjectSettingsCtrl() override;

  // Runs the window modally, then applies the response to the document.
  void openModalForDocument(VQProjectSettingsDocument *document, const QString &description);
  static void handleResponse(int response, const QVariantMap &result, VQProjectSettingsDocument *document);
  QVariantMap dict() const;

  void settingsOKClicked();
  void settingsCancelClicked();
  void closeSettingsSheet();

  QDialog *window() const { return window_; }
  VQVideoFormatCtrl *videoFormatCtrl() const { return videoFormatCtrl_.get(); }
  VQDarkTextField *settingsNewProjectName() const { return settingsNewProjectName_; }
  VQDarkTextField *settingsDescription() const { return settingsDescription_; }
  QComboBox *settingsFrameRatePopUp() const { return settingsFrameRatePopUp_; }
  QComboBox *settingsAudioPopUp() const { return settingsAudioPopUp_; }
  QComboBox *settingsStoryStructurePopUp() const { return settingsStoryStructurePopUp_; }
  QPushButton *settingsOKButton() const { return settingsOKButton_; }
  QPushButton *settingsCancelButton() const { return settingsCancelButton_; }

private:
  void fillWindow();
  std::optional<QVariantMap> settings_;
  QString descriptionStr_;
  QPointer<QDialog> window_;
  std::unique_ptr<VQVideoFormatCtrl> videoFormatCtrl_;
  QWidget *videoFormatChooser_ = nullptr;
  VQDarkTextField *settingsNewProjectName_ = nullptr;
  VQDarkTextField *settingsDescription_ = nullptr;
  QComboBox *settingsFrameRatePopUp_ = nullptr;
  QComboBox *settingsAudioPopUp_ = nullptr;
  QComboBox *settingsStoryStructurePopUp_ = nullptr;
  QPushButton *settingsOKButton_ = nullptr;
  QPushButton *settingsCancelButton_ = nullptr;
};
