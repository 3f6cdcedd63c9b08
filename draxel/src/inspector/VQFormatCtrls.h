/*
 * Declares three inspector rows that share one pattern: dataType names the kind of record,
 * createControllerForInfo builds the row, configureWithInfo fills it, and the change handlers send
 * the user's choice. The frame rate row reuses the menu row's widgets, the ratio row builds its
 * own, and the video format row embeds a chooser and acts as its delegate.
 */
#pragma once
// Format rows: the frame rate ("timescale"), a ratio name with a reset
// ("aspect-ratio") and the video frame size ("video-format").

#include "export/VQVideoFormatCtrl.h"
#include "inspector/VQMenuCtrl.h"
#include "inspector/VQStringCtrl.h"

class VQFrameRateViewController : public VQMenuCtrl {
  Q_OBJECT
public:
  using VQMenuCtrl::VQMenuCtrl;
  static QString dataType() { return QStringLiteral("timescale"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  // "%.5g" of the rate: 30000/1001 gives "29.97".
  static QString titleForRate(double rate);

  void configureWithInfo(const QVariantMap &info) override;
  void optionChanged(QObject *sender) override;
  // Reselects the rate held in the record.
  void revertChange() override;
};

class VQAspectRatioCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQAspectRatioCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("aspect-ratio"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  QSize getSize() const override { return {440, 42}; }
  void configureWithInfo(const QVariantMap &info) override;
  void menuChanged(QObject *sender);
  void resetButtonPressed(QObject *sender) override;
  VQDarkPopUpButton *menuButton() const { return menuButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }

private:
  // Both widgets are created in the constructor as children of the row, which deletes them.
  VQDarkPopUpButton *menuButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
};

class VQFormatCtrl : public VQCustomParamCtrl, public VQVideoFormatChooserDelegate {
  Q_OBJECT
public:
  using VQCustomParamCtrl::VQCustomParamCtrl;
  static QString dataType() { return QStringLiteral("video-format"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  // Sends nothing while the "Custom" entry is selected; customFormatChanged follows with the size.
  void formatChanged(QObject *sender) override;
  void customFormatChanged(QObject *sender) override;
  VQVideoFormatCtrl *videoFormatCtrl() const { return videoFormatCtrl_; }

private:
  void showFormat(const QVariant &value, bool enabled);
  // Null until configured with a non-empty record, then replaced on each such configuration.
  VQVideoFormatCtrl *videoFormatCtrl_ = nullptr;
};
