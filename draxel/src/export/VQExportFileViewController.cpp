/*
 * Runs the movie-file export tab, which offers the main choices twice: in a short Basic group and
 * in a fuller Advanced group. A change made by the user in one group is carried to its twin in the
 * other, and then the bit-rate field is worked out again where the picture settings matter.
 * getSettings() reads mostly the Advanced controls, so the twins have to agree before it is
 * called. The constructor builds the view first and then keeps a snapshot of the settings, which
 * the reset buttons go back to.
 */
#include "export/VQExportFileViewController.h"

#include "export/VQExportConstants.h"
#include "theme/VQStringAdditions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Shown in kHz and parsed back by getAudioSampleRate(). Item 2, 48 kHz, is set by number in
// resetPressed(), so a new entry before it would shift that default.
const QStringList kSampleRates = {QStringLiteral("32"), QStringLiteral("44.1"), QStringLiteral("48"),
                                  QStringLiteral("96")};
// Shown in kbit/s; getAudioBitRate() multiplies the chosen title by 1000, and resetPressed() finds
// an item by its text.
const QStringList kBitRates = {QStringLiteral("64"),  QStringLiteral("96"),  QStringLiteral("128"), QStringLiteral("160"),
                               QStringLiteral("192"), QStringLiteral("256"), QStringLiteral("320")};
// Indexed by pop-up position, so the first entries must follow channelTitles(): Stereo is 2 and
// Mono is 1.
const QList<int> kChannelCounts = {2, 1, 5};
// Matches the first four items of the aspect pop-up. The fifth, Other, has no entry, and
// getAspectRatio() answers 0 for it.
const QList<double> kAspectRatios = {16.0 / 9.0, 4.0 / 3.0, 1.85, 1.33};


// Must keep the order of videoCodecs(), because a title's position is what selects the codec code.
// audioCodecTitles() and audioCodecs() are tied in the same way.
QStringList codecTitles() {
  return {QStringLiteral("H.264"), QStringLiteral("HEVC"), QStringLiteral("ProRes 422"), QStringLiteral("ProRes 4444")};
}
QStringList channelTitles() { return {QStringLiteral("Stereo"), QStringLiteral("Mono")}; }
QStringList audioCodecTitles() { return {QStringLiteral("AAC"), QStringLiteral("Apple Lossless"), QStringLiteral("LPCM")}; }
// Must match the first three entries of VQExportConstants::qualityNames(), which getAudioQuality()
// indexes with the pop-up position.
QStringList audioQualityTitles() { return {QStringLiteral("Best"), QStringLiteral("Better"), QStringLiteral("Good")}; }

// Rounds a pixel size for display: 562.5 becomes 563 and 562.4 becomes 562. The clamp comes before
// the cast because converting a double too large for int is undefined; infinity and NaN give 0.
int truncatedHalfUp(double v) { return std::isfinite(v) ? int(std::clamp(v + 0.5, -1e9, 1e9)) : 0; }
} // namespace

const QStringList &VQExportFileViewController::videoCodecs() {
  static const QStringList list = {VQVideoCodecType::H264, VQVideoCodecType::HEVC, VQVideoCodecType::ProRes422,
                                   VQVideoCodecType::ProRes4444};
  return list;
}
const QStringList &VQExportFileViewController::audioCodecs() {
  static const QStringList list = {QStringLiteral("AAC"), QStringLiteral("Apple Lossless"), QStringLiteral("LPCM")};
  return list;
}
const QStringList &VQExportFileViewController::audioEncodings() {
  static const QStringList list = {QStringLiteral("ABR"), QStringLiteral("CBR"), QStringLiteral("VBR")};
  return list;
}

// The order matters: buildView() creates the controls, the lines after it put them in their
// starting state, and the snapshot is taken from that state.
VQExportFileViewController::VQExportFileViewController()
    : VQExportPane(QStringLiteral("Velmora-Movie.mov"), QStringLiteral("Export Movie"), QString(), true) {
  view_->setObjectName(QStringLiteral("VQExportFileView"));
  buildView();
  // As loaded: the reset buttons return to these.
  overwrite_ = false;
  imageAspectRatioPopUp_->setEnabled(false);
  lockAspectButton_->setEnabled(false);
  // A value of 0 or less means there is no custom rate to put back; videoCodecChanged() tests for
  // that.
  customVideoBitRate_ = -1;
  nameField_->setText(longTitle_);
  // getSettings() reads the controls, so it can't run before buildView(). While this map is empty,
  // resetPressed() does nothing.
  defaults_ = getSettings();
  defaultFormat_ = basicFormatCtrl_->getFormat();
  updateVideoQualityLabel();
}

