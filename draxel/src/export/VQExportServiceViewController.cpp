/*
 * Builds a service's export form from a descriptor and turns the state of its controls into the
 * settings map of an export. Video, audio and resolution have one control in the Basic group and a
 * twin in the Advanced group; the change handlers bring the two in line, and getSettings reads the
 * Advanced ones. The constructor builds the form first and then keeps one getSettings result as
 * the defaults that the two Reset buttons return to. The pane classes at the end supply nothing
 * but their descriptors.
 */
#include "export/VQExportServiceViewController.h"

#include "export/VQExportConstants.h"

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

namespace {
QString sizeText(const QSizeF &size) {
  return QString::asprintf("%.0f x %.0f pixels", size.width(), size.height());
}

// Titles keep the order of the sizes, because a pop-up's row is later used as an index into
// d_.resolutions. Only the height shows: 854 x 480 becomes "480p", and the size label beside the
// pop-up gives the width.
QStringList resolutionTitles(const QList<QSizeF> &sizes) {
  QStringList titles;
  for (const QSizeF &size : sizes) titles << QString::asprintf("%.0fp", size.height());
  return titles;
}

} // namespace

// These strings are stored in the settings and compared by bitRateForAudioQuality, so they stay
// untranslated. Their positions count too: the pop-ups start at row 1, "Better".
const QStringList &VQExportServiceViewController::qualityOptions() {
  static const QStringList list = {QStringLiteral("Best"), QStringLiteral("Better"), QStringLiteral("Good")};
  return list;
}

// Bases are initialised before members, so the base still reads descriptor.service before the move
// into d_ empties it. The body must therefore use d_. For "Vimeo" the base gets "Vimeo-Movie.mov",
// "Export to Vimeo" and "-Vimeo".
VQExportServiceViewController::VQExportServiceViewController(VQServicePaneDescriptor descriptor)
    : VQExportPane(descriptor.service + QStringLiteral("-Movie.mov"), QStringLiteral("Export to ") + descriptor.service,
                   QLatin1Char('-') + descriptor.service, false),
      d_(std::move(descriptor)) {
  view_->setObjectName(QStringLiteral("VQExport%1View").arg(d_.service));
  buildView();
  overwrite_ = false;
  nameField_->setText(longTitle_);
  // Taken last, when the controls hold their starting values; a snapshot made earlier would make
  // Reset restore a half-built form. Inside a constructor the virtual call reaches this class's
  // getSettings, not one of a subclass.
  defaults_ = getSettings();
}

