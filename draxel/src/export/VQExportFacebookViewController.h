/*
 * Declares a pane that answers a full settings map from its own controls, takes its titles through
 * initTitles(), and lends out some of its pop-ups, labels and the sign-in button as plain pointers
 * that the caller must not delete.
 */
#pragma once
// The Facebook tab: exporting there is not available, and the tab says so
// instead of offering settings and a sign-in that lead nowhere.

#include "export/VQExportPane.h"

#include <QSizeF>

class VQExportFacebookViewController : public VQExportPane {
  Q_OBJECT
public:
  VQExportFacebookViewController();
  QVariantMap getSettings() override;
  void initTitles(const QString &shortTitle, const QString &longTitle) override;

  QString getPrivacy() const;
  QString getVideoQuality() const;
  QSizeF getVideoResolution() const;
  // Both handlers rewrite a description label from the pop-up's current item, so call them after
  // moving a pop-up from code.
  void resolutionChanged();
  void videoQualityChanged();

  QComboBox *resolutionPopUp() const { return resolutionPopUp_; }
  QComboBox *videoQualityPopUp() const { return videoQualityPopUp_; }
  QComboBox *privacyPopUp() const { return privacyPopUp_; }
  QLabel *resolutionLabel() const { return resolutionLabel_; }
  QLabel *videoQualityLabel() const { return videoQualityLabel_; }
  QPushButton *signInButton() const { return signInButton_; }
  QLabel *loginStatusLabel() const { return loginStatusLabel_; }

private:
  // Created in the constructor as children of the settings widget, which deletes them.
  QCheckBox *uploadButton_ = nullptr, *saveToDiskButton_ = nullptr, *videoButton_ = nullptr, *audioButton_ = nullptr;
  QComboBox *privacyPopUp_ = nullptr, *resolutionPopUp_ = nullptr, *videoQualityPopUp_ = nullptr;
  QLabel *resolutionLabel_ = nullptr, *videoQualityLabel_ = nullptr, *loginStatusLabel_ = nullptr;
  QPushButton *signInButton_ = nullptr;
};