VQExportFileViewController::~VQExportFileViewController() = default;

// Creates both groups, puts the twins in the same starting state and connects the signals last.
// The widgets belong to Qt parents, so the pointers kept here are not deleted by hand.
void VQExportFileViewController::buildView() {
  buildNameControls();
  auto *root = new QVBoxLayout(view_);
  auto *basic = new QGroupBox(tr("Basic"), view_);
  auto *basicForm = new QFormLayout(basic);
  basicResetButton_ = new QPushButton(tr("Reset"), basic);
  basicVideoButton_ = new QCheckBox(tr("Video"), basic);
  basicAudioButton_ = new QCheckBox(tr("Audio"), basic);
  basicVideoCodecPopUp_ = makePopUp(basic, codecTitles());
  basicAudioChannelsPopUp_ = makePopUp(basic, channelTitles());
  basicAudioCodecPopUp_ = makePopUp(basic, audioCodecTitles());
  basicAudioQualityPopUp_ = makePopUp(basic, audioQualityTitles());
  basicFormatCtrl_ = new VQVideoFormatCtrl(this);
  basicForm->addRow(tr("Name:"), row({nameField_, structuredNameButton_}));
  basicForm->addRow(tr("Export:"), row({basicVideoButton_, basicAudioButton_, nullptr, basicResetButton_}));
  basicForm->addRow(tr("Format:"), row({basicFormatCtrl_->view(), fpsLabel_}));
  basicForm->addRow(tr("Video codec:"), basicVideoCodecPopUp_);
  basicForm->addRow(tr("Channels:"), basicAudioChannelsPopUp_);
  basicForm->addRow(tr("Audio codec:"), basicAudioCodecPopUp_);
  basicForm->addRow(tr("Audio quality:"), basicAudioQualityPopUp_);

  auto *advanced = new QGroupBox(tr("Advanced"), view_);
  auto *advancedForm = new QFormLayout(advanced);
  videoResetButton_ = new QPushButton(tr("Reset Video"), advanced);
  audioResetButton_ = new QPushButton(tr("Reset Audio"), advanced);
  videoButton_ = new QCheckBox(tr("Video"), advanced);
  audioButton_ = new QCheckBox(tr("Audio"), advanced);
  videoFormatCtrl_ = new VQVideoFormatCtrl(this);
  imageAspectRatioPopUp_ = makePopUp(advanced, {"16:9", "4:3", "1.85", "1.33", "Other"});
  lockAspectButton_ = new QCheckBox(tr("Lock aspect"), advanced);
  lockAspectButton_->setChecked(true);
  videoCodecPopUp_ = makePopUp(advanced, codecTitles());
  videoQualityPopUp_ = makePopUp(advanced, {"Best", "Better", "Good"}, 1);
  // The separator takes up position 3 of the pop-up, which puts Auto at 4 and Custom at 5.
  // getVideoQuality() and qualityItemForName() allow for that shift.
  videoQualityPopUp_->insertSeparator(3);
  videoQualityPopUp_->addItems({QStringLiteral("Auto"), QStringLiteral("Custom")});
  videoBitRateTextField_ = new QLineEdit(advanced);
  // Outside Custom quality the field only displays the computed rate, so typing is switched off.
  videoBitRateTextField_->setEnabled(false);
  videoBitRateTextField_->installEventFilter(this);
  audioChannelsPopUp_ = makePopUp(advanced, channelTitles());
  audioSampleRatePopUp_ = makePopUp(advanced, kSampleRates, 2);
  audioCodecPopUp_ = makePopUp(advanced, audioCodecTitles());
  audioQualityPopUp_ = makePopUp(advanced, audioQualityTitles());
  audioEncodingPopUp_ = makePopUp(advanced, audioEncodings());
  audioBitRatePopUp_ = makePopUp(advanced, kBitRates, 5);
  advancedForm->addRow(tr("Video:"), row({videoButton_, nullptr, videoResetButton_}));
  advancedForm->addRow(tr("Format:"), videoFormatCtrl_->view());
  advancedForm->addRow(tr("Aspect:"), row({imageAspectRatioPopUp_, lockAspectButton_}));
  advancedForm->addRow(tr("Codec:"), videoCodecPopUp_);
  advancedForm->addRow(tr("Quality:"), row({videoQualityPopUp_, videoBitRateTextField_, new QLabel(tr("Mbit/s"), advanced)}));
  advancedForm->addRow(tr("Audio:"), row({audioButton_, nullptr, audioResetButton_}));
  advancedForm->addRow(tr("Channels:"), audioChannelsPopUp_);
  advancedForm->addRow(tr("Sample rate (kHz):"), audioSampleRatePopUp_);
  advancedForm->addRow(tr("Codec:"), audioCodecPopUp_);
  advancedForm->addRow(tr("Quality:"), audioQualityPopUp_);
  advancedForm->addRow(tr("Encoding:"), audioEncodingPopUp_);
  advancedForm->addRow(tr("Bit rate (kbit/s):"), audioBitRatePopUp_);

  layOutGroups(root, basic, advanced);

  for (QCheckBox *box : {basicVideoButton_, videoButton_, basicAudioButton_, audioButton_}) box->setChecked(true);
  structuredNameButton_->setChecked(false);
  basicFormatCtrl_->setDelegate(this);
  videoFormatCtrl_->setDelegate(this);
  // Both controls get the same title so that the two groups start out equal.
  basicFormatCtrl_->setFormat(QStringLiteral("Larger (1080p - HD)"));
  videoFormatCtrl_->setFormat(QStringLiteral("Larger (1080p - HD)"));

  // clicked and activated report user actions and are not emitted by setChecked() or
  // setCurrentIndex(). Copying a value to the twin therefore does not call the handler again, and
  // code that sets a control must do the follow-up work itself.
  connect(basicVideoButton_, &QCheckBox::clicked, this, [this] { exportVideoChanged(basicVideoButton_); });
  connect(videoButton_, &QCheckBox::clicked, this, [this] { exportVideoChanged(videoButton_); });
  connect(basicAudioButton_, &QCheckBox::clicked, this, [this] { exportAudioChanged(basicAudioButton_); });
  connect(audioButton_, &QCheckBox::clicked, this, [this] { exportAudioChanged(audioButton_); });
  for (QComboBox *box : {basicVideoCodecPopUp_, videoCodecPopUp_})
    connect(box, &QComboBox::activated, this, [this, box] { videoCodecChanged(box); });
  connect(videoQualityPopUp_, &QComboBox::activated, this, [this] { videoQualityChanged(); });
  connect(imageAspectRatioPopUp_, &QComboBox::activated, this, [this] { aspectRatioChanged(); });
  for (QComboBox *box : {basicAudioChannelsPopUp_, audioChannelsPopUp_})
    connect(box, &QComboBox::activated, this, [this, box] { audioChannelsChanged(box); });
  for (QComboBox *box : {basicAudioCodecPopUp_, audioCodecPopUp_})
    connect(box, &QComboBox::activated, this, [this, box] { audioCodecChanged(box); });
  for (QComboBox *box : {basicAudioQualityPopUp_, audioQualityPopUp_})
    connect(box, &QComboBox::activated, this, [this, box] { audioQualityChanged(box); });
  for (QPushButton *button : {basicResetButton_, videoResetButton_, audioResetButton_})
    connect(button, &QPushButton::clicked, this, [this, button] { resetPressed(button); });
}