void VQExportServiceViewController::buildView() {
  buildNameControls();
  auto *root = new QVBoxLayout(view_);
  auto *basic = new QGroupBox(tr("Basic"), view_);
  auto *basicForm = new QFormLayout(basic);
  basicResetButton_ = new QPushButton(tr("Reset"), basic);
  uploadButton_ = new QCheckBox(tr("Upload to %1").arg(d_.service), basic);
  signInButton_ = new QPushButton(tr("Sign In…"), basic);
  loginStatusLabel_ = new QLabel(tr("Not signed in"), basic);
  basicVideoButton_ = new QCheckBox(tr("Video"), basic);
  basicAudioButton_ = new QCheckBox(tr("Audio"), basic);
  // Both resolution pop-ups are filled from the same list and start at the same row, so an index
  // means the same size in either.
  basicFormatPopUp_ = makePopUp(basic, resolutionTitles(d_.resolutions), d_.defaultResolution);
  basicFormatLabel_ = new QLabel(basic);
  privacyPopUp_ = makePopUp(basic, d_.privacy);
  basicForm->addRow(tr("Name:"), row({nameField_, structuredNameButton_}));
  basicForm->addRow(QString(), row({uploadButton_, signInButton_, loginStatusLabel_}));
  basicForm->addRow(tr("Export:"), row({basicVideoButton_, basicAudioButton_, nullptr, basicResetButton_}));
  basicForm->addRow(tr("Resolution:"), row({basicFormatPopUp_, basicFormatLabel_, fpsLabel_}));
  basicForm->addRow(tr("Privacy:"), privacyPopUp_);
  // Without categories categoryPopUp_ stays null, which getCategory and resetPressed test before
  // using it.
  if (!d_.categories.isEmpty()) {
    // The starting row is 4, which in YouTube's list is "Film & Animation". A list with another
    // order would start elsewhere.
    categoryPopUp_ = makePopUp(basic, d_.categories, 4);
    basicForm->addRow(tr("Category:"), categoryPopUp_);
  }

  auto *advanced = new QGroupBox(tr("Advanced"), view_);
  auto *advancedForm = new QFormLayout(advanced);
  advancedResetButton_ = new QPushButton(tr("Reset"), advanced);
  videoButton_ = new QCheckBox(tr("Video"), advanced);
  audioButton_ = new QCheckBox(tr("Audio"), advanced);
  videoFormatPopUp_ = makePopUp(advanced, resolutionTitles(d_.resolutions), d_.defaultResolution);
  videoFormatLabel_ = new QLabel(advanced);
  videoQualityPopUp_ = makePopUp(advanced, qualityOptions(), 1);
  videoQualityLabel_ = new QLabel(advanced);
  // The rows must stay in step with the counts in getNumAudioChannels: row 0 is 2 channels, row 1
  // is 1.
  audioChannelsPopUp_ = makePopUp(advanced, {QStringLiteral("Stereo"), QStringLiteral("Mono")});
  audioQualityPopUp_ = makePopUp(advanced, qualityOptions(), 1);
  audioQualityLabel_ = new QLabel(advanced);
  saveToDiskButton_ = new QCheckBox(tr("Keep the movie file"), advanced);
  advancedForm->addRow(tr("Export:"), row({videoButton_, audioButton_, nullptr, advancedResetButton_}));
  advancedForm->addRow(tr("Resolution:"), row({videoFormatPopUp_, videoFormatLabel_}));
  advancedForm->addRow(tr("Video quality:"), row({videoQualityPopUp_, videoQualityLabel_}));
  advancedForm->addRow(tr("Channels:"), audioChannelsPopUp_);
  advancedForm->addRow(tr("Audio quality:"), row({audioQualityPopUp_, audioQualityLabel_}));
  advancedForm->addRow(QString(), saveToDiskButton_);

  layOutGroups(root, basic, advanced);

  for (QCheckBox *box : {uploadButton_, basicVideoButton_, basicAudioButton_, videoButton_, audioButton_, saveToDiskButton_})
    box->setChecked(true);
  // The handlers hang on clicked and activated, which Qt emits for user actions only. Changes made
  // by setChecked or setCurrentIndex do not come back here, so code that sets a control must also
  // set its twin and its label.
  connect(signInButton_, &QPushButton::clicked, this, [this] { signInPressed(); });
  for (QComboBox *box : {basicFormatPopUp_, videoFormatPopUp_})
    connect(box, &QComboBox::activated, this, [this, box] { resolutionChanged(box); });
  connect(basicVideoButton_, &QCheckBox::clicked, this, [this] { exportVideoChanged(basicVideoButton_); });
  connect(videoButton_, &QCheckBox::clicked, this, [this] { exportVideoChanged(videoButton_); });
  connect(basicAudioButton_, &QCheckBox::clicked, this, [this] { exportAudioChanged(basicAudioButton_); });
  connect(audioButton_, &QCheckBox::clicked, this, [this] { exportAudioChanged(audioButton_); });
  connect(videoQualityPopUp_, &QComboBox::activated, this, [this] { videoQualityChanged(); });
  connect(audioQualityPopUp_, &QComboBox::activated, this, [this] { audioQualityChanged(); });
  connect(basicResetButton_, &QPushButton::clicked, this, [this] { resetPressed(basicResetButton_); });
  connect(advancedResetButton_, &QPushButton::clicked, this, [this] { resetPressed(advancedResetButton_); });
}

// The value is found by position in the descriptor's list, so the pop-up rows and d_.privacy must
// keep the same order.
QString VQExportServiceViewController::getPrivacy() const {
  return translatedItemWithIndex(privacyPopUp_->currentIndex(), d_.privacy);
}
QString VQExportServiceViewController::getCategory() const {
  return categoryPopUp_ ? translatedItemWithIndex(categoryPopUp_->currentIndex(), d_.categories) : QString(QLatin1String(""));
}
QString VQExportServiceViewController::getVideoQuality() const {
  return translatedItemWithIndex(videoQualityPopUp_->currentIndex(), qualityOptions());
}
QString VQExportServiceViewController::getAudioQuality() const {
  return translatedItemWithIndex(audioQualityPopUp_->currentIndex(), qualityOptions());
}

// A service that does not report channels gets 2 whatever the pop-up shows. Otherwise the row
// picks the count, and no selection (index -1) gives 0.
int VQExportServiceViewController::getNumAudioChannels() const {
  if (!d_.channelsReported) return 2;
  static const QList<int> counts = {2, 1, 5};
  const int i = audioChannelsPopUp_->currentIndex();
  return i >= 0 && i < counts.size() ? counts[i] : 0;
}

