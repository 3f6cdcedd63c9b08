/*
 * Declares the pane that adds frame size, codec, quality and sound choices to the name and path
 * handling it inherits from VQExportPane. Choices come in through the action methods, which take
 * the sending control where a basic and an advanced twin could both have fired. Size changes
 * arrive through formatChanged and customFormatChanged, the two overrides of the format chooser's
 * delegate. The readers give single values, and getSettings answers the whole choice as one map.
 */
#pragma once
// The export window's File pane: names and places the movie and chooses its
// size, codecs, quality and sound, in a basic and an advanced set of
// controls whose twins follow each other.

#include "export/VQExportPane.h"
#include "export/VQVideoFormatCtrl.h"

#include <QSizeF>

class QGroupBox;

// VQExportPane has to stay first in the base list, because Qt's moc expects the QObject side of a
// multiple inheritance to come first.
class VQExportFileViewController : public VQExportPane, public VQVideoFormatChooserDelegate {
  Q_OBJECT
public:
  VQExportFileViewController();
  ~VQExportFileViewController() override;

  QVariantMap getSettings() override;
  // Only stores the count. The controls don't follow until viewWillAppear, so call this and
  // setFormatNameStr before the pane is shown.
  void setAudioChannels(int channels) { audioChannels_ = channels; }
  void setFormatNameStr(const QString &format) { formatNameStr_ = format; }
  // Applies the format name and channel count (each time the pane is shown).
  void viewWillAppear();

  // Readers.
  QString getVideoCodec() const;
  QString getVideoQuality() const;
  int getNumAudioChannels() const;
  double getAudioSampleRate() const;
  QString getAudioCodec() const;
  QString getAudioQuality() const;
  QString getAudioEncoding() const;
  int getAudioBitRate() const;
  QSizeF getVideoResolution() const;
  double getAspectRatio() const;

  // Actions.
  void resetPressed(QObject *sender);
  void exportVideoChanged(QObject *sender);
  void exportAudioChanged(QObject *sender);
  void videoCodecChanged(QObject *sender);
  void videoQualityChanged();
  void aspectRatioChanged();
  void audioChannelsChanged(QObject *sender);
  void audioCodecChanged(QObject *sender);
  void audioQualityChanged(QObject *sender);
  void formatChanged(QObject *sender) override;
  void customFormatChanged(QObject *sender) override;
  void updateAspectRatioPopup(double ratio);
  void updateVideoQualityLabel();

  // Fixed lists, handed out by reference. Where a pop-up's index is looked up in one of them with
  // translatedItemWithIndex, the position is the meaning, so the pop-up's order and the list's
  // order have to change together.
  static const QStringList &videoCodecs();
  static const QStringList &audioCodecs();
  static const QStringList &audioEncodings();

  // The accessors from here on lend plain pointers. They are null until the widget has been made,
  // and the caller must not delete them.
  VQVideoFormatCtrl *basicFormatCtrl() const { return basicFormatCtrl_; }
  VQVideoFormatCtrl *videoFormatCtrl() const { return videoFormatCtrl_; }
  QCheckBox *basicVideoButton() const { return basicVideoButton_; }
  QCheckBox *videoButton() const { return videoButton_; }
  QCheckBox *basicAudioButton() const { return basicAudioButton_; }
  QCheckBox *audioButton() const { return audioButton_; }
  QComboBox *basicVideoCodecPopUp() const { return basicVideoCodecPopUp_; }
  QComboBox *videoCodecPopUp() const { return videoCodecPopUp_; }
  QComboBox *videoQualityPopUp() const { return videoQualityPopUp_; }
  QLineEdit *videoBitRateTextField() const { return videoBitRateTextField_; }
  QComboBox *imageAspectRatioPopUp() const { return imageAspectRatioPopUp_; }
  QCheckBox *lockAspectButton() const { return lockAspectButton_; }
  QComboBox *basicAudioChannelsPopUp() const { return basicAudioChannelsPopUp_; }
  QComboBox *audioChannelsPopUp() const { return audioChannelsPopUp_; }
  QComboBox *audioSampleRatePopUp() const { return audioSampleRatePopUp_; }
  QComboBox *basicAudioCodecPopUp() const { return basicAudioCodecPopUp_; }
  QComboBox *audioCodecPopUp() const { return audioCodecPopUp_; }
  QComboBox *basicAudioQualityPopUp() const { return basicAudioQualityPopUp_; }
  QComboBox *audioQualityPopUp() const { return audioQualityPopUp_; }
  QComboBox *audioEncodingPopUp() const { return audioEncodingPopUp_; }
  QComboBox *audioBitRatePopUp() const { return audioBitRatePopUp_; }
  QPushButton *basicResetButton() const { return basicResetButton_; }
  QPushButton *videoResetButton() const { return videoResetButton_; }
  QPushButton *audioResetButton() const { return audioResetButton_; }
  double customWidth() const { return customWidth_; }
  double customHeight() const { return customHeight_; }

private:
  void buildView();
  bool isRateCodec() const;
  int qualityItemForName(const QString &quality) const;

  // Stereo until setAudioChannels says otherwise, which is also the largest channel count that
  // VQExportQueue::setupWriter passes on to the writer.
  int audioChannels_ = 2;
  QString formatNameStr_;
  // The starting -1 can't be mistaken for a real bit rate. In the export queue, too, only a bit
  // rate above zero replaces the one from the compression settings.
  double customWidth_ = 0, customHeight_ = 0, customVideoBitRate_ = -1;
  QVariantMap defaults_;
  QString defaultFormat_;
  // Qt deletes child widgets together with their parent, so widgets placed under view_ need no
  // delete here, and these pointers must not be used once the view is gone.
  VQVideoFormatCtrl *basicFormatCtrl_ = nullptr, *videoFormatCtrl_ = nullptr;
  QPushButton *basicResetButton_ = nullptr, *videoResetButton_ = nullptr, *audioResetButton_ = nullptr;
  QCheckBox *basicVideoButton_ = nullptr, *videoButton_ = nullptr, *basicAudioButton_ = nullptr, *audioButton_ = nullptr;
  QCheckBox *lockAspectButton_ = nullptr;
  QComboBox *basicVideoCodecPopUp_ = nullptr, *videoCodecPopUp_ = nullptr, *videoQualityPopUp_ = nullptr;
  QComboBox *imageAspectRatioPopUp_ = nullptr;
  QComboBox *basicAudioChannelsPopUp_ = nullptr, *audioChannelsPopUp_ = nullptr, *audioSampleRatePopUp_ = nullptr;
  QComboBox *basicAudioCodecPopUp_ = nullptr, *audioCodecPopUp_ = nullptr;
  QComboBox *basicAudioQualityPopUp_ = nullptr, *audioQualityPopUp_ = nullptr;
  QComboBox *audioEncodingPopUp_ = nullptr, *audioBitRatePopUp_ = nullptr;
  QLineEdit *videoBitRateTextField_ = nullptr;
};