// Brings both groups in line with the format name and channel count held by the pane. Any channel
// count other than 2 selects Mono.
void VQExportFileViewController::viewWillAppear() {
  basicFormatCtrl_->setFormat(formatNameStr_);
  videoFormatCtrl_->setFormat(formatNameStr_);
  const int item = audioChannels_ == 2 ? 0 : 1;
  basicAudioChannelsPopUp_->setCurrentIndex(item);
  audioChannelsPopUp_->setCurrentIndex(item);
}

QString VQExportFileViewController::getVideoCodec() const {
  return translatedItemWithIndex(videoCodecPopUp_->currentIndex(), videoCodecs());
}

// Skips the separator: item 1 is name 1, Better, while item 5 is name 4, Custom.
QString VQExportFileViewController::getVideoQuality() const {
  const int i = videoQualityPopUp_->currentIndex();
  return translatedItemWithIndex(i <= 2 ? i : i - 1, VQExportConstants::qualityNames());
}

// The inverse of getVideoQuality(): Auto is name 3 and item 4. An unknown name gives -1, which
// clears the selection when passed to setCurrentIndex().
int VQExportFileViewController::qualityItemForName(const QString &quality) const {
  const int i = int(VQExportConstants::qualityNames().indexOf(quality));
  return i <= 2 ? i : i + 1;
}