// Reads the Advanced pop-up, so a choice made in the Basic one counts once resolutionChanged has
// synced the two. A row outside the list gives a size of 0 x 0.
QSizeF VQExportServiceViewController::getVideoResolution() const {
  const int i = videoFormatPopUp_->currentIndex();
  return i >= 0 && i < d_.resolutions.size() ? d_.resolutions[i] : QSizeF(0, 0);
}

// The result is in kbit/s: the label shows it as it is, and getSettings multiplies it by 1000. An
// unknown quality gets 256, the same as "Better", and for Vimeo this is logged as well.
int VQExportServiceViewController::bitRateForAudioQuality(const QString &quality) const {
  if (quality == QLatin1String("Best")) return 320;
  if (quality == QLatin1String("Better")) return 256;
  if (quality == QLatin1String("Good")) return 192;
  if (d_.service == QLatin1String("Vimeo"))
    qWarning().noquote() << QStringLiteral("vimeo audio quality is %1, unknown bitrate, using %2").arg(quality).arg(256);
  return 256;
}

QVariantMap VQExportServiceViewController::getSettings() {
  QVariantMap s;
  // An untouched name counts as valid without a check; a changed one goes through updateName. That
  // call comes before the title and path are read, so the map holds whatever it leaves there.
  // Since updateVideoQualityLabel calls this method too, changing the resolution or video quality
  // also runs the check.
  s.insert(VQExportKey::NameValid, nameModified() ? updateName() : true);
  s.insert(VQExportKey::Overwrite, overwrite_);
  s.insert(VQExportKey::Title, videoTitle_);
  s.insert(VQExportKey::Upload, uploadButton_->isChecked() ? 1 : 0);
  // Only a descriptor with writesLogin adds these keys, so YouTube's map does not contain them at
  // all.
  if (d_.writesLogin) {
    s.insert(VQExportKey::Login, QLatin1String(""));
    s.insert(VQExportKey::Password, QLatin1String(""));
  }
  s.insert(VQExportKey::Save, saveToDiskButton_->isChecked() ? 1 : 0);
  s.insert(VQExportKey::Path, pathLabel_->text());
  s.insert(VQExportKey::Video, videoButton_->isChecked() ? 1 : 0);
  s.insert(VQExportKey::Audio, audioButton_->isChecked() ? 1 : 0);
  s.insert(VQExportKey::Privacy, getPrivacy());
  s.insert(VQExportKey::Category, getCategory());
  const QSizeF size = getVideoResolution();
  s.insert(VQExportKey::VideoSizeX, size.width());
  s.insert(VQExportKey::VideoSizeY, size.height());
  s.insert(VQExportKey::VideoFormatIndex, videoFormatPopUp_->currentIndex());
  s.insert(VQExportKey::VideoFrameRate, frameRate_);
  s.insert(VQExportKey::VideoCodec, VQVideoCodecType::H264);
  s.insert(VQExportKey::VideoQuality, getVideoQuality());
  // The bit rate is computed from the map built so far, so the size, frame rate, codec and quality
  // have to be inserted above this line. Entries added below are not visible to it.
  s.insert(VQExportKey::VideoBitRate, VQExportConstants::videoBitRateForSettings(s));
  s.insert(VQExportKey::AudioChannels, getNumAudioChannels());
  s.insert(VQExportKey::AudioSampleRate, 48000);
  s.insert(VQExportKey::AudioCodec, QStringLiteral("AAC"));
  s.insert(VQExportKey::AudioQuality, getAudioQuality());
  s.insert(VQExportKey::AudioEncoding, QStringLiteral("VBR"));
  // From kbit/s to bit/s: "Best" gives 320 and is stored as 320000.
  s.insert(VQExportKey::AudioBitRate, bitRateForAudioQuality(getAudioQuality()) * 1000);
  return s;
}

void VQExportServiceViewController::setFrameRate(double rate) { VQExportPane::setFrameRate(rate); }

void VQExportServiceViewController::showSizeLabels(const QSizeF &size) {
  basicFormatLabel_->setText(sizeText(size));
  videoFormatLabel_->setText(sizeText(size));
}

// Syncing comes first because getVideoResolution and getSettings look at the Advanced pop-up. If
// 720p is picked in Basic, the labels would otherwise still describe the old size. The bit rate
// label follows, as the settings it is computed from include the size.
void VQExportServiceViewController::resolutionChanged(QObject *sender) {
  if (!qobject_cast<QComboBox *>(sender)) return;
  VQSyncPopups(sender, basicFormatPopUp_, videoFormatPopUp_);
  showSizeLabels(getVideoResolution());
  updateVideoQualityLabel();
}

