/*
 * Builds a tab that shows a notice and keeps its full set of export controls in a hidden child
 * widget. initTitles() fills in the movie title and derives the path, which is stored in the path
 * label itself. getSettings() reads the hidden controls back into a settings map, so the path
 * label, check boxes and pop-ups are the state of this pane. The two change handlers refresh the
 * descriptive labels beside the resolution and quality pop-ups.
 */
#include "export/VQExportFacebookViewController.h"

#include "export/VQExportConstants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// These titles double as the values put in the settings map, so they are not passed through tr().
const QStringList kPrivacy = {QStringLiteral("Only Me"), QStringLiteral("Friends"), QStringLiteral("Friends of Friends"),
                              QStringLiteral("Public")};
// Each name is compared as text in videoQualityChanged() and in
// VQExportConstants::qualityFactor(); a translated or reworded title would match neither.
const QStringList kQuality = {QStringLiteral("Best"), QStringLiteral("Better"), QStringLiteral("Good")};
// The pop-up items are made from this list in order, so a pop-up index is also an index here.
const QList<QSizeF> kResolutions = {{1280, 720}, {960, 540}, {832, 468}, {640, 360}};
} // namespace

VQExportFacebookViewController::VQExportFacebookViewController()
    : VQExportPane(QString(), QStringLiteral("Export to Facebook"), QString(), false) {
  view_->setObjectName(QStringLiteral("VQExportFacebookView"));
  // Sharing there is not available: the tab says so and offers none of the
  // settings or the sign-in, which could not lead anywhere. They stay built,
  // hidden, so the window treats this pane as it does the others.
  auto *note = new QLabel(tr("Sharing to Facebook is not available in this version of Velmora. "
                             "Export a movie file on the File tab and upload it to Facebook yourself."),
                          view_);
  note->setObjectName(QStringLiteral("unavailableNote"));
  note->setWordWrap(true);
  auto *settings = new QWidget(view_);
  settings->setObjectName(QStringLiteral("facebookSettings"));
  // An explicit hide() holds when the parent view is shown later, so the controls added to this
  // widget below stay out of sight with it.
  settings->hide();
  auto *column = new QVBoxLayout(view_);
  column->addWidget(note);
  column->addWidget(settings);
  column->addStretch();
  pathLabel_ = new QLabel(QDir(saveDirectory_).filePath(QStringLiteral("Facebook-Movie.mov")), settings);
  // The path contains the movie title. Without this, QLabel would guess the format and could
  // render a title holding tags as rich text.
  pathLabel_->setTextFormat(Qt::PlainText);
  uploadButton_ = new QCheckBox(tr("Upload to Facebook"), settings);
  saveToDiskButton_ = new QCheckBox(tr("Keep the movie file"), settings);
  videoButton_ = new QCheckBox(tr("Video"), settings);
  audioButton_ = new QCheckBox(tr("Audio"), settings);
  privacyPopUp_ = new QComboBox(settings);
  privacyPopUp_->addItems(kPrivacy);
  resolutionPopUp_ = new QComboBox(settings);
  // The items show the height alone: 720p, 540p, 468p and 360p. The first item added becomes the
  // current one, so 1280 x 720 is the starting size.
  for (const QSizeF &size : kResolutions) resolutionPopUp_->addItem(QString::asprintf("%.0fp", size.height()));
  videoQualityPopUp_ = new QComboBox(settings);
  videoQualityPopUp_->addItems(kQuality);
  resolutionLabel_ = new QLabel(settings);
  videoQualityLabel_ = new QLabel(settings);
  signInButton_ = new QPushButton(tr("Sign In…"), settings);
  loginStatusLabel_ = new QLabel(tr("Not signed in"), settings);
  for (QCheckBox *box : {uploadButton_, saveToDiskButton_, videoButton_, audioButton_}) box->setChecked(true);
  auto *form = new QFormLayout(settings);
  form->addRow(tr("Save to:"), pathLabel_);
  form->addRow(QString(), uploadButton_);
  form->addRow(QString(), saveToDiskButton_);
  form->addRow(QString(), videoButton_);
  form->addRow(QString(), audioButton_);
  form->addRow(tr("Privacy:"), privacyPopUp_);
  form->addRow(tr("Resolution:"), resolutionPopUp_);
  form->addRow(QString(), resolutionLabel_);
  form->addRow(tr("Quality:"), videoQualityPopUp_);
  form->addRow(QString(), videoQualityLabel_);
  form->addRow(signInButton_, loginStatusLabel_);
  // activated is emitted for a choice made by the user, not for setCurrentIndex(), so code that
  // moves these pop-ups must call the change handlers itself. The two description labels are empty
  // until a handler has run.
  connect(resolutionPopUp_, &QComboBox::activated, this, [this] { resolutionChanged(); });
  connect(videoQualityPopUp_, &QComboBox::activated, this, [this] { videoQualityChanged(); });
  connect(signInButton_, &QPushButton::clicked, this, [this] { signInPressed(); });
}