int VQExportFileViewController::getNumAudioChannels() const {
  const int i = audioChannelsPopUp_->currentIndex();
  return i >= 0 && i < kChannelCounts.size() ? kChannelCounts[i] : 0;
}

double VQExportFileViewController::getAudioSampleRate() const {
  // The product is taken in float on purpose of exactness: 44.1 is stored as about 44.0999985, and
  // multiplying by 1000 in float rounds to exactly 44100.
  return audioSampleRatePopUp_->currentText().toFloat() * 1000.0f;
}

QString VQExportFileViewController::getAudioCodec() const {
  return translatedItemWithIndex(audioCodecPopUp_->currentIndex(), audioCodecs());
}

QString VQExportFileViewController::getAudioQuality() const {
  return translatedItemWithIndex(audioQualityPopUp_->currentIndex(), VQExportConstants::qualityNames());
}

QString VQExportFileViewController::getAudioEncoding() const {
  return translatedItemWithIndex(audioEncodingPopUp_->currentIndex(), audioEncodings());
}

int VQExportFileViewController::getAudioBitRate() const { return audioBitRatePopUp_->currentText().toInt() * 1000; }

// The Advanced control decides the size, so a size chosen in the Basic group counts once it has
// been copied across.
QSizeF VQExportFileViewController::getVideoResolution() const { return videoFormatCtrl_->getVideoResolution(); }

double VQExportFileViewController::getAspectRatio() const {
  const int i = imageAspectRatioPopUp_->currentIndex();
  return i >= 0 && i < kAspectRatios.size() ? kAspectRatios[i] : 0;
}

// Tells whether a bit rate applies. These are the same two codecs for which VQExportConstants
// answers compression settings; for the ProRes types it has no rate.
bool VQExportFileViewController::isRateCodec() const {
  const QString codec = getVideoCodec();
  return codec == VQVideoCodecType::H264 || codec == VQVideoCodecType::HEVC;
}

// Not const, and not a plain read: when the name has been edited it runs updateName(), also when
// called from updateVideoQualityLabel().
QVariantMap VQExportFileViewController::getSettings() {
  QVariantMap s;
  s.insert(VQExportKey::NameValid, nameModified() ? updateName() : true);
  s.insert(VQExportKey::Overwrite, overwrite_);
  s.insert(VQExportKey::Title, videoTitle_);
  s.insert(VQExportKey::Upload, false);
  s.insert(VQExportKey::Login, QLatin1String(""));
  s.insert(VQExportKey::Password, QLatin1String(""));
  s.insert(VQExportKey::Save, true);
  s.insert(VQExportKey::Path, pathLabel_->text());
  s.insert(VQExportKey::Video, videoButton_->isChecked());
  s.insert(VQExportKey::Audio, audioButton_->isChecked());
  s.insert(VQExportKey::Privacy, QLatin1String(""));
  s.insert(VQExportKey::Category, QLatin1String(""));
  const QSizeF size = getVideoResolution();
  s.insert(VQExportKey::VideoSizeX, size.width());
  s.insert(VQExportKey::VideoSizeY, size.height());
  // The one picture entry taken from the Basic group; the size above comes from the Advanced
  // control.
  s.insert(VQExportKey::VideoFormatIndex, basicFormatCtrl_->videoFormatPopUp()->currentIndex());
  s.insert(VQExportKey::VideoFrameRate, frameRate_);
  s.insert(VQExportKey::VideoCodec, getVideoCodec());
  const QString quality = getVideoQuality();
  s.insert(VQExportKey::VideoQuality, quality);
  double bitRate;
  // Custom takes the typed Mbit/s, so 12.5 gives 12500000, and text that is not a number gives 0.
  // Auto stores 0.
  if (quality == QLatin1String("Custom")) bitRate = videoBitRateTextField_->text().toDouble() * 1000000.0;
  else if (quality == QLatin1String("Auto")) bitRate = 0;
  else bitRate = VQExportConstants::videoBitRateForSettings(s);
  s.insert(VQExportKey::VideoBitRate, bitRate);
  s.insert(VQExportKey::AudioChannels, getNumAudioChannels());
  s.insert(VQExportKey::AudioSampleRate, getAudioSampleRate());
  s.insert(VQExportKey::AudioCodec, getAudioCodec());
  s.insert(VQExportKey::AudioQuality, getAudioQuality());
  s.insert(VQExportKey::AudioEncoding, getAudioEncoding());
  s.insert(VQExportKey::AudioBitRate, getAudioBitRate());
  return s;
}

