/*
 * Declares a form pane that is configured by data: a subclass passes a descriptor to the protected
 * constructor, which builds the controls and records the defaults. Change handlers keep the Basic
 * and Advanced copies of a control in step, and getSettings then reads the form in one go. The
 * accessors hand out the live widgets, so a caller such as the export window can change them
 * directly.
 */
#pragma once
// The YouTube and Vimeo panes: a movie written to disk and then, when asked,
// uploaded. The two differ only in their lists (privacy, sizes, category)
// and in a few fixed settings, which a descriptor holds.

#include "export/VQExportPane.h"

#include <QList>
#include <QSizeF>
#include <QStringList>

// The subclasses fill this by position, so a field inserted in the middle or moved shifts the
// values behind it. New fields belong at the end, with a default.
struct VQServicePaneDescriptor {
  QString service;      // "YouTube", "Vimeo"
  QStringList privacy;  // values by position
  QStringList categories; // empty: no category pop-up
  // The order is the order of both resolution pop-ups, whose row is used as an index here.
  QList<QSizeF> resolutions;
  // A row in resolutions, not a height: 2 in YouTube's list means 1080p.
  int defaultResolution = 0;
  bool channelsReported = true; // else always 2
  bool writesLogin = false;      // "login" and "password", always empty
};

class VQExportServiceViewController : public VQExportPane {
  Q_OBJECT
public:
  // Not const, because a changed name is run through updateName on the way.
  QVariantMap getSettings() override;
  void setFrameRate(double rate) override;

  QString getPrivacy() const;
  QString getCategory() const;
  QString getVideoQuality() const;
  QString getAudioQuality() const;
  int getNumAudioChannels() const;
  QSizeF getVideoResolution() const;
  // In kbit/s, while the settings map holds bit/s.
  int bitRateForAudioQuality(const QString &quality) const;

  // The sender is the control that was touched; its value is the one copied to the twin.
  void resolutionChanged(QObject *sender);
  void exportVideoChanged(QObject *sender);
  void exportAudioChanged(QObject *sender);
  void videoQualityChanged() { updateVideoQualityLabel(); }
  void audioQualityChanged();
  void updateVideoQualityLabel();
  void resetPressed(QObject *sender);

  static const QStringList &qualityOptions();

  QCheckBox *uploadButton() const { return uploadButton_; }
  QCheckBox *saveToDiskButton() const { return saveToDiskButton_; }
  QPushButton *signInButton() const { return signInButton_; }
  QLabel *loginStatusLabel() const { return loginStatusLabel_; }
  QCheckBox *videoButton() const { return videoButton_; }
  QCheckBox *audioButton() const { return audioButton_; }
  QCheckBox *basicVideoButton() const { return basicVideoButton_; }
  QComboBox *basicFormatPopUp() const { return basicFormatPopUp_; }
  QComboBox *videoFormatPopUp() const { return videoFormatPopUp_; }
  QComboBox *privacyPopUp() const { return privacyPopUp_; }
  // Null for a service without categories, so test it before use.
  QComboBox *categoryPopUp() const { return categoryPopUp_; }
  QComboBox *videoQualityPopUp() const { return videoQualityPopUp_; }
  QComboBox *audioQualityPopUp() const { return audioQualityPopUp_; }
  QComboBox *audioChannelsPopUp() const { return audioChannelsPopUp_; }
  QLabel *videoFormatLabel() const { return videoFormatLabel_; }
  QLabel *videoQualityLabel() const { return videoQualityLabel_; }
  QLabel *audioQualityLabel() const { return audioQualityLabel_; }
  QPushButton *basicResetButton() const { return basicResetButton_; }
  QPushButton *advancedResetButton() const { return advancedResetButton_; }

protected:
  explicit VQExportServiceViewController(VQServicePaneDescriptor descriptor);

private:
  void buildView();
  void showSizeLabels(const QSizeF &size);

  VQServicePaneDescriptor d_;
  // Written once, at the end of the constructor; resetPressed reads it and does nothing while it
  // is empty.
  QVariantMap defaults_;
  // The controls are created with parents under view_, so Qt deletes them along with it and this
  // class must not.
  QPushButton *basicResetButton_ = nullptr, *advancedResetButton_ = nullptr, *signInButton_ = nullptr;
  QCheckBox *uploadButton_ = nullptr, *basicVideoButton_ = nullptr, *basicAudioButton_ = nullptr;
  QCheckBox *videoButton_ = nullptr, *audioButton_ = nullptr, *saveToDiskButton_ = nullptr;
  QLabel *loginStatusLabel_ = nullptr, *basicFormatLabel_ = nullptr, *videoFormatLabel_ = nullptr;
  QLabel *videoQualityLabel_ = nullptr, *audioQualityLabel_ = nullptr;
  QComboBox *basicFormatPopUp_ = nullptr, *videoFormatPopUp_ = nullptr, *privacyPopUp_ = nullptr;
  QComboBox *categoryPopUp_ = nullptr, *videoQualityPopUp_ = nullptr, *audioChannelsPopUp_ = nullptr;
  QComboBox *audioQualityPopUp_ = nullptr;
};

class VQExportYouTubeViewController : public VQExportServiceViewController {
  Q_OBJECT
public:
  VQExportYouTubeViewController();
};

class VQExportVimeoViewController : public VQExportServiceViewController {
  Q_OBJECT
public:
  VQExportVimeoViewController();
};