// The sender tells which of the two boxes was clicked and so which state wins. getSettings reads
// videoButton_, so a click in the Basic group takes effect through this sync.
void VQExportServiceViewController::exportVideoChanged(QObject *sender) {
  VQSyncTwins(qobject_cast<QCheckBox *>(sender), basicVideoButton_, videoButton_);
}
void VQExportServiceViewController::exportAudioChanged(QObject *sender) {
  VQSyncTwins(qobject_cast<QCheckBox *>(sender), basicAudioButton_, audioButton_);
}

// Builds a whole settings map so that the label and the exported movie use the same calculation. A
// rate of 8000000 shows as "8.0 mbps".
void VQExportServiceViewController::updateVideoQualityLabel() {
  const double rate = VQExportConstants::videoBitRateForSettings(getSettings());
  videoQualityLabel_->setText(QString::asprintf("%.1f mbps", rate / 1000000.0));
}

void VQExportServiceViewController::audioQualityChanged() {
  audioQualityLabel_->setText(QStringLiteral("%1 kbps").arg(bitRateForAudioQuality(getAudioQuality())));
}

// Name, path, resolution and the video and audio boxes are reset by either button; the rest
// depends on whose button was pressed. Setting controls from code triggers no handler, so both
// twins and the labels are written here one by one.
void VQExportServiceViewController::resetPressed(QObject *sender) {
  if (defaults_.isEmpty()) return;
  nameField_->setText(longTitle_);
  setPath(longTitle_);
  const int format = defaults_.value(VQExportKey::VideoFormatIndex).toInt();
  basicFormatPopUp_->setCurrentIndex(format);
  videoFormatPopUp_->setCurrentIndex(format);
  // The size comes from the saved defaults, taken together with the format index, so label and
  // pop-up agree.
  showSizeLabels(QSizeF(defaults_.value(VQExportKey::VideoSizeX).toDouble(), defaults_.value(VQExportKey::VideoSizeY).toDouble()));
  for (QCheckBox *box : {basicVideoButton_, basicAudioButton_, videoButton_, audioButton_}) box->setChecked(true);
  if (sender == basicResetButton_) {
    structuredNameButton_->setChecked(true);
    uploadButton_->setChecked(true);
    // The default is stored as text and turned back into a row. A text missing from the list gives
    // -1, which leaves the pop-up without a selection.
    privacyPopUp_->setCurrentIndex(int(d_.privacy.indexOf(defaults_.value(VQExportKey::Privacy).toString())));
    if (categoryPopUp_)
      categoryPopUp_->setCurrentIndex(int(d_.categories.indexOf(defaults_.value(VQExportKey::Category).toString())));
  } else if (sender == advancedResetButton_) {
    videoQualityPopUp_->setCurrentIndex(int(qualityOptions().indexOf(defaults_.value(VQExportKey::VideoQuality).toString())));
    // Has to follow the quality and resolution changes above, since it computes the rate from the
    // controls.
    updateVideoQualityLabel();
    audioChannelsPopUp_->setCurrentIndex(0);
    const QString audioQuality = defaults_.value(VQExportKey::AudioQuality).toString();
    audioQualityPopUp_->setCurrentIndex(int(qualityOptions().indexOf(audioQuality)));
    audioQualityLabel_->setText(QStringLiteral("%1 kbps").arg(bitRateForAudioQuality(audioQuality)));
    saveToDiskButton_->setChecked(true);
  }
}

// The values fill the descriptor by position. Default row 2 is 1920 x 1080, and true lets the
// Channels pop-up decide the count. writesLogin is left out and keeps its default, false.
VQExportYouTubeViewController::VQExportYouTubeViewController()
    : VQExportServiceViewController({QStringLiteral("YouTube"),
                                     {QStringLiteral("Private"), QStringLiteral("Public")},
                                     {"Autos & Vehicles", "Comedy", "Education", "Entertainment", "Film & Animation",
                                      "Gaming", "Howto & Style", "Music", "News & Politics", "Nonprofits & Activism",
                                      "People & Blogs", "Pets & Animals", "Science & Technology", "Sports",
                                      "Travel & Events"},
                                     {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}, {854, 480}, {640, 360}, {426, 240}},
                                     2,
                                     true}) {}

// The empty category list means no category pop-up, and default row 0 is 1920 x 1080. The false
// fixes the sound at 2 channels, the true adds the login and password keys.
VQExportVimeoViewController::VQExportVimeoViewController()
    : VQExportServiceViewController({QStringLiteral("Vimeo"),
                                     {"anybody", "contacts", "password", "users", "nobody"},
                                     {},
                                     {{1920, 1080}, {1280, 720}, {640, 480}, {640, 360}},
                                     0,
                                     false,
                                     true}) {}