// The click may come from either box. It has to reach the Advanced one, because that is the box
// getSettings() reads.
void VQExportFileViewController::exportVideoChanged(QObject *sender) {
  VQSyncTwins(qobject_cast<QCheckBox *>(sender), basicVideoButton_, videoButton_);
}

void VQExportFileViewController::exportAudioChanged(QObject *sender) {
  VQSyncTwins(qobject_cast<QCheckBox *>(sender), basicAudioButton_, audioButton_);
}

void VQExportFileViewController::audioChannelsChanged(QObject *sender) {
  VQSyncPopups(sender, basicAudioChannelsPopUp_, audioChannelsPopUp_);
}
void VQExportFileViewController::audioCodecChanged(QObject *sender) {
  VQSyncPopups(sender, basicAudioCodecPopUp_, audioCodecPopUp_);
}
void VQExportFileViewController::audioQualityChanged(QObject *sender) {
  VQSyncPopups(sender, basicAudioQualityPopUp_, audioQualityPopUp_);
}

void VQExportFileViewController::videoCodecChanged(QObject *sender) {
  // Must come first: isRateCodec() looks at the Advanced pop-up, which still has the old codec
  // when the user chose in the Basic group.
  VQSyncPopups(sender, basicVideoCodecPopUp_, videoCodecPopUp_);
  if (!isRateCodec()) {
    videoQualityPopUp_->setEnabled(false);
    videoBitRateTextField_->setEnabled(false);
    // Saved here because updateVideoQualityLabel() clears the field at the end of this method.
    // With Custom at 12.5, going from H.264 to ProRes 422 and straight back shows 12.5 again.
    customVideoBitRate_ = videoBitRateTextField_->text().toDouble();
  } else {
    videoQualityPopUp_->setEnabled(true);
    const bool custom = getVideoQuality() == QLatin1String("Custom");
    videoBitRateTextField_->setEnabled(custom);
    if (custom && customVideoBitRate_ > 0) videoBitRateTextField_->setText(QString::number(customVideoBitRate_));
  }
  updateVideoQualityLabel();
}

// Choosing Custom leaves the last computed figure in the field as a starting value to edit; any
// other choice locks the field and computes the figure anew.
void VQExportFileViewController::videoQualityChanged() {
  if (getVideoQuality() == QLatin1String("Custom")) {
    videoBitRateTextField_->setEnabled(true);
    return;
  }
  videoBitRateTextField_->setEnabled(false);
  updateVideoQualityLabel();
}

// Shows the rate in Mbit/s, so 20000000 appears as 20.0. The field is emptied for codecs without a
// rate.
void VQExportFileViewController::updateVideoQualityLabel() {
  if (!isRateCodec()) {
    videoBitRateTextField_->clear();
    return;
  }
  // In Custom quality the field is the user's input, which getSettings() reads, so it must not be
  // overwritten.
  if (getVideoQuality() == QLatin1String("Custom")) return;
  // Computed directly instead of taking the map's VideoBitRate, which is 0 for Auto; the field
  // then shows the preset's own rate, 10.0 for H.264 at 1080 lines.
  const double rate = VQExportConstants::videoBitRateForSettings(getSettings());
  videoBitRateTextField_->setText(QString::asprintf("%.1f", rate / 1000000.0));
}