// The label is the one place the path is kept, and getSettings() reads it from there. A short
// title of Trip gives a file named Trip-Facebook.mov in saveDirectory_.
void VQExportFacebookViewController::initTitles(const QString &shortTitle, const QString &longTitle) {
  shortTitle_ = shortTitle;
  longTitle_ = longTitle;
  videoTitle_ = shortTitle;
  pathLabel_->setText(QDir(saveDirectory_).filePath(QStringLiteral("%1-Facebook.mov").arg(shortTitle)));
}

// Facebook's pop-ups are read by their titles.
QString VQExportFacebookViewController::getPrivacy() const { return privacyPopUp_->currentText(); }
QString VQExportFacebookViewController::getVideoQuality() const { return videoQualityPopUp_->currentText(); }

// With nothing selected the index is -1 and the answer is 0 x 0, which getSettings() passes on as
// the video size.
QSizeF VQExportFacebookViewController::getVideoResolution() const {
  const int i = resolutionPopUp_->currentIndex();
  return i >= 0 && i < kResolutions.size() ? kResolutions[i] : QSizeF(0, 0);
}

void VQExportFacebookViewController::resolutionChanged() {
  const QSizeF size = getVideoResolution();
  resolutionLabel_->setText(QString::asprintf("%.0f x %.0f pixels", size.width(), size.height()));
}

void VQExportFacebookViewController::videoQualityChanged() {
  const QString quality = getVideoQuality();
  if (quality == QLatin1String("Best")) videoQualityLabel_->setText(QStringLiteral("5000 kbps, 256 kbps"));
  else if (quality == QLatin1String("Better")) videoQualityLabel_->setText(QStringLiteral("2000 kbps, 192 kbps"));
  else if (quality == QLatin1String("Good")) videoQualityLabel_->setText(QStringLiteral("1000 kbps, 128 kbps"));
  else videoQualityLabel_->setText(quality);
}

// Frame rate, codec and audio format are fixed, and one quality choice serves both picture and
// sound. The check boxes are stored as 1 or 0, where the File tab stores booleans. There is no
// NameValid, Overwrite or VideoBitRate entry, so a reader of this map must cope without them.
QVariantMap VQExportFacebookViewController::getSettings() {
  const QSizeF size = getVideoResolution();
  return {
      {VQExportKey::Title, videoTitle_},
      {VQExportKey::Upload, uploadButton_->isChecked() ? 1 : 0},
      {VQExportKey::Login, QLatin1String("")},
      {VQExportKey::Password, QLatin1String("")},
      {VQExportKey::Save, saveToDiskButton_->isChecked() ? 1 : 0},
      {VQExportKey::Path, pathLabel_->text()},
      {VQExportKey::Video, videoButton_->isChecked() ? 1 : 0},
      {VQExportKey::Audio, audioButton_->isChecked() ? 1 : 0},
      {VQExportKey::Privacy, getPrivacy()},
      {VQExportKey::Category, QLatin1String("")},
      {VQExportKey::VideoSizeX, size.width()},
      {VQExportKey::VideoSizeY, size.height()},
      {VQExportKey::VideoFrameRate, 30.0},
      {VQExportKey::VideoCodec, VQVideoCodecType::H264},
      {VQExportKey::VideoQuality, getVideoQuality()},
      {VQExportKey::AudioChannels, 2},
      {VQExportKey::AudioSampleRate, 44100},
      {VQExportKey::AudioCodec, QStringLiteral("AAC")},
      {VQExportKey::AudioQuality, getVideoQuality()},
      {VQExportKey::AudioEncoding, QStringLiteral("CBR")},
      {VQExportKey::AudioBitRate, 320000},
  };
}