// The exact comparison works for true ratios, since 1920 / 1080 and 16.0 / 9.0 round to the same
// double. A size such as 854 x 480 is slightly off and falls to the last item, Other.
void VQExportFileViewController::updateAspectRatioPopup(double ratio) {
  for (int i = 0; i < kAspectRatios.size(); ++i)
    if (ratio == kAspectRatios[i]) {
      imageAspectRatioPopUp_->setCurrentIndex(i);
      return;
    }
  imageAspectRatioPopUp_->setCurrentIndex(imageAspectRatioPopUp_->count() - 1);
}

// Handles a choice in either format pop-up. The sender decides which control is the source, and
// its format is copied to the other at the end.
void VQExportFileViewController::formatChanged(QObject *sender) {
  VQSyncPopups(sender, basicFormatCtrl_->videoFormatPopUp(), videoFormatCtrl_->videoFormatPopUp());
  VQVideoFormatCtrl *source = sender == basicFormatCtrl_->videoFormatPopUp() ? basicFormatCtrl_ : videoFormatCtrl_;
  VQVideoFormatCtrl *other = source == basicFormatCtrl_ ? videoFormatCtrl_ : basicFormatCtrl_;
  auto *box = qobject_cast<QComboBox *>(sender);
  if (box && box->currentText() == VQVideoFormatCtrl::customTitle()) {
    imageAspectRatioPopUp_->setEnabled(true);
    lockAspectButton_->setEnabled(true);
    const QSizeF size = source->getCustomSize();
    // Remembers the size as the reference for the aspect lock; customFormatChanged() takes its
    // ratio from these two members.
    customWidth_ = size.width();
    customHeight_ = size.height();
    // A height of 0 can't be divided by, so 1.0 stands in, which matches no listed ratio and
    // selects Other.
    updateAspectRatioPopup(customHeight_ > 0 ? customWidth_ / customHeight_ : 1.0);
  } else {
    // The fixed formats reset the pop-up to 16:9 and turn both aspect controls off, as they serve
    // custom sizes.
    if (imageAspectRatioPopUp_->currentIndex() != 0) imageAspectRatioPopUp_->setCurrentIndex(0);
    imageAspectRatioPopUp_->setEnabled(false);
    lockAspectButton_->setEnabled(false);
  }
  updateVideoQualityLabel();
  other->setFormat(source->getFormat());
  view_->update();
}

// Handles an edit of a width or height field in either group: first settle the two numbers, then
// name the format, then update both controls and the remembered size.
void VQExportFileViewController::customFormatChanged(QObject *sender) {
  const bool basicSource = basicFormatCtrl_->view()->isAncestorOf(qobject_cast<QWidget *>(sender));
  VQVideoFormatCtrl *source = basicSource ? basicFormatCtrl_ : videoFormatCtrl_;
  VQVideoFormatCtrl *other = basicSource ? videoFormatCtrl_ : basicFormatCtrl_;
  double w = source->customWidthTextField()->text().toDouble();
  double h = source->customHeightTextField()->text().toDouble();
  if (!lockAspectButton_->isChecked()) {
    updateAspectRatioPopup(h > 0 ? w / h : 1.0);
  } else if (customWidth_ > 0 && customHeight_ > 0) {
    const double ratio = customWidth_ / customHeight_;
    if (sender == source->customWidthTextField()) {
      // The edited side leads. With 1920 x 1080 remembered, typing 1280 as the width gives a
      // height of 720, and typing 720 as the height gives a width of 1280.
      h = w / ratio;
      source->customHeightTextField()->setText(QString::number(truncatedHalfUp(h)));
    } else {
      w = h * ratio;
      source->customWidthTextField()->setText(QString::number(truncatedHalfUp(w)));
    }
  }
  // The clamp keeps negative and huge input inside the range of quint32, where the conversion from
  // double is defined.
  const QString format = VQAdditions::videoResolutionWithSize(quint32(std::clamp(w, 0.0, 1e9)),
                                                              quint32(std::clamp(h, 0.0, 1e9)));
  source->setFormat(format);
  other->setFormat(format);
  // A name without the custom title means the size is treated as one of the fixed formats, so the
  // aspect controls go off as in formatChanged().
  if (!format.startsWith(VQVideoFormatCtrl::customTitle())) {
    imageAspectRatioPopUp_->setEnabled(false);
    lockAspectButton_->setEnabled(false);
  }
  // Kept without rounding so the locked ratio does not drift: a width of 1000 at 16:9 remembers
  // 562.5 although the field shows 563.
  customWidth_ = w;
  customHeight_ = h;
  other->customWidthTextField()->setText(QString::number(truncatedHalfUp(w)));
  other->customHeightTextField()->setText(QString::number(truncatedHalfUp(h)));
  updateVideoQualityLabel();
  view_->update();
}

// The width stays and the height follows: 1920 wide at 4:3 gives 1440, and at 1.85 it gives
// 1037.8, shown as 1038.
void VQExportFileViewController::aspectRatioChanged() {
  const double ratio = getAspectRatio();
  // Other answers 0, which would divide by zero, so the size is left alone.
  if (!(ratio > 0)) return;
  const double h = videoFormatCtrl_->customWidthTextField()->text().toDouble() / ratio;
  videoFormatCtrl_->customHeightTextField()->setText(QString::number(truncatedHalfUp(h)));
  customHeight_ = h;
  updateVideoQualityLabel();
  view_->update();
}

// Each reset button restores the name, path, format and the four check boxes; the sender then
// decides which further controls go back.
void VQExportFileViewController::resetPressed(QObject *sender) {
  if (defaults_.isEmpty()) return;
  nameField_->setText(longTitle_);
  setPath(longTitle_);
  basicFormatCtrl_->setFormat(defaultFormat_);
  videoFormatCtrl_->setFormat(defaultFormat_);
  for (QCheckBox *box : {basicVideoButton_, videoButton_, basicAudioButton_, audioButton_}) box->setChecked(true);
  const int codec = int(videoCodecs().indexOf(defaults_.value(VQExportKey::VideoCodec).toString()));
  const int audioCodec = int(audioCodecs().indexOf(defaults_.value(VQExportKey::AudioCodec).toString()));
  // Usable as a pop-up position directly, because the audio quality pop-ups have no separator,
  // unlike the video one.
  const int audioQuality =
      int(VQExportConstants::qualityNames().indexOf(defaults_.value(VQExportKey::AudioQuality).toString()));
  if (sender == basicResetButton_) {
    structuredNameButton_->setChecked(true);
    for (QComboBox *box : {basicVideoCodecPopUp_, videoCodecPopUp_}) box->setCurrentIndex(codec);
    for (QComboBox *box : {basicAudioChannelsPopUp_, audioChannelsPopUp_}) box->setCurrentIndex(0);
    for (QComboBox *box : {basicAudioCodecPopUp_, audioCodecPopUp_}) box->setCurrentIndex(audioCodec);
    for (QComboBox *box : {basicAudioQualityPopUp_, audioQualityPopUp_}) box->setCurrentIndex(audioQuality);
  } else if (sender == videoResetButton_) {
    lockAspectButton_->setChecked(true);
    videoBitRateTextField_->setEnabled(false);
    imageAspectRatioPopUp_->setCurrentIndex(0);
    for (QComboBox *box : {basicVideoCodecPopUp_, videoCodecPopUp_}) box->setCurrentIndex(codec);
    // The stored name needs qualityItemForName() here to step over the separator. Codec and
    // quality are both set before the label update below, which depends on them.
    videoQualityPopUp_->setCurrentIndex(qualityItemForName(defaults_.value(VQExportKey::VideoQuality).toString()));
    updateVideoQualityLabel();
  } else if (sender == audioResetButton_) {
    for (QComboBox *box : {basicAudioChannelsPopUp_, audioChannelsPopUp_}) box->setCurrentIndex(0);
    audioSampleRatePopUp_->setCurrentIndex(2);
    for (QComboBox *box : {basicAudioCodecPopUp_, audioCodecPopUp_}) box->setCurrentIndex(audioCodec);
    for (QComboBox *box : {basicAudioQualityPopUp_, audioQualityPopUp_}) box->setCurrentIndex(audioQuality);
    audioEncodingPopUp_->setCurrentIndex(int(audioEncodings().indexOf(defaults_.value(VQExportKey::AudioEncoding).toString())));
    // The snapshot holds bits per second while the items show kbit/s: 256000 is looked up as 256.
    audioBitRatePopUp_->setCurrentIndex(
        audioBitRatePopUp_->findText(QString::number(defaults_.value(VQExportKey::AudioBitRate).toInt() / 1000)));
  }
}
